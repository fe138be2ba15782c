#include "terminal/core/connect/MHeardList.h"

#include "common/AtomicFile.h"
#include "common/IniFile.h"
#include "common/SystemErrorText.h"
#include "terminal/core/session/MonitorLines.h"
#include "terminal/core/config/uAppConfig.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <numeric>
#include <unordered_map>
#include <utility>

namespace {

// What the operator reads when the list's file cannot be read: its name
// and the system's reason (a folder in its place, no permission).
std::string UnreadableText(const std::string& file) {
  std::string ignored;
  errno = 0;
  if (ReadWholeFile(file, ignored) || errno == 0) return file + " kann nicht gelesen werden";
  return file + " kann nicht gelesen werden: " + GermanSystemErrorText(errno);
}

const char* const kSection = "MHList";

std::string Two(int64_t v) { return v < 10 ? "0" + std::to_string(v) : std::to_string(v); }

std::string LowerAscii(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}
}  // namespace

double DateTimeOf(const TLocalTime& t) {
  using namespace std::chrono;
  const sys_days day = year{t.Year} / month{static_cast<unsigned>(t.Month)} / std::chrono::day{static_cast<unsigned>(t.Day)};
  constexpr sys_days epoch = year{1899} / December / 30;
  const double days = static_cast<double>((day - epoch).count());
  const double ms = ((t.Hour * 60.0 + t.Minute) * 60.0 + t.Second) * 1000.0 + t.Millisecond;
  return days + ms / 86400000.0;
}

std::string FormatHourMinute(double dateTime) {
  const auto ms = static_cast<int64_t>(std::llround(dateTime * 86400000.0));
  int64_t ofDay = ms % 86400000;
  if (ofDay < 0) ofDay += 86400000;
  return Two(ofDay / 3600000) + ":" + Two(ofDay / 60000 % 60);
}

std::string FormatMHeardValue(double dateTime) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, dateTime, std::chars_format::general, 15);
  return r.ec == std::errc() ? std::string(buf, r.ptr) : "0";
}

bool ParseMHeardValue(const std::string& text, double& value) {
  size_t b = 0, e = text.size();
  while (b < e && text[b] == ' ') ++b;
  while (e > b && text[e - 1] == ' ') --e;
  if (b == e) return false;
  const char* first = text.data() + b;
  if (*first == '+') ++first;
  double v = 0;
  const auto r = std::from_chars(first, text.data() + e, v);
  if (r.ec != std::errc() || r.ptr != text.data() + e || !std::isfinite(v)) return false;
  value = v;
  return true;
}

void TMHeardList::RecordHeard(const std::string& call) {
  if (call.empty() || SameTextAscii(call, AppConfig.TNC.MyCall)) return;
  const double now = Now();
  const int64_t nowMs = NowMs();
  for (auto& e : MHeardList) {
    if (e.Call == call) {
      e.LastHeard = now;
      e.HeardMs = nowMs;
      return;
    }
  }
  MHeardList.push_back({call, now, nowMs});
  if (MHeardList.size() > kMaxEntries) SortMHeardList();
}

void TMHeardList::SortMHeardList() {
  const size_t n = MHeardList.size();
  for (size_t i = 0; i + 1 < n; ++i) {
    for (size_t j = i + 1; j < n; ++j) {
      if (MHeardList[i].HeardMs < MHeardList[j].HeardMs) std::swap(MHeardList[i], MHeardList[j]);
    }
  }
  if (MHeardList.size() > kMaxEntries) MHeardList.resize(kMaxEntries);
}

void TMHeardList::MHeardTimerTick() {
  const int64_t nowMs = NowMs();
  std::vector<TMHEntry> kept;
  kept.reserve(MHeardList.size());
  for (auto& e : MHeardList) {
    if (nowMs - e.HeardMs < kOneHourMs) kept.push_back(std::move(e));
  }
  MHeardList = std::move(kept);
  SortMHeardList();
}

bool TMHeardList::LoadMHeardList(const std::string& file, std::string* error) {
  MHeardList.clear();
  TIniFile ini(file);
  if (ini.LoadState() == TIniFile::TLoadState::Unreadable) {
    if (error) *error = UnreadableText(file);
    return false;
  }
  const double now = Now();
  const int64_t nowMs = NowMs();
  // One pass over the section: a key looked up one by one would make a
  // long hand-made file cost its length squared.
  const auto pairs = ini.ReadSectionValues(kSection);
  std::unordered_map<std::string, const std::string*> firstValue;  // as ReadString finds it
  std::vector<TMHEntry> all;
  for (const auto& [key, value] : pairs) {
    const std::string* v = firstValue.try_emplace(LowerAscii(key), &value).first->second;
    // A hand-edited file must not put control bytes into a connect command.
    if (!IsPlausibleCall(key)) continue;
    double when = now;
    if (!ParseMHeardValue(*v, when)) when = now;
    // The file holds wall times only; from here on the entry ages by the
    // monotonic clock. A time ahead of now (the clock was set back since)
    // counts as heard just now.
    const double ageMs = std::clamp((now - when) * 86400000.0, 0.0, 1e15);
    all.push_back({key, when, nowMs - static_cast<int64_t>(ageMs)});
  }
  if (all.size() > kMaxEntries) {
    // Only the entries the list keeps: the newest, still in file order
    // (the first tick sorts them).
    std::vector<size_t> order(all.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::nth_element(order.begin(), order.begin() + kMaxEntries, order.end(), [&all](size_t a, size_t b) {
      if (all[a].LastHeard != all[b].LastHeard) return all[a].LastHeard > all[b].LastHeard;
      return a < b;
    });
    order.resize(kMaxEntries);
    std::sort(order.begin(), order.end());
    MHeardList.reserve(kMaxEntries);
    for (size_t i : order) MHeardList.push_back(std::move(all[i]));
  } else {
    MHeardList = std::move(all);
  }
  return true;
}

bool TMHeardList::SaveMHeardList(const std::string& file, std::string* error) const {
  return SaveMHeardEntries(MHeardList, file, error);
}

bool SaveMHeardEntries(const std::vector<TMHEntry>& entries, const std::string& file, std::string* error) {
  TIniFile ini(file);
  if (ini.LoadState() == TIniFile::TLoadState::Unreadable) {
    // Rewriting it would lose whatever else it holds.
    if (error) *error = UnreadableText(file);
    return false;
  }
  ini.EraseSection(kSection);
  for (const auto& e : entries) ini.WriteString(kSection, e.Call, FormatMHeardValue(e.LastHeard));
  return ini.UpdateOwnFile(0644, error);
}

std::string MHeardLine(const TMHEntry& e) { return e.Call + "  (" + FormatHourMinute(e.LastHeard) + ")"; }

std::string MHeardFilePath() { return SaveDir + "mhlist.ini"; }

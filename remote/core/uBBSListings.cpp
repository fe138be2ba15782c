// Mailbox listings: read-only selections over the message files.
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>

#include "common/AtomicFile.h"
#include "common/CallSign.h"
#include "common/SystemErrorText.h"
#include "remote/core/BBSListingCache.h"
#include "remote/core/BBSStoreFiles.h"
#include "remote/core/uBBS.h"

namespace {

// The header of a message file read as it stands: keys only before the
// first "---", values untrimmed. Only the header lines are kept, so a body
// line such as "Kategorie=X" is never taken for a key.
TBBSMessage RawHeaderOf(const std::string& text) {
  TBBSMessage raw;
  for (auto& line : BBSSplitLines(text)) {
    if (BBSTrim(line) == "---") break;
    raw.Lines.push_back(std::move(line));
  }
  return raw;
}

bool IsBulletin(const TBBSMessage& msg) { return BBSTrim(msg.Value("An")) == "*"; }

std::string BoardOf(const TBBSMessage& msg) {
  const std::string board = BBSUpper(BBSTrim(msg.Value("Kategorie")));
  return board.empty() ? "ALL" : board;
}

std::string BriefLine(int32_t number, const TBBSMessage& msg) {
  return "ID:" + BBSIntText(number) + "  Von: " + msg.Value("Von") + "  Betr: " + msg.Value("Betreff");
}

TBBSSummary SummaryOf(int32_t number, const TBBSMessage& msg) {
  return {number,           msg.Value("Von"),     msg.Value("An"),     msg.Value("Kategorie"),
          msg.Value("Betreff"), msg.Value("Datum"), msg.Value("Gelesen")};
}

std::string SummaryLine(const TBBSSummary& s) {
  std::string line = BBSIntText(s.Number);
  for (const std::string* v : {&s.Von, &s.An, &s.Kategorie, &s.Betreff, &s.Datum, &s.Gelesen}) {
    line += '|';
    line += *v;
  }
  return line;
}

std::vector<std::string> SummaryLines(const std::vector<TBBSSummary>& list) {
  std::vector<std::string> out;
  out.reserve(list.size());
  for (const auto& s : list) out.push_back(SummaryLine(s));
  return out;
}

// "%4d %-6s %8s %5s %6d" shared by list and check lines.
std::string ColumnsHead(int32_t number, const TBBSMessage& msg, size_t bodyBytes, const std::string& date,
                        const std::string& time) {
  return PadLeft(BBSIntText(number), 4) + " " + PadRight(msg.Value("Von"), 6) + " " +
         PadLeft(date, 8) + " " + PadLeft(time, 5) + " " +
         PadLeft(BBSIntText(static_cast<int64_t>(bodyBytes)), 6);
}

// A file of the listing as it is now, read when the cache does not hold it
// yet: both views of the listings from one read. False when the file went
// away since the folder was read (skipped, as a listing that had read the
// folder a moment later would).
bool Fill(const TBBSManager& bbs, const TBBSListedFile& f, TBBSCachedHeader& c) {
  const std::string path = bbs.GetBaseDir() + f.Name;
  std::string text;
  if (!ReadWholeFile(path, text)) {
    const int why = errno;
    if (why == ENOENT || why == ENOTDIR || why == EISDIR || why == EINVAL) return false;
    throw EBBSError("Datei kann nicht gelesen werden: " + path + ": " + GermanSystemErrorText(why), why);
  }
  c.Raw = RawHeaderOf(text);
  c.Filled = true;
  if (f.Number > 0 && bbs.MessageFileName(f.Number).substr(bbs.GetBaseDir().size()) == f.Name) {
    TBBSMessage msg;
    TBBSManager::ParseMessage(f.Number, text, msg);
    c.BodyBytes = GetBodyText(msg).size();
    std::erase_if(msg.Lines, [](const std::string& l) { return l.starts_with("B:"); });
    c.Loaded = std::move(msg);
    c.Loads = true;
  }
  return true;
}

// Calls fn(number, message, body bytes) for every message that loads
// through its own canonical file name, in number order. An entry such as
// 42.txt beside 000042.txt would otherwise count message 42 twice.
template <typename Fn>
void ForEachLoaded(const TBBSManager& bbs, TBBSListingCache& cache, Fn fn) {
  const auto files = ListedMessageFiles(bbs.GetBaseDir());
  cache.Retain(files);
  for (const auto& f : files) {
    if (f.Number <= 0) continue;
    const std::string path = bbs.MessageFileName(f.Number);
    if (path.substr(bbs.GetBaseDir().size()) != f.Name) continue;
    TBBSCachedHeader& c = cache.Entry(f);
    if (!c.Filled && !Fill(bbs, f, c)) continue;
    if (c.Loads) fn(f.Number, c.Loaded, c.BodyBytes);
  }
}

// Calls fn(number, raw header) for every message file, in number order; a
// file that cannot be read raises EBBSError.
template <typename Fn>
void ForEachRaw(const TBBSManager& bbs, TBBSListingCache& cache, Fn fn) {
  const auto files = ListedMessageFiles(bbs.GetBaseDir());
  cache.Retain(files);
  for (const auto& f : files) {
    TBBSCachedHeader& c = cache.Entry(f);
    if (!c.Filled && !Fill(bbs, f, c))
      throw EBBSError("Datei kann nicht gelesen werden: " + bbs.GetBaseDir() + f.Name + ": " +
                          GermanSystemErrorText(ENOENT), ENOENT);
    fn(f.Number, c.Raw);
  }
}

}  // namespace

std::vector<std::string> TBBSManager::ListPersonal(std::string_view call, bool unreadOnly) const {
  const std::string me = BBSUpper(call);
  std::vector<std::string> out;
  ForEachRaw(*this, ListingCache, [&](int32_t n, const TBBSMessage& m) {
    if (BBSUpper(m.Value("An")) != me) return;
    if (unreadOnly && (BBSUpper(m.Value("Von")) == me || BBSUpper(m.Value("Gelesen")) == "TRUE"))
      return;
    out.push_back(BriefLine(n, m));
  });
  return out;
}

std::vector<std::string> TBBSManager::ListBoard(std::string_view board) const {
  const std::string wanted = BBSUpper(board);
  std::vector<std::string> out;
  ForEachLoaded(*this, ListingCache, [&](int32_t n, const TBBSMessage& m, size_t bodyBytes) {
    if (!IsBulletin(m) || BoardOf(m) != wanted) return;
    const std::string datum = m.Value("Datum");
    std::string date, time;
    if (datum.size() >= 16) {
      date = datum.substr(0, 2) + "." + datum.substr(3, 2) + "." + datum.substr(8, 2);
      time = datum.substr(11, 5);
    }
    out.push_back(ColumnsHead(n, m, bodyBytes, date, time) + "  " + PadRight(m.Value("Betreff"), 40));
  });
  return out;
}

std::vector<std::string> TBBSManager::ListBoardBrief(std::string_view board) const {
  const std::string wanted = BBSUpper(board);
  std::vector<std::string> out;
  ForEachLoaded(*this, ListingCache, [&](int32_t n, const TBBSMessage& m, size_t) {
    if (IsBulletin(m) && BoardOf(m) == wanted) out.push_back(BriefLine(n, m));
  });
  return out;
}

std::vector<std::string> TBBSManager::ListNewBulletins(TDateTime since) const {
  std::vector<std::string> out;
  ForEachLoaded(*this, ListingCache, [&](int32_t n, const TBBSMessage& m, size_t bodyBytes) {
    TDateTime d = 0.0;
    if (!IsBulletin(m) || !ParseMessageDate(m.Value("Datum"), d) || !(d > since)) return;
    out.push_back(ColumnsHead(n, m, bodyBytes, FormatShortDate(d), FormatShortTime(d)) + " " +
                  PadRight(BoardOf(m), 8) + " " + PadRight(m.Value("Betreff"), 40));
  });
  return out;
}

std::vector<std::string> TBBSManager::GetBoards() const {
  std::vector<std::string> boards;
  for (auto& b : CountBoards()) boards.push_back(std::move(b.Board));
  return boards;
}

int32_t TBBSManager::CountBoardMessages(std::string_view board) const {
  const std::string wanted = BBSUpper(board);
  int32_t count = 0;
  ForEachLoaded(*this, ListingCache, [&](int32_t, const TBBSMessage& m, size_t) {
    if (IsBulletin(m) && BoardOf(m) == wanted) ++count;
  });
  return count;
}

std::vector<TBBSBoardCount> TBBSManager::CountBoards() const {
  // One pass for all boards: a station can open a thousand boards with a
  // few kilobytes of posts, and a pass per board made every "B" after that
  // read the whole folder a thousand times.
  std::map<std::string, int32_t> counts;  // upper-cased names, so byte order is case-blind
  ForEachLoaded(*this, ListingCache, [&](int32_t, const TBBSMessage& m, size_t) {
    if (IsBulletin(m)) ++counts[BoardOf(m)];
  });
  std::vector<TBBSBoardCount> out;
  out.reserve(counts.size());
  for (auto& [board, count] : counts) out.push_back({board, count});
  return out;
}

std::vector<TBBSSummary> TBBSManager::ListSentBySummaries(std::string_view call) const {
  const std::string me = BBSUpper(call);
  std::vector<TBBSSummary> out;
  ForEachRaw(*this, ListingCache, [&](int32_t n, const TBBSMessage& m) {
    if (BBSUpper(m.Value("Von")) == me) out.push_back(SummaryOf(n, m));
  });
  return out;
}

std::vector<std::string> TBBSManager::ListSentBy(std::string_view call) const {
  return SummaryLines(ListSentBySummaries(call));
}

std::vector<TBBSSummary> TBBSManager::ListAllSummaries() const {
  std::vector<TBBSSummary> out;
  ForEachRaw(*this, ListingCache, [&](int32_t n, const TBBSMessage& m) { out.push_back(SummaryOf(n, m)); });
  return out;
}

std::vector<std::string> TBBSManager::ListAllMessages() const {
  return SummaryLines(ListAllSummaries());
}

int32_t TBBSManager::CountPostsSince(std::string_view call, TDateTime since) const {
  const std::string who = BaseCall(BBSTrim(call));
  int32_t count = 0;
  const auto files = ListedMessageFiles(BaseDir);
  ListingCache.Retain(files);
  for (const auto& f : files) {
    if (f.Number <= 0 || MessageFileName(f.Number).substr(BaseDir.size()) != f.Name) continue;
    TBBSCachedHeader& c = ListingCache.Entry(f);
    try {
      if (!c.Filled && !Fill(*this, f, c)) continue;
    } catch (const EBBSError&) {
      // One file that cannot be read must not hide the posts after it.
      continue;
    }
    if (!c.Loads) continue;
    TDateTime when = 0.0;
    if (BaseCall(c.Loaded.Value("Von")) == who && ParseMessageDate(c.Loaded.Value("Datum"), when) && when > since)
      ++count;
  }
  return count;
}

void TBBSManager::PrimeListingCache() const {
  try {
    ForEachRaw(*this, ListingCache, [](int32_t, const TBBSMessage&) {});
  } catch (const std::exception&) {
  }
}

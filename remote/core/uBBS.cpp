// Mailbox store: message files, the counter and the user files.
#include "remote/core/uBBS.h"

#include <cerrno>
#include <climits>
#include <filesystem>
#include <optional>
#include <system_error>

#include "common/AtomicFile.h"
#include "common/IniFile.h"
#include "common/SystemErrorText.h"
#include "remote/core/BBSStoreFiles.h"

namespace fs = std::filesystem;

namespace {

constexpr mode_t kFileMode = 0644;
const char* const kCounterName = "counter.txt";

void WriteOrThrow(const std::string& path, std::string_view contents) {
  std::string err;
  if (!WriteFileAtomic(path, contents, kFileMode, &err)) {
    const int why = errno;
    throw EBBSError("Datei kann nicht geschrieben werden: " + err, why);
  }
}

bool EntryExists(const std::string& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
}

bool IsRegularFile(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

}  // namespace

TBBSManager::TBBSManager(const TBBSSettings& settings, std::shared_ptr<IClock> clock)
    : Clock(clock ? std::move(clock) : SystemClock()), MyCall(settings.MyCall), Budget(settings.Budget) {
  if (settings.Dir.empty()) throw EBBSError("Kein BBS-Ordner angegeben.");
  BaseDir = settings.Dir;
  if (BaseDir.back() != '/') BaseDir += '/';
  std::error_code ec;
  fs::create_directories(BaseDir, ec);
  if (ec) throw EBBSError("BBS-Ordner " + BaseDir + " kann nicht angelegt werden: " + ec.message());

  // A counter that cannot be read or holds no number counts as 0; the next
  // number still starts above every message file (NextMessageID).
  std::string text;
  bool counterHasNumber = true;
  if (ReadWholeFile(BaseDir + kCounterName, text)) {
    const auto lines = BBSSplitLines(text);
    const auto number = lines.empty() ? std::nullopt : BBSParseInt(BBSTrim(lines[0]));
    counterHasNumber = number.has_value();
    LastID = std::max<int32_t>(0, number.value_or(0));
  }
  FindStartProblems(counterHasNumber);
  PrimeListingCache();
}

void TBBSManager::FindStartProblems(bool counterHasNumber) {
  const std::string numbering = ", neue Nachrichten erhalten die n\xC3\xA4" "chste freie Nummer";
  if (!counterHasNumber) StartProblems.push_back(BaseDir + kCounterName + " enth\xC3\xA4lt keine Zahl" + numbering);
  size_t others = 0;
  for (const auto& e : UnreadableStoreEntries(BaseDir)) {
    const bool counter = e.Name == kCounterName;
    if (!counter && others++ >= kMaxReportedEntries) continue;
    StartProblems.push_back(BaseDir + e.Name + " kann nicht gelesen werden (" + e.Why + ")" +
                            (counter ? numbering : std::string(", die Nachricht fehlt in den Listen")));
  }
  if (others > kMaxReportedEntries)
    StartProblems.push_back(BBSIntText(static_cast<int64_t>(others - kMaxReportedEntries)) +
                            " weitere Eintr\xC3\xA4ge in " + BaseDir + " k\xC3\xB6nnen nicht gelesen werden");
}

TBBSManager::~TBBSManager() {
  try {
    EndSession();
  } catch (...) {
    // The user file could not be written; nothing is left to tell.
  }
}

std::string TBBSManager::MessageFileName(int32_t id) const {
  const int64_t v = id;
  const std::string digits = PadLeft(BBSIntText(v < 0 ? -v : v), 6, '0');
  return BaseDir + (v < 0 ? "-" : "") + digits + ".txt";
}

void TBBSManager::WriteCounter(int32_t value) {
  WriteOrThrow(BaseDir + kCounterName, BBSIntText(value) + "\n");
}

int32_t TBBSManager::NextMessageID() {
  // A lost or garbled counter must not lead to old messages being
  // overwritten: start above the highest message file as well, and pass
  // over any number that already has an entry.
  int64_t next = std::max<int64_t>(LastID, HighestMessageNumber(BaseDir)) + 1;
  if (next < 1) next = 1;
  while (next <= INT32_MAX && EntryExists(MessageFileName(static_cast<int32_t>(next)))) ++next;
  if (next > INT32_MAX) throw EBBSError("Keine freie Nachrichtennummer mehr.");
  LastID = static_cast<int32_t>(next);
  // The counter only mirrors the numbers: one that cannot be written (a
  // folder in its place, a read-only file) must not cost the message. The
  // number is still free and never handed out again, this run from LastID,
  // the next from the message file itself.
  // What went wrong is told once the message itself is stored: on a full
  // disk its write fails too, and "stored all the same" would be untrue.
  CounterProblem.clear();
  try {
    WriteCounter(LastID);
    CounterWriteFailed = false;
  } catch (const EBBSError& e) {
    CounterProblem = e.what();
  }
  return LastID;
}

void TBBSManager::TellCounterProblem(int32_t storedID) {
  if (CounterProblem.empty()) return;
  if (!CounterWriteFailed && OnStatus)
    OnStatus(std::string("*** BBS: ") + kCounterName + ": " + CounterProblem + " - die Nachricht wird trotzdem als " +
             BBSIntText(storedID) + " gespeichert ***");
  CounterWriteFailed = true;
  CounterProblem.clear();
}

namespace {

// The header values of a message file into msg, up to the "---" line;
// returns what follows that line (nothing when there is none).
std::string_view ParseHeader(int32_t id, std::string_view all, TBBSMessage& msg) {
  msg.Clear();
  msg.SetValue("ID", BBSIntText(id));
  size_t start = 0;
  while (start < all.size()) {
    size_t end = start;
    while (end < all.size() && all[end] != '\r' && all[end] != '\n') ++end;
    const std::string_view line = all.substr(start, end - start);
    size_t next = end;
    if (next < all.size()) next += (all[next] == '\r' && next + 1 < all.size() && all[next + 1] == '\n') ? 2 : 1;
    start = next;
    if (BBSTrim(line) == "---") return all.substr(next);
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string key = BBSTrim(line.substr(0, eq));
    // The number is the file's name; "B:" would turn a header into body.
    if (key.empty() || SameTextAscii(key, "ID") || key.starts_with("B:")) continue;
    msg.SetValue(key, BBSTrim(line.substr(eq + 1)));
  }
  return {};
}

}  // namespace

bool TBBSManager::LoadMessage(int32_t id, TBBSMessage& msg) const {
  std::string text;
  if (!LoadMessageText(id, msg, text)) return false;
  ParseMessage(id, text, msg);
  return true;
}

bool TBBSManager::LoadMessage(int32_t id, TBBSMessage& msg, std::string& body) const {
  std::string text;
  body.clear();
  if (!LoadMessageText(id, msg, text)) return false;
  body = BBSNormalizeLines(ParseHeader(id, text, msg));
  return true;
}

bool TBBSManager::LoadMessageText(int32_t id, TBBSMessage& msg, std::string& text) const {
  msg.Clear();
  if (id <= 0) return false;
  const std::string path = MessageFileName(id);
  // One open instead of a look first: the listings load every message of
  // the folder, and a system call less per file is felt with thousands.
  if (!ReadWholeFile(path, text)) {
    const int why = errno;
    if (why == ENOENT || why == ENOTDIR || why == EISDIR || why == EINVAL) return false;
    throw EBBSError("Datei kann nicht gelesen werden: " + path + ": " + GermanSystemErrorText(why), why);
  }
  return true;
}

void TBBSManager::ParseMessage(int32_t id, const std::string& text, TBBSMessage& msg) {
  // The body is split once, straight from the text (a 1 MiB message has
  // 12,500 lines).
  SetBodyLines(msg, ParseHeader(id, text, msg));
}

void TBBSManager::SaveMessage(const TBBSMessage& msg) { SaveMessage(msg, GetBodyText(msg)); }

void TBBSManager::SaveMessage(const TBBSMessage& msg, std::string_view body) {
  const int32_t id = BBSParseInt(msg.Value("ID")).value_or(0);
  if (id <= 0) return;
  std::vector<std::string> out;
  for (const auto& line : msg.Lines) {
    if (line.starts_with("B:")) continue;
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string_view name = std::string_view(line).substr(0, eq);
    if (name == "ID" || name == "Body") continue;
    out.push_back(line);
  }
  out.emplace_back("---");
  std::string text = BBSJoinLines(out);
  text.append(body);
  WriteOrThrow(MessageFileName(id), text);
}

void TBBSManager::DeleteMessage(int32_t id) {
  if (id <= 0) return;
  const std::string path = MessageFileName(id);
  if (!IsRegularFile(path)) return;
  std::error_code ec;
  fs::remove(path, ec);
  if (ec) throw EBBSError("Datei kann nicht geloescht werden: " + path + ": " + GermanSystemErrorText(ec.value()), ec.value());
}

void TBBSManager::SetReadFlag(int32_t id, bool value) {
  TBBSMessage msg;
  std::string body;
  if (!LoadMessage(id, msg, body)) return;
  const char* flag = value ? "True" : "False";
  // Unchanged: the file is not written again (reading a large message
  // twice rewrote it each time, on the window's thread).
  if (msg.Value("Gelesen") == flag) return;
  msg.SetValue("Gelesen", flag);
  SaveMessage(msg, body);
}

bool TBBSManager::IsRead(int32_t id) const {
  TBBSMessage msg;
  return LoadMessage(id, msg) && BBSUpper(msg.Value("Gelesen")) == "TRUE";
}

namespace {

enum class TResetKind { Keep, Message, User };

// What ResetStore does with a folder entry; the confirmation counts the
// same way, so it names exactly what goes.
TResetKind ResetKindOf(const fs::directory_entry& entry) {
  const std::string name = entry.path().filename().string();
  std::error_code kindEc;
  if (entry.is_directory(kindEc)) return TResetKind::Keep;
  if (name.ends_with(".txt") && name != kCounterName) return TResetKind::Message;
  if (name.ends_with(".usr")) return TResetKind::User;
  return TResetKind::Keep;
}

template <typename Fn>
void ForEachResetEntry(const std::string& dir, Fn fn) {
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const TResetKind kind = ResetKindOf(*it);
    if (kind != TResetKind::Keep) fn(*it, kind);
  }
  if (ec) throw EBBSError("BBS-Ordner kann nicht gelesen werden: " + ec.message());
}

}  // namespace

void TBBSManager::ResetStore() {
  ForEachResetEntry(BaseDir, [](const fs::directory_entry& entry, TResetKind) {
    std::error_code rmEc;
    fs::remove(entry.path(), rmEc);
    if (rmEc)
      throw EBBSError("Datei kann nicht geloescht werden: " + entry.path().filename().string() +
                      ": " + rmEc.message());
  });
  WriteCounter(0);
  LastID = 0;
}

TBBSStoreCounts TBBSManager::CountStoreFiles() const {
  TBBSStoreCounts counts;
  ForEachResetEntry(BaseDir, [&](const fs::directory_entry&, TResetKind kind) {
    ++(kind == TResetKind::Message ? counts.Messages : counts.UserFiles);
  });
  return counts;
}

void TBBSManager::PostMessage(TBBSMessage& msg, std::string_view body) {
  msg.SetValue("Datum", FormatMessageDate(Now()));
  msg.SetValue("Gelesen", "False");
  SetBodyLines(msg, body);
  SaveMessage(msg);
  TellCounterProblem(BBSParseInt(msg.Value("ID")).value_or(0));
}

void TBBSManager::PostPrivate(std::string_view from, std::string_view to, std::string_view subject,
                              std::string_view body) {
  TBBSMessage msg;
  msg.SetValue("ID", BBSIntText(NextMessageID()));
  msg.SetValue("Von", from);
  msg.SetValue("An", to);
  msg.SetValue("Betreff", subject);
  PostMessage(msg, body);
}

void TBBSManager::PostBulletin(std::string_view from, std::string_view board,
                               std::string_view subject, std::string_view body) {
  TBBSMessage msg;
  msg.SetValue("ID", BBSIntText(NextMessageID()));
  msg.SetValue("Von", from);
  msg.SetValue("An", "*");
  msg.SetValue("Kategorie", BBSUpper(board));
  msg.SetValue("Betreff", subject);
  PostMessage(msg, body);
}

bool TBBSManager::PostReply(int32_t id, std::string_view from, std::string_view body) {
  TBBSMessage orig;
  if (!LoadMessage(id, orig)) return false;
  PostPrivate(from, orig.Value("Von"), "Re: " + orig.Value("Betreff"), body);
  return true;
}

std::string TBBSManager::UserFileName(std::string_view call) const {
  const std::string upper = BBSUpper(call);
  if (!IsUserFileCall(upper)) return {};
  return BaseDir + upper + ".usr";
}

TDateTime TBBSManager::GetLastLogin(std::string_view call) const {
  const TDateTime fallback = Now() - 30.0;
  const std::string name = UserFileName(call);
  if (name.empty()) return fallback;
  TIniFile ini(name);
  if (ini.LoadState() != TIniFile::TLoadState::Loaded) return fallback;
  TDateTime d = 0.0;
  if (!ParseMessageDate(BBSTrim(ini.ReadString("User", "LastLogin", "")), d)) return fallback;
  return d;
}

void TBBSManager::UpdateUserLogin(std::string_view call, TDateTime when) {
  const std::string name = UserFileName(call);
  if (name.empty()) return;
  TIniFile ini(name);
  if (ini.LoadState() == TIniFile::TLoadState::Unreadable)
    throw EBBSError("Benutzerdatei kann nicht gelesen werden: " + name);
  int count = ini.ReadInteger("User", "LoginCount", 0);
  if (count < INT_MAX) ++count;
  ini.WriteString("User", "Call", BBSUpper(call));
  ini.WriteString("User", "LastLogin", FormatMessageDate(when));
  ini.WriteInteger("User", "LoginCount", count);
  std::string err;
  if (!ini.UpdateFile(kFileMode, &err)) {
    const int why = errno;
    throw EBBSError("Benutzerdatei kann nicht geschrieben werden: " + err, why);
  }
}

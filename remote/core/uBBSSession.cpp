// The remote mailbox session: start and end, cutting received text into
// lines, recognising echoes of the mailbox's own output, and collecting
// message text while a station composes.
#include "remote/core/uBBS.h"

#include "common/SystemErrorText.h"

namespace {

const char* const kPrompt = "\r\nBBS> ";

// What a station hears of a failed file operation: the system's reason,
// not the operator's paths.
std::string StationReason(const EBBSError& e) {
  return e.Err != 0 ? GermanSystemErrorText(e.Err) : std::string("Speicherfehler");
}

bool EndsWithLineEnd(std::string_view s) {
  return !s.empty() && (s.back() == '\r' || s.back() == '\n');
}

}  // namespace

TBBSSessionState TBBSManager::SessionState() const {
  if (!SessionActive) return TBBSSessionState::bsIdle;
  return Composing ? TBBSSessionState::bsCompose : TBBSSessionState::bsCommand;
}

void TBBSManager::SendText(std::string_view text) {
  LastOutput = BBSTrim(text);
  if (OnData && SessionActive) OnData(SessionChannel, std::string(text));
  // Only the newest lines are kept for recognising echoes: the new ones
  // are taken from the end until the limits are full (a read of a 1 MiB
  // message has 12,500 lines, of which at most 200 stay).
  std::vector<std::string_view> lines;
  for (size_t start = 0, i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '\r' && text[i] != '\n') continue;
    if (i > start || i < text.size()) lines.push_back(text.substr(start, i - start));
    if (i < text.size() && text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  std::vector<std::pair<std::string, std::string>> newest;  // newest first: the line, its name
  size_t bytes = 0;
  bool full = false;
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    std::string t = BBSTrim(*it);
    if (t.empty() || t.size() > MaxLineBytes) continue;
    std::string name = NormalizeName(t);
    if (newest.size() == MaxSentLines || bytes + t.size() + name.size() > MaxSentBytes) {
      full = true;
      break;
    }
    bytes += t.size() + name.size();
    newest.emplace_back(std::move(t), std::move(name));
  }
  // The older lines kept make room for the new ones, oldest first.
  size_t drop = 0;
  if (full || newest.size() == MaxSentLines) {
    drop = SentLines.size();
    SentBytes = 0;
  } else {
    while (drop < SentLines.size() &&
           (SentLines.size() - drop + newest.size() > MaxSentLines || SentBytes + bytes > MaxSentBytes)) {
      SentBytes -= SentLines[drop].size() + SentNames[drop].size();
      ++drop;
    }
  }
  SentLines.erase(SentLines.begin(), SentLines.begin() + static_cast<long>(drop));
  SentNames.erase(SentNames.begin(), SentNames.begin() + static_cast<long>(drop));
  for (auto it = newest.rbegin(); it != newest.rend(); ++it) {
    SentLines.push_back(std::move(it->first));
    SentNames.push_back(std::move(it->second));
  }
  SentBytes += bytes;
}

void TBBSManager::StartSession(int32_t channel, std::string_view call) {
  if (SessionActive) return;
  // The call names the user file and is the identity the permission checks
  // use; one that cannot be a call gets no session.
  if (!IsUserFileCall(BBSUpper(call))) return;
  SessionActive = true;
  SessionChannel = channel;
  SessionCall = std::string(call);
  Composing = false;
  Discarding = false;
  ComposeKind = ckNone;
  InputBuffer.clear();
  PendingCR = false;
  LastInputMs = Clock->NowMs();
  LastLogin = GetLastLogin(call);
  if (OnData)
    OnData(SessionChannel, "*** Willkommen im BBS, " + SessionCall + " ***\r\nHilfe mit ? oder HELP\r\n");
  SendText(kPrompt);
}

void TBBSManager::EndSession() {
  if (!SessionActive) return;
  if (Composing) DiscardCompose();
  // The session is over before the user file is touched: a failing write
  // must not leave it marked active, which would block remote commands
  // for every station.
  SessionActive = false;
  Discarding = false;
  InputBuffer.clear();
  PendingCR = false;
  if (OnData) {
    OnData(SessionChannel, "*** BBS-Modus beendet ***\r\n");
    OnData(SessionChannel, "\r\n" + SessionCall + " de " + OwnCall() + ">>\r\n");
  }
  UpdateUserLogin(SessionCall, Now());
}

bool TBBSManager::EndIdleSession() {
  if (!SessionActive || Clock->NowMs() - LastInputMs < kSessionIdleMs) return false;
  // What was being written is lost, as at a disconnect; then the reason,
  // then the usual farewell.
  if (Composing) DiscardCompose();
  if (OnData) OnData(SessionChannel, "*** 10 Minuten keine Eingabe \xE2\x80\x93 BBS-Sitzung beendet ***\r\n");
  if (OnStatus)
    OnStatus("[BBS] Sitzung von " + SessionCall + " auf Kanal " + BBSIntText(SessionChannel + 1) +
             " nach 10 Minuten ohne Eingabe beendet");
  EndSession();
  return true;
}

void TBBSManager::HandleInput(std::string_view text) {
  if (!SessionActive || text.empty()) return;
  LastInputMs = Clock->NowMs();
  // A CR LF pair split across two pieces is one line end, not two.
  const bool dropLF = PendingCR && text.front() == '\n';
  PendingCR = text.back() == '\r';
  if (dropLF) text.remove_prefix(1);

  const bool held = Composing || Discarding;
  std::string all = held ? InputBuffer + std::string(text) : std::string(text);
  InputBuffer.clear();
  std::vector<std::string> lines = BBSSplitLines(all);
  std::string tail;
  if (!EndsWithLineEnd(all) && !lines.empty()) {
    tail = std::move(lines.back());
    lines.pop_back();
  }
  for (const auto& line : lines) {
    if (!SessionActive) return;
    ProcessCommand(line);
  }
  if (!SessionActive || tail.empty()) return;
  // The unfinished last line is decided by the state after the lines
  // before it: while composing it waits for the rest of the line; after an
  // end mark or in command mode it is a whole command line.
  if (Discarding) {
    HoldDiscardTail(tail);
  } else if (!Composing) {
    ProcessCommand(tail);
  } else if (tail.size() > MaxLineBytes) {
    AbandonOversized();
    HoldDiscardTail(tail);
  } else {
    InputBuffer = std::move(tail);
  }
}

namespace {

bool IsEndMark(const std::string& trimmed) {
  return BBSUpper(trimmed) == "***END" || trimmed == "^Z";
}

}  // namespace

void TBBSManager::HoldDiscardTail(std::string_view tail) {
  // While discarding only one question matters of an unfinished line: will
  // it trim to an end mark? Leading blanks and the length of blank runs
  // cannot change that, and a line with more than a few visible bytes can
  // never be one, so a bounded, compacted copy answers it as the whole line
  // would.
  constexpr size_t kKeep = 16;
  std::string kept;
  for (const char c : tail) {
    if (kept.size() > kKeep) break;
    if (static_cast<unsigned char>(c) <= 32) {
      if (!kept.empty() && kept.back() != ' ') kept += ' ';
    } else {
      kept += c;
    }
  }
  InputBuffer = std::move(kept);
}

bool TBBSManager::IsEcho(const std::string& t) {
  if (t.find("BBS>") != std::string::npos) return true;
  // A line of only punctuation normalises to nothing; it must not swallow
  // "?" or a quoted line, so an empty form never matches.
  const std::string name = NormalizeName(t);
  if (!name.empty()) {
    for (size_t i = 0; i < SentNames.size(); ++i) {
      if (SentNames[i] != name) continue;
      SentBytes -= SentLines[i].size() + SentNames[i].size();
      SentLines.erase(SentLines.begin() + static_cast<long>(i));
      SentNames.erase(SentNames.begin() + static_cast<long>(i));
      return true;
    }
  }
  return t == LastOutput;
}

void TBBSManager::ProcessCommand(std::string_view line) {
  if (!SessionActive) return;
  const std::string t = BBSTrim(line);
  if (Discarding) {
    if (IsEndMark(t)) Discarding = false;
    return;
  }
  if (Composing) {
    ProcessComposeLine(line, t);
    return;
  }
  if (t.empty() || IsEcho(t)) return;
  const std::string u = BBSUpper(t);
  const auto blank = u.find(' ');
  const std::string cmd = blank == std::string::npos ? u : u.substr(0, blank);
  const std::string args = blank == std::string::npos ? std::string() : BBSTrim(u.substr(blank + 1));
  if (cmd == "QUIT" || cmd == "Q" || cmd == "EXIT") {
    EndSession();
    return;
  }
  std::string answer;
  try {
    answer = RunCommand(cmd, args);
  } catch (const EBBSError& e) {
    // A file the command needs cannot be read or written: the station
    // hears that at once and the mailbox takes its next command.
    if (OnStatus)
      OnStatus("*** BBS: Befehl " + cmd + " von " + SessionCall + " nicht ausgef\xC3\xBChrt: " + e.what() + " ***");
    answer = "Fehler: Befehl nicht ausgefuehrt (" + StationReason(e) + ").\r\n";
  }
  SendText(answer);
  if (!answer.empty() && !Composing) SendText(kPrompt);
}

void TBBSManager::ProcessComposeLine(std::string_view line, const std::string& t) {
  if (!t.empty() && IsEcho(t)) return;
  if (IsEndMark(t)) {
    FinishCompose();
    return;
  }
  if (line.size() > MaxLineBytes || ComposeBytes + line.size() + 1 > MaxBodyBytes) {
    AbandonOversized();
    return;
  }
  ComposeBody.emplace_back(line);
  ComposeBytes += line.size() + 1;
}

void TBBSManager::StartCompose(TBBSComposeKind kind) {
  ComposeKind = kind;
  Composing = true;
  ComposeBody.clear();
  ComposeBytes = 0;
  InputBuffer.clear();
}

void TBBSManager::FinishCompose() {
  const std::string body = BBSJoinLines(ComposeBody);
  if (BBSTrim(body).empty()) {
    SendText("Nachrichtentext ist leer \xE2\x80\x93 Abbruch.\r\nBBS> ");
    Composing = false;
    return;
  }
  if (ComposeKind == ckBulletin && ComposeTarget.empty()) ComposeTarget = "ALL";
  // The budget may have run out while the text came in (other uploads).
  if (const std::string no = StoreRefusal(body.size()); !no.empty()) {
    Composing = false;
    ComposeBody.clear();
    ComposeBytes = 0;
    SendText(no + "Nachricht verworfen.\r\nBBS> ");
    return;
  }
  bool stored = true;
  try {
    switch (ComposeKind) {
      case ckPrivate:
        PostPrivate(SessionCall, ComposeTarget, ComposeSubject, body);
        break;
      case ckReply:
        stored = PostReply(BBSParseInt(ComposeTarget).value_or(0), SessionCall, body);
        if (!stored) SendText("Fehler: Originalnachricht nicht gefunden.");
        break;
      case ckBulletin:
        PostBulletin(SessionCall, ComposeTarget, ComposeSubject, body);
        break;
      default:
        stored = false;
        break;
    }
  } catch (const EBBSError& e) {
    // Read-only folder, no inodes, a quota, a file system error: what the
    // free-space check cannot see. Compose mode ends here, or every later
    // line (QUIT among them) would become message text.
    const std::string what = ComposeDescription();
    Composing = false;
    ComposeBody.clear();
    ComposeBytes = 0;
    if (OnStatus) OnStatus("*** BBS: " + what + " nicht gespeichert: " + e.what() + " ***");
    SendText("Fehler: Nachricht nicht gespeichert (" + StationReason(e) + ").\r\nNachricht verworfen.\r\nBBS> ");
    return;
  }
  if (stored) ChargeStored(LastID, body.size());
  if (stored)
    SendText("Nachricht gespeichert (ID: " + BBSIntText(LastID) + ").\r\n\r\nBBS> ");
  else
    SendText(kPrompt);  // after PostReply's error text, which has no line end
  Composing = false;
  ComposeBody.clear();
  ComposeBytes = 0;
}

std::string TBBSManager::ComposeDescription() const {
  switch (ComposeKind) {
    case ckPrivate: return "Nachricht von " + SessionCall + " an " + ComposeTarget;
    case ckReply: return "Antwort von " + SessionCall + " auf Nachricht " + ComposeTarget;
    case ckBulletin: return "Bulletin von " + SessionCall + " in Rubrik " + ComposeTarget;
    default: return "Nachricht von " + SessionCall;
  }
}

void TBBSManager::DiscardCompose() {
  Composing = false;
  ComposeBody.clear();
  ComposeBytes = 0;
  SendText("Nachricht verworfen.\r\nBBS> ");
}

void TBBSManager::AbandonOversized() {
  Composing = false;
  Discarding = true;
  ComposeBody.clear();
  ComposeBytes = 0;
  InputBuffer.clear();
  SendText("Nachricht zu lang (max. 1 MiB, Zeilen max. 64 KiB) \xE2\x80\x93 verworfen.\r\nBBS> ");
}

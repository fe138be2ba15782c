// The mailbox commands of a remote session and their answers.
#include "remote/core/uBBS.h"

namespace {

// Returned as the whole answer; ProcessCommand sends the prompt after it because the answer is not
// empty.
const char* const kHelp =
    "\r\n[BBS-Befehle]\r\n"
    "HELP, H, ?                        - diese Hilfe\r\n"
    "LIST, L                           - ungelesene persoenliche Nachrichten\r\n"
    "CHECK, C [<Tage>|ALL]             - neue Bulletins (seit letztem Login)\r\n"
    "LISTALL, LA                       - alle Nachrichten anzeigen\r\n"
    "MYLIST, ML                        - deine verfassten Nachrichten anzeigen\r\n"
    "READ, R <ID>                      - Nachricht lesen\r\n"
    "SEND, S, MSG, M <Call> <Betreff>  - private Nachricht schreiben\r\n"
    "POST, P [<Thema>] <Betreff>       - Bulletin in Rubrik schreiben\r\n"
    "REPLY, RE <ID> <Betreff>          - Antwort schreiben\r\n"
    "BOARDS, B, D                      - Rubriken mit Anzahl anzeigen\r\n"
    "LIST, L <Thema>                   - Nachrichten einer Rubrik\r\n"
    "DELETE, DEL, E <ID>               - eigene Nachricht loeschen\r\n"
    "QUIT, Q, EXIT                     - BBS-Modus verlassen\r\n";

// Fixed answers shared by several commands; each ends in CR LF so the prompt that follows starts
// on its own line.
const char* const kSubjectTooLong = "Betreff zu lang (max. 50 Zeichen).\r\n";
const char* const kSubjectMissing = "Fehler: Betreff fehlt.\r\n";
const char* const kBadId = "Ungueltige ID.\r\n";
const char* const kNotForYou = "Nachricht nicht fuer dich bestimmt.\r\n";
// Appended right after the compose target, giving answers such as "Private Nachricht an X. Text
// eingeben, ...".
const char* const kComposeEnd = ". Text eingeben, Ende mit ***END oder ^Z.\r\n";
const char* const kPostLimit = "Fehler: Tageslimit erreicht (max. 50 Nachrichten pro Tag).\r\n";

// Each entry gets its own CR LF, so an empty list yields "" and callers test for emptiness before
// calling this.
std::string Lines(const std::vector<std::string>& list) {
  std::string r;
  for (const auto& l : list) r += l + "\r\n";
  return r;
}

// Splits "word rest" at the first blank; false when there is no blank.
bool SplitFirst(const std::string& args, std::string& first, std::string& rest) {
  // Only the first blank separates the parts; the rest is trimmed, so "X  Hallo Welt" gives "X"
  // and "Hallo Welt". The arguments arrive upper-cased from ProcessCommand, so subjects are stored
  // in capitals.
  const auto blank = args.find(' ');
  if (blank == std::string::npos) return false;
  first = args.substr(0, blank);
  rest = BBSTrim(args.substr(blank + 1));
  return true;
}

// "" when the subject is acceptable, else the error answer.
std::string CheckSubject(const std::string& subject) {
  // The length is tested before emptiness; the empty string means the subject passed.
  if (subject.size() > TBBSManager::MaxSubjectLength) return kSubjectTooLong;
  if (subject.empty()) return kSubjectMissing;
  return {};
}

}  // namespace

// The command is already upper-cased and QUIT is handled in ProcessCommand before this is called.
// An unknown command gets an empty answer, and ProcessCommand then sends neither text nor a
// prompt.
std::string TBBSManager::RunCommand(const std::string& cmd, const std::string& args) {
  if (cmd == "HELP" || cmd == "H" || cmd == "?") return kHelp;
  if (cmd == "LIST" || cmd == "L") return CmdList(args);
  if (cmd == "LISTALL" || cmd == "LA") return CmdListAll();
  if (cmd == "MYLIST" || cmd == "ML") return CmdMyList();
  if (cmd == "READ" || cmd == "R") return CmdRead(args);
  if (cmd == "SEND" || cmd == "S" || cmd == "MSG" || cmd == "M") return CmdSend(args);
  if (cmd == "REPLY" || cmd == "RE") return CmdReply(args);
  if (cmd == "POST" || cmd == "P") return CmdPost(args);
  if (cmd == "BOARDS" || cmd == "B" || cmd == "D") return CmdBoards();
  if (cmd == "BLIST" || cmd == "BL") return CmdBList(args);
  if (cmd == "CHECK" || cmd == "C") return CmdCheck(args);
  if (cmd == "DELETE" || cmd == "DEL" || cmd == "E") return CmdDelete(args);
  return {};
}

// A message may be read by its addressee or its author, both compared without regard to case, or
// by anyone when it is addressed to "*".
bool TBBSManager::MayRead(const TBBSMessage& msg) const {
  const std::string me = BBSUpper(SessionCall);
  return BBSUpper(msg.Value("An")) == me || BBSUpper(msg.Value("Von")) == me ||
         msg.Value("An") == "*";
}

// Without arguments this lists unread personal mail; with an argument the argument is taken as a
// board name and its bulletins are listed under a column heading.
std::string TBBSManager::CmdList(const std::string& args) const {
  if (args.empty()) {
    const auto list = ListPersonal(SessionCall, true);
    if (list.empty()) return "Keine ungelesenen Nachrichten.\r\n";
    return "Ungelesene Nachrichten:\r\n" + Lines(list);
  }
  const auto list = ListBoard(args);
  if (list.empty()) return "Keine Bulletins in Rubrik " + args + ".\r\n";
  return "List of " + args + ":\r\n" + " Nr  Call   Date     Time   Bytes  Title\r\n\r\n" + Lines(list);
}

std::string TBBSManager::CmdListAll() const {
  const auto list = ListPersonal(SessionCall, false);
  if (list.empty()) return "Keine Nachrichten vorhanden.\r\n";
  return "Alle Nachrichten:\r\n" + Lines(list);
}

std::string TBBSManager::CmdMyList() const {
  // Field by field: a "|" in a subject must not move the columns.
  const auto list = ListSentBySummaries(SessionCall);
  if (list.empty()) return "Du hast keine Nachrichten verfasst.\r\n";
  std::string r = "Von dir verfasste Nachrichten:\r\n";
  // The ID is padded to 4 and the addressee to 10 so the subject starts in the same column on
  // every line.
  for (const auto& m : list)
    r += "ID:" + PadRight(BBSIntText(m.Number), 4) + " An:" + PadRight(m.An, 10) + " Betr: " +
         m.Betreff + "\r\n";
  return r;
}

// The order is parse, probe the channel, load, check permission, build the text, then mark the
// message as read; a failure at any step returns before the message is marked.
std::string TBBSManager::CmdRead(const std::string& args) {
  if (args.empty()) return "Fehler: READ <ID>\r\n";
  const auto id = BBSParseInt(args);
  if (!id) return kBadId;
  // A probe with zero bytes: a channel that takes nothing gets an empty answer, so nothing is sent
  // and no prompt follows.
  if (OutputTakes && !OutputTakes(SessionChannel, 0)) return {};
  TBBSMessage msg;
  std::string body;
  if (!LoadMessage(*id, msg, body)) return "Nachricht mit ID " + args + " nicht gefunden.\r\n";
  if (!MayRead(msg)) return kNotForYou;
  std::string r = "Von: " + msg.Value("Von") + "\r\n" + "An: " + msg.Value("An") + "\r\n";
  if (!BBSTrim(msg.Value("Kategorie")).empty()) r += "Rubrik: " + msg.Value("Kategorie") + "\r\n";
  r += "Betreff: " + msg.Value("Betreff") + "\r\n" + "Datum: " + msg.Value("Datum") + "\r\n" + "---\r\n";
  // The reserve covers the body and its closing CR LF, so appending a large body reallocates at
  // most once.
  r.reserve(r.size() + body.size() + 2);
  r += body;
  r += "\r\n";
  // Read only when the station gets the text: one the channel refuses goes
  // out as its refusal notice instead. Written again only when the flag
  // changes.
  const bool taken = !OutputTakes || OutputTakes(SessionChannel, r.size());
  // Reading one's own message never marks it as read, and a message already marked "True" is not
  // saved again.
  if (taken && BBSUpper(msg.Value("Von")) != BBSUpper(SessionCall) && msg.Value("Gelesen") != "True") {
    msg.SetValue("Gelesen", "True");
    try {
      SaveMessage(msg, body);
    } catch (const EBBSError& e) {
      // The station has its text all the same; only the mark is missing,
      // and that is the operator's to know.
      if (OnStatus)
        OnStatus("*** BBS: Nachricht " + BBSIntText(*id) + " nicht als gelesen markiert: " + e.what() + " ***");
    }
  }
  return r;
}

// The subject is checked before the call sign, so "S X" without a subject reports the missing
// subject first.
std::string TBBSManager::CmdSend(const std::string& args) {
  if (args.empty()) return "Fehler: SEND <Call> <Betreff>\r\n";
  std::string target, subject;
  if (!SplitFirst(args, target, subject)) return kSubjectMissing;
  if (auto err = CheckSubject(subject); !err.empty()) return err;
  if (!IsValidCall(target)) return "Ungueltiges Rufzeichen (max. 6 Zeichen A-Z 0-9).\r\n";
  // Target and subject are stored before the limit checks; they take effect only once StartCompose
  // switches the session to compose mode.
  ComposeTarget = target;
  ComposeSubject = subject;
  if (StationPostLimitReached()) return kPostLimit;
  // Asks the store budget with zero bytes; FinishCompose asks again with the real size of the
  // text.
  if (std::string no = StoreRefusal(0); !no.empty()) return no;
  StartCompose(ckPrivate);
  return "Private Nachricht an " + ComposeTarget + kComposeEnd;
}

std::string TBBSManager::CmdReply(const std::string& args) {
  if (args.empty()) return "Fehler: REPLY <ID> <Betreff>\r\n";
  std::string number, subject;
  if (!SplitFirst(args, number, subject)) return "Fehler: ID und Betreff fehlen.\r\n";
  // Unparsable text becomes -1 and is rejected like a bad ID.
  const int32_t id = BBSParseInt(number).value_or(-1);
  if (id == -1) return kBadId;
  TBBSMessage msg;
  if (!LoadMessage(id, msg)) return "Nachricht mit ID " + BBSIntText(id) + " nicht gefunden.\r\n";
  if (!MayRead(msg)) return kNotForYou;
  if (auto err = CheckSubject(subject); !err.empty()) return err;
  // The ID is kept as text in ComposeTarget; FinishCompose parses it back for PostReply.
  ComposeTarget = BBSIntText(id);
  ComposeSubject = subject;
  if (StationPostLimitReached()) return kPostLimit;
  if (std::string no = StoreRefusal(0); !no.empty()) return no;
  StartCompose(ckReply);
  return "Gebe nun den Antworttext ein (mehrere Zeilen moeglich).\r\nBeenden mit ***END oder ^Z.\r\n";
}

std::string TBBSManager::CmdPost(const std::string& args) {
  if (args.empty()) return "Fehler: POST [<Thema>] <Betreff>\r\n";
  std::string board, subject;
  // The first word becomes the board only when it is a valid board name; otherwise the whole
  // argument is the subject. For example, "P HALLO" has no blank and posts "HALLO" to ALL.
  if (!SplitFirst(args, board, subject) || !IsValidBoardName(board)) {
    board = "ALL";
    subject = args;
  }
  if (auto err = CheckSubject(subject); !err.empty()) return err;
  ComposeTarget = board;
  ComposeSubject = subject;
  if (StationPostLimitReached()) return kPostLimit;
  if (std::string no = StoreRefusal(0); !no.empty()) return no;
  StartCompose(ckBulletin);
  return "Bulletin in Rubrik \"" + ComposeTarget + "\"" + kComposeEnd;
}

std::string TBBSManager::CmdBoards() const {
  const auto boards = CountBoards();
  if (boards.empty()) return "Keine Rubriken vorhanden.\r\n";
  std::string r = "Oeffentliche Rubriken:\r\n\r\n";
  for (size_t i = 0; i < boards.size(); ++i) {
    const std::string& name = boards[i].Board;
    // Long names are cut to 10 characters plus "..", which keeps every label 12 characters wide.
    const std::string label = name.size() <= 10 ? PadRight(name, 12, '.') : name.substr(0, 10) + "..";
    r += label + PadLeft(BBSIntText(boards[i].Count), 3, '.') + "  ";
    // Four boards per row; after every fourth entry the row is closed.
    if ((i + 1) % 4 == 0) r += "\r\n";
  }
  // Closes a partly filled last row; with 4 or 8 boards the loop has already ended it.
  if (boards.size() % 4 != 0) r += "\r\n";
  return r + "\r\n" + "Anzeige: L <Thema>   (z.B. L INFO)\r\n";
}

std::string TBBSManager::CmdBList(const std::string& args) const {
  if (args.empty()) return "Fehler: BLIST <Thema>\r\n";
  const auto list = ListBoardBrief(args);
  if (list.empty()) return "Keine Bulletins in Rubrik " + args + ".\r\n";
  return "Bulletins in Rubrik " + args + ":\r\n" + Lines(list);
}

// No argument means since the last login, "ALL" means since time 0.0, and a number means that many
// days back. Now() minus a count of days works because one day is 1.0, as the daily post limit
// also assumes. For example, "C 7" lists bulletins newer than Now() - 7.
std::string TBBSManager::CmdCheck(const std::string& args) const {
  std::string r;
  std::vector<std::string> list;
  if (args.empty()) {
    list = ListNewBulletins(LastLogin);
    r = "Neue Bulletins seit " + FormatShortDateTime(LastLogin) + ":\r\n";
  } else if (args == "ALL") {
    list = ListNewBulletins(0.0);
    r = "Alle Bulletins:\r\n";
  } else if (const auto days = BBSParseInt(args)) {
    list = ListNewBulletins(Now() - *days);
    r = "Bulletins der letzten " + BBSIntText(*days) + " Tag(e):\r\n";
  } else {
    // Any other argument, such as "GESTERN", only gets the usage text.
    return "Fehler: CHECK [<Tage>|ALL]\r\n";
  }
  if (list.empty()) return r + "Keine Bulletins gefunden.\r\n";
  return r + " Nr  Call   Date     Time   Bytes  Rubrik   Title\r\n\r\n" + Lines(list);
}

// Only the author or the addressee may delete. Unlike MayRead, a "*" address grants nothing, so a
// bulletin can be deleted only by its author.
std::string TBBSManager::CmdDelete(const std::string& args) {
  if (args.empty()) return "Fehler: DELETE <ID>";
  const auto id = BBSParseInt(args);
  if (!id) return kBadId;
  TBBSMessage msg;
  if (!LoadMessage(*id, msg)) return "Nachricht nicht gefunden.\r\n";
  const std::string me = BBSUpper(SessionCall);
  if (BBSUpper(msg.Value("Von")) != me && BBSUpper(msg.Value("An")) != me)
    return "Du darfst diese Nachricht nicht loeschen.\r\n";
  DeleteMessage(*id);
  return "Nachricht geloescht.\r\n";
}

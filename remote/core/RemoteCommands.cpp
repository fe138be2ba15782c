/*
 * Interprets "//" command lines received on connected channels and sends each answer back on the
 * same channel. HandleRemoteCommand first checks the driver, hostmode, the remote switch and the
 * channel's state, and passes text from the mailbox's own station to the mailbox. Everything else
 * goes to Dispatch, which rejects plain text cheaply, parses the line, looks the word up in
 * kCommands and checks that command's switch before running it. Most answers pass through
 * AnswerTail, which appends the prompt or a bare "\r" and sends the text chunked. Delayed work
 * (DISC's disconnect, QTH answers) compares the channel's ConnectionSerial so it only acts on the
 * connection it began on.
 */
#include "remote/core/RemoteCommands.h"

#include "remote/core/RemoteCommandText.h"
#include "remote/core/StationTexts.h"
#include "terminal/core/config/uAppConfig.h"
#include "terminal/core/session/TncStatus.h"
#include "terminal/core/window/SoundPlayer.h"
#include "terminal/core/window/ThemeColors.h"

#include <cstdio>

namespace {

// One command: the words that select it, the AppConfig.RemoteOn switch that enables it, and the
// name used in its refusal text. Dispatch switches on an entry's 1-based place in kCommands, so
// moving an entry means renumbering the cases in that switch.
struct TCommandEntry {
  std::initializer_list<const char*> Words;
  bool TRemoteOn::*Switch;
  const char* RefusalName;
};

// In the order the word is tested.
const TCommandEntry kCommands[] = {
    {{"H", "HELP", "?"}, &TRemoteOn::Help, "Help"},
    {{"BBS"}, &TRemoteOn::BBS, "BBS"},
    {{"VER", "VERSION"}, &TRemoteOn::Version, "Version"},
    {{"INFO", "I"}, &TRemoteOn::Info, "Info"},
    {{"KLINGEL", "BELL"}, &TRemoteOn::Klingel, "Klingel"},
    {{"TIME"}, &TRemoteOn::Time, "Time"},
    {{"MYCALL"}, &TRemoteOn::Mycall, "MYCALL"},
    {{"STATUS"}, &TRemoteOn::Status, "Status"},
    {{"DIR", "LS"}, &TRemoteOn::Dir, "DIR"},
    {{"MH", "HEARD"}, &TRemoteOn::MHeard, "MHeard"},
    {{"ECHO"}, &TRemoteOn::Echo, "Echo"},
    {{"RTT", "PING"}, &TRemoteOn::RTT, "RTT"},
    {{"DISC", "Q"}, &TRemoteOn::Disc, "DISC"},
    {{"WRITE"}, &TRemoteOn::Write, "WRITE"},
    {{"RBIN", "RGET", "GET"}, &TRemoteOn::RBin, "RBIN"},
    {{"LOCATOR", "LOC"}, &TRemoteOn::Locator, "LOCATOR"},
    {{"LOCOORD"}, &TRemoteOn::Locoord, "LOCOORD"},
    {{"LODIST"}, &TRemoteOn::Lodist, "LODIST"},
    {{"QTH"}, &TRemoteOn::QTH, "QTH"},
    {{"C", "CONNECT"}, &TRemoteOn::Connect, "Connect"},
    {{"UNLINK"}, &TRemoteOn::Unlink, "UNLINK"},
};

// 1-based place in kCommands, 0 for none.
int CommandNumber(const std::string& word) {
  // Words are compared exactly against the upper-cased word from ParseRemoteLine, and the first
  // entry that holds it wins. For example "C" gives 20, "?" gives 1 and "CONNECTX" gives 0.
  int n = 0;
  for (const auto& e : kCommands) {
    ++n;
    for (const char* w : e.Words) {
      if (word == w) return n;
    }
  }
  return 0;
}

}  // namespace

TRemoteCommands::TRemoteCommands(TVantrelleState& state, TChannelOutput& output, IClock& clock,
                                 IRemoteCommandHost& host, std::shared_ptr<IGuiPoster> poster)
    : State(state), Output(output), Clock(clock), Host(host), Poster(std::move(poster)) {}

// The poster is revoked before the lookups are stopped. A place answer produced while the worker
// winds down is then not posted to this object.
TRemoteCommands::~TRemoteCommands() {
  Poster.Revoke();
  Lookups.Stop();
}

bool TRemoteCommands::HandleRemoteCommand(int32_t index, const std::string& text) {
  // False leaves the piece as ordinary received text. That happens with no driver, an invalid
  // channel, a connect still pending, a connection made by the bridge, remote disabled, no valid
  // current channel, or no hostmode.
  if (!State.Driver || !State.ValidChannel(index)) return false;
  const TChannelRecord& ch = State.Channel(index);
  if (ch.ConnectPending || ch.ConnectMadeByBridge) return false;
  if (!AppConfig.Terminal.RemoteEnabled || !State.ValidChannel(State.CurrentChannel)) return false;
  if (!State.Driver->InHostmode()) return false;
  // The session's own station talks to the mailbox; every other station
  // keeps its commands while the mailbox is taken.
  if (Host.MailboxSessionActive() && Host.MailboxSessionChannel() == index) {
    // The mailbox consumes the text, yet false is returned because no remote answer went out.
    Host.MailboxInput(text);
    return false;
  }
  return Dispatch(index, text);
}

bool TRemoteCommands::Dispatch(int32_t index, const std::string& text) {
  // Most pieces are plain text: decide that before anything is copied.
  {
    // This is a cheap pre-check that mirrors ParseRemoteLine: skip past the first "> " and any
    // leading bytes up to 0x20, then require "//". For example "DL1> //ver" leaves b on the first
    // "/" and passes, while "hello" returns false without a copy.
    const size_t prompt = text.find("> ");
    size_t b = prompt == std::string::npos ? 0 : prompt + 2;
    while (b < text.size() && static_cast<unsigned char>(text[b]) <= 0x20) ++b;
    if (b + 1 >= text.size() || text[b] != '/' || text[b + 1] != '/') return false;
  }
  const TRemoteLine line = ParseRemoteLine(text);
  const int n = CommandNumber(line.Word);
  if (n == 0) return false;
  const TCommandEntry& entry = kCommands[n - 1];
  // A disabled command still answers with its refusal text, so the call returns true.
  if (!(AppConfig.RemoteOn.*entry.Switch)) return AnswerTail(index, RemoteRefusal(entry.RefusalName));
  const std::string& args = line.Arguments;
  // TNC channels are 1-based and the index is 0-based: index 0 is TNC channel 1.
  const int32_t tnc = index + 1;
  switch (n) {
    case 1:
      // Arguments keep their case, so only "H", "HELP" or "help" select the long help. "Help", any
      // other argument or none give the short one.
      return AnswerTail(index, (args == "H" || args == "HELP" || args == "help") ? RemoteLongHelp() : RemoteShortHelp());
    case 2: {
      // BBS needs a well-formed remote call. A busy mailbox is refused, and the monitor line names
      // the busy channel 1-based.
      const std::string call = State.Channel(index).ChannelRemoteCalls;
      if (!IsStationCall(call)) return AnswerTail(index, "BBS - Rufzeichen unbekannt.\r\n");
      if (Host.MailboxSessionActive()) {
        Output.AddMonitorLine("[BBS] " + call + " auf Kanal " + std::to_string(tnc) +
                                  " abgewiesen: Mailbox belegt (Kanal " +
                                  std::to_string(Host.MailboxSessionChannel() + 1) + ")",
                              ThemeColors.ColorMonitorInfo);
        return AnswerTail(index, "Die Mailbox ist gerade belegt, bitte sp\xC3\xA4ter noch einmal versuchen.\r\n");
      }
      // No answer is sent here; the started session counts as handled.
      Host.StartMailboxSession(index, call);
      return true;
    }
    case 3: return AnswerTail(index, Version());
    case 4: return AnswerTail(index, StationInfo());
    case 5:
      Bell(index);
      // The bell sends its own info line, so the empty answer only adds the line end and prompt.
      return AnswerTail(index, "");
    case 6: return AnswerTail(index, Time());
    case 7: return AnswerTail(index, "Mein Rufzeichen: " + AppConfig.TNC.MyCall + "\r\n");
    case 8: return AnswerTail(index, Status(index));
    case 9: return AnswerTail(index, Dir(args));
    case 10: return AnswerTail(index, Heard());
    // A bare //ECHO answers "PONG"; otherwise the arguments come back, led by "\r".
    case 11: return AnswerTail(index, "\r" + (args.empty() ? std::string("PONG") : args) + "\r\n");
    case 12:
      // RTT sends through its own paths and reports false even when a token or a reflected line
      // went out.
      Rtt(index, line.Line, args);
      return false;
    case 13:
      // The whole received piece is logged before the farewell and disconnect, and DISC counts as
      // handled.
      Output.AddMonitorLine("[Remote-Befehl Kanal " + std::to_string(tnc) + "] " + text, ThemeColors.ColorSuccessText);
      DisconnectWithText(tnc);
      return true;
    case 14: return AnswerTail(index, Write(index, args));
    case 15: return RBin(index, args);
    case 16: return AnswerTail(index, Locator(args));
    case 17: return AnswerTail(index, Locoord(args));
    case 18: return AnswerTail(index, Lodist(args));
    case 19: return Qth(index, args);
    case 20: return AnswerTail(index, Connect(index, args));
    case 21: return AnswerTail(index, Unlink(index));
    default: return false;
  }
}

bool TRemoteCommands::AnswerTail(int32_t index, std::string answer) {
  const TChannelRecord& ch = State.Channel(index);
  // The prompt is left out while a write upload runs or a bridge partner is set, and then only
  // "\r" ends the answer. Otherwise %MYCALL% and %REMOTECALL% are filled into the configured
  // prompt.
  if (AppConfig.Terminal.ShowPrompt && !ch.WriteModeActive && ch.BridgePartner == -1) {
    std::string prompt = ReplaceAllText(AppConfig.Terminal.PromptText, "%MYCALL%", AppConfig.TNC.MyCall);
    prompt = ReplaceAllText(prompt, "%REMOTECALL%", ch.ChannelRemoteCalls);
    answer += "\r\n" + prompt;
  } else {
    answer += "\r";
  }
  // This always returns true, so callers can return its result directly as "handled".
  State.Outgoing.SendTextChunked(index + 1, answer);
  if (AppConfig.Terminal.Echo) Output.AddChannelText(index, answer + "\r", ThemeColors.ColorRxText);
  return true;
}

std::string TRemoteCommands::Version() const {
  return GetVersionBanner() + "\r\n" + "Up: " + GetUptimeText() + "h" + "\r\n";
}

std::string TRemoteCommands::StationInfo() const {
  return ReplaceAllText(LoadStationInfo(DataDir), "%MYCALL%", AppConfig.TNC.MyCall);
}

std::string TRemoteCommands::Time() const {
  const TLocalTime t = Clock.LocalNow();
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02d.%02d.%04d %02d:%02d:%02d", t.Day, t.Month, t.Year, t.Hour, t.Minute, t.Second);
  return std::string("Aktuelle Zeit: ") + buf + "\r\n";
}

std::string TRemoteCommands::Status(int32_t index) const {
  const TChannelStatusData& s = State.Channel(index).ChannelStatus;
  char buf[160];
  std::snprintf(buf, sizeof buf, "Channel: %s, Tries: %d, Unack: %d", LinkStateName(s.LinkState).c_str(), s.Tries,
                s.Unacked);
  return std::string(buf) + "\r\n";
}

std::string TRemoteCommands::Heard() const {
  // The heading always states 60 minutes, whatever span Host.HeardStations covers.
  std::string out = "Gehoerte Stationen (letzte " + std::to_string(60) + " min):\r\n";
  const auto entries = Host.HeardStations();
  if (entries.empty()) return out + "Keine Stationen geh\xC3\xB6rt.\r\n";
  for (const auto& e : entries) out += e.Call + "  (zuletzt: " + FormatHourMinute(e.LastHeard) + ")\r\n";
  return out;
}

void TRemoteCommands::Bell(int32_t index) {
  if (AppConfig.Terminal.SoundEnabled) {
    // The "\a" rings the far station's terminal; the local sound plays only when sound is enabled.
    State.Outgoing.SendInfo(index + 1, "Es hat geklingelt !!\a\r\n");
    Host.PlaySound(SoundPath("dingdong.wav"));
  } else {
    State.Outgoing.SendInfo(index + 1, "Sysop hat Sound deaktiviert.\a\r\n");
  }
}

std::string TRemoteCommands::Rtt(int32_t index, const std::string& line, const std::string& args) {
  TChannelRecord& ch = State.Channel(index);
  if (!args.empty()) {
    // Another station measures: its line goes back; our own token does
    // not, nor one that went back already.
    if (args != ch.RttSentTokens && MayReflect(index, args)) State.Outgoing.SendTextChunked(index + 1, line + "\r\n");
    return {};
  }
  ch.RttTokens.clear();
  ch.RttSentTokens.clear();
  ch.RttStartTicks = 0;
  // The token is the millisecond count modulo one day (86,400,000). For example NowMs 90,000,123
  // gives "3600123". It is stored both as the pending token and as the one we sent, and the start
  // time is read after it.
  const std::string token = std::to_string(Clock.NowMs() % 86400000ULL);
  ch.RttTokens = token;
  ch.RttSentTokens = token;
  ch.RttStartTicks = Clock.NowMs();
  State.Outgoing.SendInfo(index + 1, "//RTT " + token + "\r\n");
  Output.AddMonitorLine("[RTT] Token " + token + " an Kanal " + std::to_string(index + 1) + " gesendet",
                        ThemeColors.ColorSuccessText);
  return token;
}

bool TRemoteCommands::MayReflect(int32_t index, const std::string& token) {
  auto& seen = State.Channel(index).RttReflected;
  const uint64_t now = Clock.NowMs();
  // Entries at least kRttReflectMs (10 minutes) old are dropped first. A token still remembered is
  // refused, and while kRttReflectMax (16) are remembered no new one goes back until one expires.
  std::erase_if(seen, [now](const TRttReflection& r) { return now - r.Ticks >= kRttReflectMs; });
  for (const auto& r : seen) {
    if (r.Token == token) return false;
  }
  if (seen.size() >= kRttReflectMax) return false;
  seen.push_back({token, now});
  return true;
}

bool TRemoteCommands::SameConnection(int32_t index, uint64_t serial) const {
  // The serial is read when the work starts; a different value means a new connection on the same
  // channel.
  return State.Driver && State.ValidChannel(index) && State.Channel(index).ConnectionSerial == serial;
}

void TRemoteCommands::DisconnectWithText(int32_t tnc) {
  // tnc is 1-based here and is checked against ChannelCount, unlike the 0-based index elsewhere.
  if (!State.Driver || !State.Driver->InHostmode() || tnc < 1 || tnc > State.ChannelCount) return;
  // Without a connection there is nothing to say goodbye to, so the disconnect command goes out at
  // once.
  if (!State.Driver->GetChannelStatus(tnc).Connected) {
    State.Driver->SendCommand(tnc, "D");
    return;
  }
  const int32_t index = tnc - 1;
  const std::string call = State.Channel(index).ChannelRemoteCalls;
  std::string farewell = LoadDisconnectText(DataDir);
  // The wait is 300 ms after "73" and 500 ms after a configured farewell, whose station
  // placeholders are filled first.
  uint32_t pause = 300;
  if (!farewell.empty()) {
    farewell = ReplaceStationPlaceholders(farewell, AppConfig.TNC.MyCall, call);
    State.Outgoing.SendTextChunked(tnc, farewell);
    Output.AddChannelText(index, farewell + "\r\n", ThemeColors.ColorTxText);
    pause = 500;
  } else {
    State.Outgoing.SendTextChunked(tnc, "73\r");
  }
  // The farewell is queued first; the disconnect follows after its pause,
  // and only for the connection it was meant for.
  const uint64_t serial = State.Channel(index).ConnectionSerial;
  std::weak_ptr<int> alive = Alive;
  Host.After(pause, [this, alive, index, serial] {
    // The timer does nothing once the interpreter is destroyed or the channel's connection has
    // changed.
    if (alive.expired() || !SameConnection(index, serial)) return;
    State.Outgoing.SendCommandAfterText(index + 1, "D");
  });
}

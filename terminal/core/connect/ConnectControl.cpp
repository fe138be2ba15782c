#include "terminal/core/connect/ConnectControl.h"

#include "common/TextTrim.h"
#include "driver/AgwpeConnectNotice.h"
#include "terminal/core/connect/BridgeNotices.h"
#include "terminal/core/connect/BridgeRecords.h"
#include "terminal/core/session/MonitorLines.h"
#include "terminal/core/session/SessionText.h"
#include "terminal/core/window/SoundPlayer.h"
#include "terminal/core/session/TncStatus.h"
#include "terminal/core/connect/ConnectCommand.h"
#include "terminal/core/connect/SettingsSave.h"
#include "terminal/core/config/uAppConfig.h"

namespace {
const char* const kNotReady = "TNC nicht verbunden oder Hostmode nicht aktiv.";
const char* const kNoChannel = "Bitte zuerst einen Kanal ausw\xC3\xA4hlen.";

// The reasons the channel names, in the words used for a TNC's link texts.
std::string AgwpeReason(TAgwpeConnectEnd why) {
  switch (why) {
    case TAgwpeConnectEnd::NoAnswer: return "keine Antwort";
    case TAgwpeConnectEnd::Refused: return "abgelehnt";
    case TAgwpeConnectEnd::LinkLost: return "Verbindung zum TNC verloren";
    case TAgwpeConnectEnd::Cancelled: return "abgebrochen";
  }
  return "keine Antwort";
}
}  // namespace

bool IsConnectFailureText(const std::string& text) {
  const std::string u = UpperAscii(text);
  // The link texts that end an attempt, and the error answers that refuse
  // the connect command itself. Other errors on the channel (a resync's
  // probes, a typed command) leave the attempt alone.
  for (const char* end : {"LINK FAILURE", "BUSY FM", "DISCONNECTED", "INVALID CALLSIGN", "STATION ALREADY CONNECTED",
                          "CHANNEL ALREADY CONNECTED", "NO SOURCE CALLSIGN"}) {
    if (u.find(end) != std::string::npos) return true;
  }
  // An AGWPE driver's notice of an attempt that never linked.
  return ReadAgwpeConnectFailure(text).has_value();
}

TConnectControl::TConnectControl(TVantrelleState& state, IVantrelleView& view, TChannelOutput& output, IClock& clock,
                                 IConnectDialogs& dialogs)
    : State(state), View(view), Output(output), Clock(clock), Dialogs(dialogs) {}

bool TConnectControl::CheckReady() {
  if (!State.Driver->InHostmode()) {
    Dialogs.ShowMessage(kNotReady);
    return false;
  }
  if (!State.ValidChannel(State.CurrentChannel)) {
    Dialogs.ShowMessage(kNoChannel);
    return false;
  }
  return true;
}

void TConnectControl::ConnectButtonClick() {
  if (!State.Driver || !CheckReady()) return;
  TConnectDialogRequest req;
  req.Caption = "Verbindung aufbauen";
  req.Prompt = "Rufzeichen der Gegenstation:";
  req.CallPreset = State.LastConnectCall;
  req.ViaPreset = State.LastConnectVia;
  req.ShowVia = true;
  req.Agwpe = State.Driver->Kind() == tkAGWPE;
  std::string call, via;
  // The dialog runs an event loop: the driver may be gone when it returns.
  if (Dialogs.ShowConnectDialog(req, call, via) && State.Driver && State.ValidChannel(State.CurrentChannel)) {
    State.LastConnectCall = call;
    State.LastConnectVia = via;
    SendConnect(State.CurrentChannel, BuildConnectCommand(call, via, req.Agwpe));
  }
  View.FocusInput();
}

void TConnectControl::SendConnect(int32_t index, const std::string& command) {
  // Host mode may have gone while the dialog was open: the driver would
  // drop the command, and no answer would ever clear the mark.
  if (!State.Driver->InHostmode()) {
    Dialogs.ShowMessage(kNotReady);
    return;
  }
  // On a channel that holds a connection no connect event follows (the
  // driver refuses, or the TNC links the same station again): marked, it
  // would silence that station's remote commands until it leaves.
  State.Channel(index).ConnectPending = !State.Driver->GetChannelStatus(index + 1).Connected;
  // Whatever ends next on the channel is this attempt, not a station that
  // left before it.
  State.Channel(index).ChannelEndingCall.clear();
  State.Driver->SendCommand(index + 1, command);
}

void TConnectControl::HandleLinkText(int32_t c, const std::string& text) {
  if (!State.ValidChannel(c - 1) || !IsConnectFailureText(text)) return;
  TChannelRecord& ch = State.Channel(c - 1);
  if (ch.BridgePending != -1 || ch.ConnectMadeByBridge) {
    DropFailedBridge(c, text);
    return;
  }
  if (ch.ConnectPending) TellFailedConnect(c, text);
  ch.ConnectPending = false;
}

void TConnectControl::TellFailedConnect(int32_t c, const std::string& text) {
  // The TNC says it in English, in the monitor: the channel the operator
  // called from hears it in German.
  const std::string u = UpperAscii(text);
  std::string why = "vom TNC abgelehnt: " + TrimBlanksAndControls(text);
  std::string call;
  if (const auto agwpe = ReadAgwpeConnectFailure(text)) {
    // An AGWPE driver's notice names the whole address it called.
    why = AgwpeReason(agwpe->Why);
    call = agwpe->Call;
  } else if (u.find("LINK FAILURE") != std::string::npos) {
    why = "keine Antwort";
  } else if (u.find("BUSY") != std::string::npos) {
    why = "Station belegt";
  } else if (u.find("DISCONNECTED") != std::string::npos) {
    why = "abgelehnt";
  }
  const bool named = u.find(" WITH ") != std::string::npos || u.find(" FM ") != std::string::npos;
  if (call.empty() && named)
    call = ParseConnectText(u.find(" WITH ") != std::string::npos ? text.substr(u.find(" WITH ") + 6) : text);
  if (!IsPlausibleCall(call)) call.clear();
  const TLocalTime now = Clock.LocalNow();
  Output.AddChannelText(c - 1, "\r", ThemeColors.ColorRxText);
  Output.AddChannelText(c - 1,
                        "<VN>: Connect" + (call.empty() ? std::string() : " zu " + call) + " fehlgeschlagen (" +
                            why + ") am " + FormatDate(now) + " um " + FormatHourMinute(now) + " Uhr.\r\r",
                        ThemeColors.ColorErrorText);
}

void TConnectControl::DisconnectButtonClick() {
  if (!State.Driver || !CheckReady()) return;
  State.Channel(State.CurrentChannel).ConnectPending = false;
  State.Driver->SendCommand(State.CurrentChannel + 1, "D");
}

void TConnectControl::ConnectFromMHeard(const std::string& call) {
  if (!State.ValidChannel(State.CurrentChannel)) {
    Dialogs.ShowMessage(kNoChannel);
    return;
  }
  if (!State.Driver) return;
  SendConnect(State.CurrentChannel, "C " + call);
}

void TConnectControl::HandleConnect(int32_t c, const std::string& remoteCall) {
  const bool known = State.ValidChannel(c - 1);
  if (known) {
    ++State.Channel(c - 1).ConnectionSerial;
    State.Channel(c - 1).ChannelEndingCall.clear();  // a new station: the old one's end was told
  }
  std::string call = ParseConnectText(remoteCall);
  // The call goes into the settings, the captions and a greeting: it must
  // look like a call, as the monitored ones must.
  if (!IsPlausibleCall(call)) call.clear();
  if (!call.empty()) {
    const TLocalTime now = Clock.LocalNow();
    const std::string ch = std::to_string(c);
    if (known) {
      Output.AddChannelText(c - 1, "\r", ThemeColors.ColorRxText);
      Output.AddChannelText(c - 1,
                            "<VN>: Kanal " + ch + " verbunden mit " + call + " am " + FormatDate(now) + " um " +
                                FormatHourMinute(now) + " Uhr.\r\r",
                            ThemeColors.ColorChannelInfo);
    }
    Output.AddMonitorLine("*** Kanal " + ch + " verbunden mit " + call + " ***", ThemeColors.ColorMonitorInfo);
    if (known) {
      State.Channel(c - 1).ChannelRemoteCalls = call;
      AppConfig.RemoteCalls[static_cast<size_t>(c - 1)] = call;
      SaveSettingsReported(Output);
    }
    if (known && State.Channel(c - 1).ConnectPending) {
      State.Channel(c - 1).ConnectPending = false;  // we called out: no greeting
    } else {
      Greet(c, call);
    }
    if (AppConfig.Terminal.SoundEnabled && PlaySound) PlaySound(SoundPath("connect.wav"));
    if (UpdateChannelCaptions) UpdateChannelCaptions();
    if (AppConfig.Terminal.RemoteEnabled) TellUnreadMail(c, call);
  }
  if (known) CompleteBridge(c - 1);
}

void TConnectControl::Greet(int32_t c, const std::string& call) {
  if (!State.Driver || !State.Driver->InHostmode() || !ConnectGreeting) return;
  const std::string greeting = ConnectGreeting(call);
  if (greeting.empty()) return;
  State.Outgoing.SendTextChunked(c, greeting);
  Output.AddMonitorLine("*** Begr\xC3\xBC\xC3\x9Fungstext an " + call + " gesendet ***", ThemeColors.ColorMonitorInfo);
}

void TConnectControl::TellUnreadMail(int32_t c, const std::string& call) {
  if (!UnreadPersonalCount || !State.Driver) return;
  int32_t n = 0;
  try {
    n = UnreadPersonalCount(call);
  } catch (const std::exception& e) {
    Output.AddMonitorLine(std::string("*** BBS: ") + e.what() + " ***", ThemeColors.ColorMonitorAlert);
    return;
  }
  if (n <= 0) return;
  State.Outgoing.SendInfo(c, "\r\n*** Du hast " + std::to_string(n) + " ungelesene BBS-Nachrichten. Gebe //BBS ein. ***\r\n");
}

void TConnectControl::SetBridgePending(int32_t target, int32_t requester) {
  if (!State.ValidChannel(target) || !State.ValidChannel(requester)) return;
  State.Channel(target).BridgePending = requester;
  State.Channel(target).BridgePendingCall = State.Channel(requester).ChannelRemoteCalls;
  State.Channel(target).BridgeTarget.clear();
  State.Channel(target).ConnectPending = true;
  State.Channel(target).ConnectMadeByBridge = true;
  State.Channel(target).ChannelEndingCall.clear();
}

void TConnectControl::TellBridgeRequester(int32_t requester, const std::string& requesterCall,
                                          const std::string& line) {
  if (!State.Driver || !State.ValidChannel(requester) || requesterCall.empty()) return;
  // Only the very station that asked: whoever holds its channel now did not.
  const TChannelStatus src = State.Driver->GetChannelStatus(requester + 1);
  if (!src.Connected || ParseConnectText(src.RemoteCall) != requesterCall) return;
  State.Outgoing.SendTextChunked(requester + 1, line);
  Output.AddChannelText(requester, line, ThemeColors.ColorChannelInfo);
}

void TConnectControl::DropFailedBridge(int32_t c, const std::string& linkText) {
  TChannelRecord& ch = State.Channel(c - 1);
  // A connect made for a bridge that never stood brings no disconnect event.
  if (State.Driver && State.Driver->GetChannelStatus(c).Connected) return;
  if (ch.BridgePending != -1) {
    TellBridgeRequester(ch.BridgePending, ch.BridgePendingCall, BridgeFailedLine(ch.BridgeTarget, c, linkText));
    ch.BridgePending = -1;
    ch.BridgePendingCall.clear();
    Output.AddMonitorLine("[Bridge] Verbindungsaufbau auf Kanal " + std::to_string(c) +
                              " fehlgeschlagen \xE2\x80\x93 Bridge nicht m\xC3\xB6glich",
                          ThemeColors.ColorMonitorAlert);
  }
  // The channel is free again: whoever connects there next is greeted and
  // may use the commands.
  ch.ConnectPending = false;
  ch.ConnectMadeByBridge = false;
}

void TConnectControl::CompleteBridge(int32_t index) {
  const int32_t i = index;
  const int32_t s = State.Channel(i).BridgePending;
  if (s == -1) return;
  State.Channel(i).BridgePending = -1;
  const std::string requesterCall = State.Channel(i).BridgePendingCall;
  State.Channel(i).BridgePendingCall.clear();
  bool stillThere = false;
  TChannelStatus src, dst;
  if (State.Driver && State.ValidChannel(s)) {
    src = State.Driver->GetChannelStatus(s + 1);
    dst = State.Driver->GetChannelStatus(index + 1);
    // The very station that asked, not whoever holds the channel now.
    stillThere = src.Connected && !requesterCall.empty() && ParseConnectText(src.RemoteCall) == requesterCall;
  }
  if (!stillThere) {
    Output.AddMonitorLine("[Bridge] Quellkanal " + std::to_string(s + 1) +
                              " nicht mehr verbunden \xE2\x80\x93 Bridge nicht m\xC3\xB6glich",
                          ThemeColors.ColorMonitorAlert);
    return;
  }
  const int32_t held = State.Channel(s).BridgePartner;
  if (held != -1 && held != index) {
    // A station has one bridge. A second connect made for it must neither
    // take the first one's place nor stand forgotten beside it.
    Output.AddMonitorLine("[Bridge] Kanal " + std::to_string(s + 1) + " hat bereits eine Bridge zu Kanal " +
                              std::to_string(held + 1) + " \xE2\x80\x93 trenne Kanal " + std::to_string(index + 1),
                          ThemeColors.ColorMonitorAlert);
    if (State.Driver) State.Driver->SendCommand(index + 1, "D");
    return;
  }
  const int32_t si = s;
  State.Channel(si).BridgePartner = index;
  State.Channel(i).BridgePartner = s;
  // The forwarding relays only while these two stations stay connected.
  State.Channel(si).BridgeCalls = src.RemoteCall;
  State.Channel(i).BridgeCalls = dst.RemoteCall;
  State.Channel(si).BridgeLink = State.Driver->ChannelLink(si + 1);
  State.Channel(i).BridgeLink = State.Driver->ChannelLink(i + 1);
  Output.AddChannelText(s, "Bridge zu Kanal " + std::to_string(index + 1) + " eingerichtet.\r",
                        ThemeColors.ColorChannelInfo);
  Output.AddChannelText(index, "Bridge zu Kanal " + std::to_string(s + 1) + " eingerichtet.\r",
                        ThemeColors.ColorChannelInfo);
  Output.AddMonitorLine("[Bridge] Kanal " + std::to_string(s + 1) + " <-> " + std::to_string(index + 1) + " verbunden",
                        ThemeColors.ColorSuccessText);
}

void TConnectControl::DropBridgesWaitingFor(int32_t index, const std::vector<int32_t>& waiting) {
  for (const int32_t j : waiting) {
    // The connect was made for the station that has just gone: it ends too.
    if (State.Driver) State.Driver->SendCommand(j + 1, "D");
    Output.AddMonitorLine("[Bridge] Quellkanal " + std::to_string(index + 1) +
                              " getrennt \xE2\x80\x93 anstehende Bridge auf Kanal " + std::to_string(j + 1) +
                              " verworfen",
                          ThemeColors.ColorMonitorAlert);
  }
}

void TConnectControl::HandleDisconnect(int32_t c) {
  const std::string ch = std::to_string(c);
  if (!State.ValidChannel(c - 1)) {
    // A channel without a terminal (an AGWPE server may use any of ten).
    Output.AddMonitorLine("*** Kanal " + ch + " getrennt ***", ThemeColors.ColorMonitorAlert);
    return;
  }
  const int32_t index = c - 1;
  const int32_t i = index;
  TChannelRecord& record = State.Channel(i);
  const std::string call = !record.ChannelRemoteCalls.empty() ? record.ChannelRemoteCalls : record.ChannelEndingCall;
  record.ChannelEndingCall.clear();
  ++State.Channel(i).ConnectionSerial;
  State.Channel(i).ConnectMadeByBridge = false;

  // Every channel tied to this one is let go at once: the partner, and any
  // channel that still points here.
  const TBridgeTies ties = DetachBridges(State, i);
  std::vector<int32_t> tied = ties.Stray;
  if (ties.Partner != -1) tied.insert(tied.begin(), ties.Partner);
  for (const int32_t p : tied) {
    if (State.Driver && State.Driver->GetChannelStatus(p + 1).Connected) {
      // The station on the other side is told why, and its link ends
      // behind that line and whatever was relayed to it before.
      State.Outgoing.SendTextChunked(p + 1, BridgeEndedLine(call, c));
      State.Outgoing.SendCommandAfterText(p + 1, "D");
      Output.AddMonitorLine("[Bridge] Kanal " + ch + " getrennt, trenne auch Kanal " + std::to_string(p + 1),
                            ThemeColors.ColorMonitorAlert);
    }
  }
  if (State.Channel(i).BridgePending != -1) {
    TellBridgeRequester(record.BridgePending, record.BridgePendingCall, BridgeFailedLine(record.BridgeTarget, c, ""));
    Output.AddMonitorLine("[Bridge] Anstehende Verbindung auf Kanal " + ch + " abgebrochen",
                          ThemeColors.ColorMonitorAlert);
    State.Channel(i).BridgePending = -1;
    State.Channel(i).BridgePendingCall.clear();
  }
  DropBridgesWaitingFor(index, ties.Pending);

  const TLocalTime now = Clock.LocalNow();
  const std::string when = " am " + FormatDate(now) + " um " + FormatHourMinute(now) + " Uhr.\r\r";
  if (!call.empty()) {
    Output.AddMonitorLine("*** Kanal " + ch + " getrennt von " + call + " ***", ThemeColors.ColorMonitorAlert);
  } else {
    Output.AddMonitorLine("*** Kanal " + ch + " getrennt ***", ThemeColors.ColorMonitorAlert);
  }
  Output.AddChannelText(index, "\r", ThemeColors.ColorRxText);
  Output.AddChannelText(index,
                        call.empty() ? "\r\n\r<VN>: Verbindung beendet" + when
                                     : "\r\n\r<VN>: Verbindung mit " + call + " beendet" + when,
                        ThemeColors.ColorChannelInfo);
  if (AppConfig.Terminal.SoundEnabled && PlaySound) PlaySound(SoundPath("disconnect.wav"));
  State.Channel(i).ChannelRemoteCalls.clear();
  State.Channel(i).ConnectPending = false;
  AppConfig.RemoteCalls[static_cast<size_t>(i)].clear();
  SaveSettingsReported(Output);
  if (UpdateChannelCaptions) UpdateChannelCaptions();
}

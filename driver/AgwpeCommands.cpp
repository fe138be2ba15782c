// The AGWPE driver's sending side: frames to the server, and the
// translation of queued host-mode blocks (information and commands) into
// them. Runs in the worker thread (and in Close once the worker has ended).
#include "common/CallSign.h"
#include "driver/AgwpeConnectNotice.h"
#include "driver/AgwpeMonitorText.h"
#include "driver/uDireWolfAGWPE.h"

#include <charconv>

namespace {

// Connected data goes out in frames other stations can take as they are.
constexpr size_t kAGWMaxInfo = 256;

bool ParseSmallNumber(const std::string& s, int& v) {
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Target and digipeater list of "CALL VIA DIGI1,DIGI2" (any letter case).
void SplitVia(const std::string& arg, std::string& target, std::string& via) {
  const size_t at = UpperAscii(arg).find(" VIA ");
  if (at == std::string::npos) {
    target = UpperAscii(TrimAGW(arg));
    via.clear();
    return;
  }
  target = UpperAscii(TrimAGW(arg.substr(0, at)));
  via = TrimAGW(arg.substr(at + 5));
}

std::string TwoDigits(int v) {
  std::string s = AgwDecimal(v);
  return s.size() < 2 ? "0" + s : s;
}

}  // namespace

void TTNC3HostmodeAGWPE::WriteAGWFrame(char kind, int port, const std::string& from, const std::string& to,
                                       const std::string& data, uint8_t pid) {
  if (StopRequested() && !FLeavingHostmode.load()) return;
  auto t = GetTransport();
  if (!t || !t->IsOpen()) return;
  // A lost link shows in the worker's next read.
  WriteBytes(EncodeAGWFrame(kind, port, from, to, data, pid));
}

void TTNC3HostmodeAGWPE::SendLogin() { WriteAGWFrame('P', 0, "", "", BuildLoginData(LoginUser, LoginPass), 0); }
void TTNC3HostmodeAGWPE::RequestVersion() { WriteAGWFrame('R', 0, "", "", "", 0); }
void TTNC3HostmodeAGWPE::RequestPorts() { WriteAGWFrame('G', 0, "", "", "", 0); }
void TTNC3HostmodeAGWPE::RequestPortCaps(int port) { WriteAGWFrame('g', port, "", "", "", 0); }

void TTNC3HostmodeAGWPE::RequestHeard(int port) {
  HeardPending = true;
  HeardRemaining = 20;
  HeardRequestTime = Clock().NowMs();
  WriteAGWFrame('H', port, "", "", "", 0);
}

void TTNC3HostmodeAGWPE::SendNextBlock() {
  auto t = GetTransport();
  if (StopRequested() || !Active() || !InHostmode() || !t || !t->IsOpen()) return;
  TTxBlock block;
  if (!TakeTxBlock(block)) return;
  struct TDone {
    TTNC3HostmodeAGWPE& D;
    ~TDone() { D.FinishTxBlock(); }
  } done{*this};
  if (block.Channel < 0 || block.Channel >= kChannelTableSize) return;
  if (block.Kind == 0)
    SendInformation(block);
  else
    SendCommandBlock(block);
}

void TTNC3HostmodeAGWPE::SendInformation(const TTxBlock& block) {
  const int ch = block.Channel;
  if (ch == 0) {
    // A text longer than one frame arrives in pieces: all of them go to
    // the destination given before the text.
    const bool further = block.Continues && !UnprotoTextTo.empty();
    if ((UnprotoPending || further) && !MyCall.empty() && (further || !UnprotoTo.empty())) {
      if (!further) {
        UnprotoTextTo = UnprotoTo;
        UnprotoTextVia = UnprotoVia;
      }
      for (size_t at = 0; at < block.Data.size(); at += kAGWMaxInfo) {
        const std::string text = block.Data.substr(at, kAGWMaxInfo);
        if (!UnprotoTextVia.empty())
          WriteAGWFrame('V', ChannelPort[0], MyCall, UnprotoTextTo, BuildViaPath(UnprotoTextVia) + text, kAGWPidText);
        else
          WriteAGWFrame('M', ChannelPort[0], MyCall, UnprotoTextTo, text, kAGWPidText);
      }
      UnprotoPending = false;
      UnprotoTo.clear();
      UnprotoVia.clear();
    } else {
      UnprotoTextTo.clear();
      DoDebug("X_DATA auf Kanal 0 ohne vorheriges C \xE2\x80\x93 ignoriert");
    }
    return;
  }
  TAGWChannel& slot = Channels[ch];
  if (!slot.InUse) {
    // The connection ended before its data went out: this block and what
    // waits behind it are named, not dropped unseen.
    DoDebug("Daten auf unbenutztem Kanal " + AgwDecimal(ch) + " verworfen");
    DropForLostLink(ch, &block, true);
    return;
  }
  for (size_t at = 0; at < block.Data.size(); at += kAGWMaxInfo)
    WriteAGWFrame('D', slot.Port, slot.LocalCall, slot.RemoteCall, block.Data.substr(at, kAGWMaxInfo), kAGWPidText);
  AskConnectionOutstanding(ch, Clock().NowMs());
  if (MonitorOn.load()) {
    const std::string text = CleanTxEcho(block.Data);
    if (!text.empty()) {
      const TLocalTime lt = Clock().LocalNow();
      const std::string stamp = TwoDigits(lt.Hour) + ":" + TwoDigits(lt.Minute) + ":" + TwoDigits(lt.Second);
      QueueEvent(etMonitor, ch,
                 "1:Fm " + slot.LocalCall + " To " + slot.RemoteCall + " <I TX pid=F0 Len=" +
                     AgwDecimal(static_cast<long long>(block.Data.size())) + " >[" + stamp + "] \xC2\xBB " + text);
    }
  }
}

void TTNC3HostmodeAGWPE::SendCommandBlock(const TTxBlock& block) {
  std::string text = block.Data;
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
  if (text.empty()) return;
  const int ch = block.Channel;
  const size_t blank = text.find(' ');
  const std::string word = UpperAscii(TrimAGW(blank == std::string::npos ? text : text.substr(0, blank)));
  const std::string arg = blank == std::string::npos ? std::string() : TrimAGW(text.substr(blank + 1));

  if (word == "I") {
    if (!arg.empty()) RegisterCall(arg);
  } else if (word == "M") {
    if (!MonitorOn.load()) {
      WriteAGWFrame('m', 0, "", "", "", kAGWPidText);
      MonitorOn.store(true);
    }
  } else if (word == "Y") {
  } else if (word == "K") {
    WriteAGWFrame('k', 0, "", "", "", kAGWPidText);
    RawOn.store(!RawOn.load());
  } else if (word == "@P") {
    int port = -1;
    if (ParseSmallNumber(arg, port) && port >= 0 && port <= kAGWMaxPort) ChannelPort[ch] = port;
  } else if (word == "@R") {
    RequestVersion();
  } else if (word == "@G") {
    RequestPorts();
  } else if (word == "@H") {
    int port = 0;
    if (!ParseSmallNumber(arg, port)) port = 0;
    RequestHeard(port);
  } else if (word == "L") {
    ReplyLinkStatus(ch);
  } else if (word == "@B") {
    WriteAGWFrame('y', ChannelPort[ch], "", "", "", 0);
  } else if (word == "G") {
  } else if (word == "C" && ch == 0) {
    if (!arg.empty()) {
      SplitVia(arg, UnprotoTo, UnprotoVia);
      UnprotoPending = true;
    }
  } else if (word == "C") {
    ConnectChannel(ch, arg);
  } else if (word == "D" && ch >= 1) {
    DisconnectChannel(ch);
  }
}

void TTNC3HostmodeAGWPE::RegisterCall(const std::string& typed) {
  // The server registers any text (direwolf answers "N0AAA-" or "K1AB-16"
  // with success) and then never matches a frame to it: such a call is
  // refused here, as a WA8DED TNC refuses it, and the call before stays.
  if (!IsAx25Address(typed)) {
    QueueEvent(etStatus, 0,
               "*** Registrierung fehlgeschlagen: " + typed +
                   " ist keine AX.25-Adresse (Rufzeichen mit SSID, z. B. DL1ABC-2) ***");
    return;
  }
  // One station, one name: "-0" is no SSID.
  const std::string call = CallKey(typed);
  if (Registered.load() && !MyCall.empty() && !SameCallIgnoringCase(MyCall, call)) {
    WriteAGWFrame('x', 0, MyCall, "", "", kAGWPidText);
    Clock().SleepMs(50);
    Registered.store(false);
  }
  MyCall = call;
  WriteAGWFrame('X', 0, MyCall, "", "", kAGWPidText);
}

void TTNC3HostmodeAGWPE::ConnectChannel(int ch, const std::string& arg) {
  if (arg.empty()) return;
  if (MyCall.empty()) {
    // What a WA8DED TNC without its own call answers: the owner names it.
    QueueEvent(etStatus, ch, "NO SOURCE CALLSIGN");
    return;
  }
  std::string target, via;
  SplitVia(arg, target, via);
  if (SameCallIgnoringCase(target, MyCall)) return;
  TAGWChannel& slot = Channels[ch];
  if (slot.InUse) {
    // Taking the slot over would orphan the live connection on the server.
    DoDebug("Kanal " + AgwDecimal(ch) + " ist belegt (" + slot.RemoteCall + ") \xE2\x80\x93 Connect zu " + target +
            " abgelehnt");
    return;
  }
  ConnectStart[ch] = Clock().NowMs();
  LastConnectReport[ch] = 0;
  DisconnectStart[ch] = 0;
  slot.InUse = true;
  slot.Linked = false;
  slot.Port = ChannelPort[ch];
  slot.State = 1;
  slot.LocalCall = MyCall;
  slot.RemoteCall = target;
  if (!via.empty()) {
    WriteAGWFrame('v', slot.Port, MyCall, target, BuildViaPath(via), kAGWPidText);
    QueueEvent(etStatus, ch, "*** Verbindungsaufbau mit " + target + " VIA " + via + " l\xC3\xA4uft... ***");
  } else {
    WriteAGWFrame('C', slot.Port, MyCall, target, "", kAGWPidText);
    QueueEvent(etStatus, ch, "*** Verbindungsaufbau mit " + target + " l\xC3\xA4uft... ***");
  }
}

void TTNC3HostmodeAGWPE::DisconnectChannel(int ch) {
  TAGWChannel& slot = Channels[ch];
  if (!slot.InUse) return;
  WriteAGWFrame('d', slot.Port, slot.LocalCall, slot.RemoteCall, "", kAGWPidText);
  const bool attempt = slot.State == 1;
  slot.State = 3;
  DisconnectStart[ch] = Clock().NowMs();
  QueueEvent(etStatus, ch, "*** Verbindung mit " + slot.RemoteCall + " wird beendet... ***");
  // No link stood, so none ends when the slot is freed: the attempt ends
  // here, and the owner learns it as for any other attempt.
  if (attempt) QueueEvent(etStatus, ch, AgwpeConnectFailedNotice(slot.RemoteCall, TAgwpeConnectEnd::Cancelled));
}

void TTNC3HostmodeAGWPE::DisconnectAllChannels() {
  auto t = GetTransport();
  if (!t || !t->IsOpen()) return;
  for (int ch = 1; ch < kChannelTableSize; ++ch) {
    TAGWChannel& slot = Channels[ch];
    if (!slot.InUse || slot.State == 3) continue;
    WriteAGWFrame('d', slot.Port, slot.LocalCall, slot.RemoteCall, "", kAGWPidText);
    slot.State = 3;
  }
  Clock().SleepMs(200);
  ResetChannels();
}

void TTNC3HostmodeAGWPE::ResetChannels() {
  for (int ch = 0; ch < kChannelTableSize; ++ch) {
    Channels[ch] = TAGWChannel{};
    ChannelPort[ch] = 0;
  }
}

void TTNC3HostmodeAGWPE::ReplyLinkStatus(int ch) {
  const TAGWChannel& slot = Channels[ch];
  const int state = slot.InUse && (slot.State == 1 || slot.State == 3 || slot.State == 4) ? slot.State : 0;
  QueueEvent(etStatus, ch, "0 0 0 0 0 " + AgwDecimal(state));
}

int TTNC3HostmodeAGWPE::FindConnection(const std::string& a, const std::string& b, int port) const {
  for (int ch = 1; ch < kChannelTableSize; ++ch) {
    const TAGWChannel& s = Channels[ch];
    if (!s.InUse || s.Port != port) continue;
    if ((SameCallIgnoringCase(s.LocalCall, a) && SameCallIgnoringCase(s.RemoteCall, b)) ||
        (SameCallIgnoringCase(s.LocalCall, b) && SameCallIgnoringCase(s.RemoteCall, a)))
      return ch;
  }
  return -1;
}

int TTNC3HostmodeAGWPE::FindFreeChannel() const {
  for (int ch = 1; ch < kChannelTableSize; ++ch)
    if (!Channels[ch].InUse) return ch;
  return -1;
}

void TTNC3HostmodeAGWPE::AskConnectionOutstanding(int ch, uint64_t now) {
  const TAGWChannel& slot = Channels[ch];
  if (!slot.InUse) return;
  LastConnectionQuery[ch] = now;
  WriteAGWFrame('Y', slot.Port, slot.LocalCall, slot.RemoteCall, "", 0);
}

int32_t TTNC3HostmodeAGWPE::FramesNotSent(int channel) const {
  int32_t n = TTNC3HostmodeBase::FramesNotSent(channel);
  if (channel > 0 && channel < kChannelTableSize) n += ConnectionOutstanding[channel].load();
  return n;
}

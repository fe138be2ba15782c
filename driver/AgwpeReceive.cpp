// The AGWPE driver's receiving side: every frame of the server becomes the
// event a WA8DED TNC would have caused. Runs in the worker thread.
#include "driver/AgwpeConnectNotice.h"
#include "driver/AgwpeMonitorText.h"
#include "driver/uDireWolfAGWPE.h"

#include <algorithm>
#include <charconv>

namespace {

// Builds a little-endian 32-bit value from the first four bytes, shifting the highest byte in
// first; callers must pass at least four bytes.
int32_t Le32(const std::string& d) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(d[static_cast<size_t>(i)]);
  return static_cast<int32_t>(v);
}

int Le16(const std::string& d, size_t at) {
  return static_cast<uint8_t>(d[at]) | static_cast<uint8_t>(d[at + 1]) << 8;
}

std::string Upper(const std::string& s) { return UpperAscii(s); }

}  // namespace

void TTNC3HostmodeAGWPE::OnAGWFrame(const TAGWHeader& header, const std::string& data) {
  HandleAGWFrame(header, data);
  LastFrameTick.store(Clock().NowMs());
}

// Linked is read before the slot is cleared: only a slot that reached an established link gets
// etDisconnect, the others just get the cleared status.
void TTNC3HostmodeAGWPE::FreeSlot(int ch, bool withEvents) {
  const bool linked = Channels[ch].Linked;
  Channels[ch].InUse = false;
  Channels[ch].Linked = false;
  Channels[ch].State = 0;
  Channels[ch].LocalCall.clear();
  Channels[ch].RemoteCall.clear();
  ConnectStart[ch] = 0;
  DisconnectStart[ch] = 0;
  LastConnectReport[ch] = 0;
  ConnectionOutstanding[ch].store(0);
  LastConnectionQuery[ch] = 0;
  // What waited for the connection is named, never sent on a later one.
  NoteLinkEnd(ch);
  if (withEvents) {
    SetChannelStatus(ch, TChannelStatus{});
    if (linked) QueueEvent(etDisconnect, ch, std::string());
  }
}

void TTNC3HostmodeAGWPE::FreeAllSlotsWithEvents() {
  for (int ch = 1; ch < kChannelTableSize; ++ch) {
    // A slot still in State 1, the connect attempt, is told as a failed connect with link lost
    // before it is freed.
    if (!Channels[ch].InUse) continue;
    if (Channels[ch].State == 1)
      QueueEvent(etStatus, ch, AgwpeConnectFailedNotice(Channels[ch].RemoteCall, TAgwpeConnectEnd::LinkLost));
    FreeSlot(ch, true);
  }
}

void TTNC3HostmodeAGWPE::DropForLostConnections() {
  // Named before the channels are freed: the lines belong to the
  // connection that ends.
  for (int ch = 1; ch < kChannelTableSize; ++ch) DropForLostLink(ch);
}

void TTNC3HostmodeAGWPE::HandleAGWFrame(const TAGWHeader& h, const std::string& data) {
  const std::string from = ExtractCall(h.CallFrom);
  const std::string to = ExtractCall(h.CallTo);
  const int port = h.Port;
  // Monitor lines go to channel port + 1, so port 0 reports on channel 1.
  const int monitorChannel = port + 1;
  switch (static_cast<char>(h.DataKind)) {
    case 'C': {
      // For a connection already in State 4, already keeps etConnect and the status from being
      // queued twice. Otherwise a free channel takes it with CallTo as the local and CallFrom as
      // the remote call; with none free the frame is dropped.
      int ch = FindConnection(from, to, port);
      bool already = ch > 0 && Channels[ch].State == 4;
      if (ch < 0) {
        ch = FindFreeChannel();
        if (ch < 0) return;  // the server's connection stays without a channel
        Channels[ch].InUse = true;
        Channels[ch].Port = port;
        Channels[ch].LocalCall = to;
        Channels[ch].RemoteCall = from;
        already = false;
      }
      TAGWChannel& slot = Channels[ch];
      slot.State = 4;
      slot.Linked = true;
      ConnectStart[ch] = 0;
      DisconnectStart[ch] = 0;
      if (!already) {
        NoteLinkUp(ch, slot.RemoteCall);
        SetChannelStatus(ch, TChannelStatus{true, slot.RemoteCall, 4});
        QueueEvent(etConnect, ch, slot.RemoteCall);
      }
      return;
    }
    case 'd': {
      const int ch = FindConnection(from, to, port);
      if (ch < 0) return;
      // During the attempt the server's disconnect is its failure: direwolf
      // says "*** DISCONNECTED RETRYOUT With CALL" when the station never
      // answered, "*** DISCONNECTED From Station CALL" when it refused.
      if (Channels[ch].State == 1) {
        const bool retryOut = Upper(data).find("RETRYOUT") != std::string::npos;
        QueueEvent(etStatus, ch,
                   AgwpeConnectFailedNotice(Channels[ch].RemoteCall,
                                            retryOut ? TAgwpeConnectEnd::NoAnswer : TAgwpeConnectEnd::Refused));
      }
      FreeSlot(ch, true);
      return;
    }
    case 'D': {
      const int ch = FindConnection(from, to, port);
      // Data for a connection without a slot is only logged, never queued.
      if (ch < 0) {
        DoDebug("Daten von unbekannter Verbindung " + from + "->" + to);
        return;
      }
      QueueEvent(etData, ch, data);
      return;
    }
    case 'I':
    case 'S':
    case 'U':
    case 'T': {
      // A UA in the 'S' monitor text answers the disconnect of a channel in State 3, which is
      // freed at once instead of by the disconnect timer; the text is still shown.
      if (h.DataKind == 'S' && data.find("<UA ") != std::string::npos) {
        const int ch = FindConnection(from, to, port);
        if (ch > 0 && Channels[ch].State == 3) FreeSlot(ch, true);
      }
      const std::string line = AgwpeMonitorLine(static_cast<char>(h.DataKind), data);
      if (!line.empty()) QueueEvent(etMonitor, monitorChannel, line);
      return;
    }
    case 'K': {
      // A leading NUL is stripped when more bytes follow; a lone NUL stays and decodes to an empty
      // text.
      const std::string raw = data.size() > 1 && data[0] == '\0' ? data.substr(1) : data;
      QueueEvent(etMonitor, monitorChannel, FormatAX25Header(raw));
      return;
    }
    case 'X':
      // A first data byte of 1 means the call was registered; anything else, empty data included,
      // counts as failed.
      if (!data.empty() && data[0] == 1) {
        Registered.store(true);
        QueueEvent(etStatus, 0, "*** Rufzeichen " + from + " registriert ***");
      } else {
        Registered.store(false);
        QueueEvent(etStatus, 0, "*** Registrierung fehlgeschlagen: " + from + " ***");
      }
      return;
    case 'R': HandleVersionFrame(data); return;
    case 'G': HandlePortsFrame(data); return;
    case 'g': HandlePortCapsFrame(h, data); return;
    case 'H': HandleHeardFrame(h, data); return;
    case 'y':
      if (data.size() >= 4) {
        // The total of frames waiting at the server; only a non-zero count is reported, on the
        // channel numbered like the port.
        OutstandingFrames.store(Le32(data));
        if (OutstandingFrames.load() != 0) QueueEvent(etStatus, port, "Outstanding: " + AgwDecimal(OutstandingFrames.load()));
      }
      return;
    case 'Y':
      if (data.size() >= 4) {
        const int ch = FindConnection(from, to, port);
        if (ch > 0) {
          // Answers to the driver's own pacing queries are not news.
          const bool asked = LastConnectionQuery[ch] != 0;
          // Stored whether asked or not, so RunChannelTimers keeps asking each second while the
          // count stays above zero.
          ConnectionOutstanding[ch].store(static_cast<int32_t>(Le32(data)));
          if (!asked) QueueEvent(etStatus, ch, "Outstanding: " + AgwDecimal(Le32(data)));
        }
      }
      return;
    case 'P': LoginOK.store(true); return;
    default:
      // Any other kind with data is shown raw on the port's own number, not port + 1.
      if (!data.empty()) QueueEvent(etMonitor, port, data);
      return;
  }
}

void TTNC3HostmodeAGWPE::HandleVersionFrame(const std::string& data) {
  // Needs at least 8 bytes: major from bytes 0-1, minor from bytes 4-5, both little-endian.
  if (data.size() < 8) return;
  VersionMajor.store(Le16(data, 0));
  VersionMinor.store(Le16(data, 4));
  VersionKnown.store(true);
  QueueEvent(etStatus, 0, "*** AGWPE Version " + GetVersionText() + " ***");
}

void TTNC3HostmodeAGWPE::HandlePortsFrame(const std::string& data) {
  std::vector<std::string> items;
  size_t pos = 0;
  // Splits at every ';' and keeps empty items; e.g. "2;P1;P2;" gives "2", "P1", "P2" and "", so
  // count is 2 and the trailing empty name is skipped.
  for (;;) {
    const size_t semi = data.find(';', pos);
    items.push_back(data.substr(pos, semi == std::string::npos ? std::string::npos : semi - pos));
    if (semi == std::string::npos) break;
    pos = semi + 1;
  }
  int count = 0;
  const std::string first = TrimAGW(items[0]);
  auto r = std::from_chars(first.data(), first.data() + first.size(), count);
  // A first item that is not wholly a decimal number counts as zero ports; the names are still
  // stored, but no port is asked for its capabilities.
  if (r.ec != std::errc() || r.ptr != first.data() + first.size()) count = 0;
  PortCount.store(count);
  for (size_t i = 1; i < items.size(); ++i) {
    const std::string name = TrimAGW(items[i]);
    if (name.empty()) continue;
    if (i - 1 > static_cast<size_t>(kAGWMaxPort)) break;
    {
      std::lock_guard<std::mutex> lock(PortsLock);
      Ports[i - 1].Name = name;
      Ports[i - 1].Valid = true;
    }
    // The list may name more ports than the server has (direwolf names
    // every channel it could have, "PortN INVALID CHANNEL"): only the
    // counted ones are asked.
    if (i - 1 >= static_cast<size_t>(std::max(count, 0))) continue;
    RequestPortCaps(static_cast<int>(i - 1));
    Clock().SleepMs(30);
  }
  QueueEvent(etStatus, 0, "*** AGWPE: " + AgwDecimal(count) + " Port(s) erkannt ***");
}

void TTNC3HostmodeAGWPE::HandlePortCapsFrame(const TAGWHeader& h, const std::string& data) {
  // Ignores a port outside the table or data shorter than 12 bytes: eight single-byte fields plus
  // the 32-bit received count at bytes 8-11.
  if (h.Port > kAGWMaxPort || data.size() < 12) return;
  std::string name;
  int baud = 0, maxFrame = 0, conns = 0;
  {
    std::lock_guard<std::mutex> lock(PortsLock);
    TAGWPortInfo& p = Ports[h.Port];
    const auto b = [&](size_t i) { return static_cast<uint8_t>(data[i]); };
    p.BaudRate = b(0);
    p.TrafficLevel = b(1);
    p.TxDelay = b(2);
    p.TxTail = b(3);
    p.Persist = b(4);
    p.SlotTime = b(5);
    p.MaxFrame = b(6);
    p.Connections = b(7);
    p.BytesReceived = static_cast<uint32_t>(Le32(data.substr(8, 4)));
    p.Valid = true;
    name = p.Name;
    baud = p.BaudRate;
    maxFrame = p.MaxFrame;
    conns = p.Connections;
  }
  QueueEvent(etStatus, h.Port,
             "*** Port " + AgwDecimal(h.Port + 1) + ": " + name + " Baud=" + AgwDecimal(baud) +
                 ", MaxFrame=" + AgwDecimal(maxFrame) + ", Conns=" + AgwDecimal(conns) + " ***");
}

void TTNC3HostmodeAGWPE::HandleHeardFrame(const TAGWHeader& h, const std::string& data) {
  // Only while a heard request is pending; each frame counts HeardRemaining down and the last one
  // ends the wait, while a count already at zero ends it at the first frame.
  if (!HeardPending) return;
  if (HeardRemaining > 0) --HeardRemaining;
  // Text up to the first NUL: the first word is the call and last is what follows the second word;
  // e.g. "A B C D" shows call A with last "C D".
  const std::string text = TrimAGW(data.substr(0, data.find('\0')));
  const size_t blank = text.find(' ');
  const std::string call = TrimAGW(text.substr(0, blank));
  const std::string rest = blank == std::string::npos ? std::string() : TrimAGW(text.substr(blank + 1));
  const size_t restBlank = rest.find(' ');
  const std::string last = restBlank == std::string::npos ? rest : TrimAGW(rest.substr(restBlank + 1));
  if (!text.empty() && !call.empty()) QueueEvent(etMonitor, h.Port, "[Heard] " + call + " (last: " + last + ")");
  if (HeardRemaining == 0) HeardPending = false;
}

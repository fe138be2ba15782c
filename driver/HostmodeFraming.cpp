// WA8DED framing of TTNC3HostmodeBase: writing blocks and direct commands,
// turning received frames into events, link messages, polling.
#include "driver/LinkStatusText.h"
#include "driver/uHostmodeTypes.h"

int TTNC3HostmodeBase::WriteBytes(const std::string& bytes) {
  auto t = GetTransport();
  if (!t) return -1;
  std::lock_guard<std::mutex> lock(WriteLock);
  return t->Write(bytes.data(), static_cast<int>(bytes.size()));
}

int TTNC3HostmodeBase::WriteFrame(int channel, uint8_t kind, const std::string& data) {
  const size_t len = data.size() < kMaxFrameData ? data.size() : kMaxFrameData;
  std::string frame;
  frame.reserve(len + 3);
  frame.push_back(static_cast<char>(channel & 0xFF));
  frame.push_back(static_cast<char>(kind));
  frame.push_back(static_cast<char>(len - 1));
  frame.append(data, 0, len);
  return WriteBytes(frame);
}

bool TTNC3HostmodeBase::DirectWriteAllowed() const {
  if (FStopRequested.load() && !FLeavingHostmode.load()) return false;
  if (!FActive.load()) return false;
  auto t = GetTransport();
  return t && t->IsOpen();
}

void TTNC3HostmodeBase::SendNextBlock() {
  auto t = GetTransport();
  if (FStopRequested.load() || !FActive.load() || !FInHostmode.load() || !t || !t->IsOpen()) return;
  TTxBlock block;
  if (!TakeTxBlock(block)) return;
  if (block.Data.empty()) {
    FinishTxBlock();
    return;
  }
  const size_t len = block.Data.size() < kMaxFrameData ? block.Data.size() : kMaxFrameData;
  const int written = WriteFrame(block.Channel, block.Kind, block.Data);
  FinishTxBlock();
  if (written != static_cast<int>(len + 3)) {
    DoDebug("Schreibfehler, Resync wird ausgelöst");
    FInHostmode.store(false);
    RequestResync();
  }
  Clock().SleepMs(10);
}

void TTNC3HostmodeBase::SendCommandDirect(int channel, const std::string& cmd) {
  if (!DirectWriteAllowed()) return;
  std::string c = cmd;
  if (c.empty() || c.back() != '\r') c.push_back('\r');
  WriteFrame(channel, 1, c);
}

void TTNC3HostmodeBase::SendInfoDirect(int channel, const std::string& data) {
  if (!DirectWriteAllowed() || data.empty()) return;
  WriteFrame(channel, 0, data);
}

void TTNC3HostmodeBase::ParseByte(uint8_t b) { ParseReceived(&b, 1); }

void TTNC3HostmodeBase::ParseReceived(const uint8_t* p, size_t n) { Rx.Feed(p, n, *this); }

void TTNC3HostmodeBase::OnFrame(uint8_t channel, uint8_t code, const uint8_t* data, size_t len) {
  DispatchFrame(channel, code, std::string(reinterpret_cast<const char*>(data), len));
}

void TTNC3HostmodeBase::DispatchFrame(uint8_t channel, uint8_t code, std::string data) {
  // Channels above 10 have no per-channel state; their events still go out.
  const bool tabled = channel < kChannelTableSize;
  switch (code) {
    case 1:
      QueueEvent(etStatus, channel, std::move(data));
      break;
    case 2:
      QueueEvent(etStatus, channel, "FEHLER: " + data);
      break;
    case 3:
      QueueEvent(etStatus, channel, data);
      ParseLinkStatus(channel, data);
      break;
    case 4:
      QueueEvent(etMonitor, channel, std::move(data));
      break;
    case 5:
      if (tabled) MonitorHeader[channel] = std::move(data);
      break;
    case 6:
      if (tabled) {
        std::string line = std::move(MonitorHeader[channel]);
        MonitorHeader[channel].clear();
        line += data;
        QueueEvent(etMonitor, channel, std::move(line));
      } else {
        QueueEvent(etMonitor, channel, std::move(data));
      }
      break;
    case 7:
      QueueEvent(etData, channel, std::move(data));
      break;
    default:
      break;
  }
  LastFrameTick.store(Clock().NowMs());
}

void TTNC3HostmodeBase::ParseLinkStatus(int channel, const std::string& text) {
  UpdateChannelStatus(channel, ParseLinkStatusText(text));
}

void TTNC3HostmodeBase::Poll() {
  if (FStopRequested.load() || !FInHostmode.load() || FResyncing.load() || FPollingPaused.load()) return;
  if (PollCursor < 0 || PollCursor >= kChannelTableSize) PollCursor = 0;
  for (int k = 0; k < kChannelTableSize; ++k) {
    const int ch = (PollCursor + k) % kChannelTableSize;
    if (!PollFlags[ch].load()) continue;
    SendCommand(ch, "G");
    PollCursor = ch + 1 == kChannelTableSize ? 0 : ch + 1;
    return;
  }
}

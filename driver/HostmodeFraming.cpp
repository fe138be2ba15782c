// WA8DED framing of TTNC3HostmodeBase: writing blocks and direct commands,
// the lock-step between frames and their answers, turning received frames
// into events, link messages, polling.
#include "common/CallSign.h"
#include "common/TextTrim.h"
#include "driver/LinkStatusText.h"
#include "driver/uHostmodeTypes.h"

#include <algorithm>
#include <charconv>

namespace {

// "G" on this channel lists the channels with something waiting.
constexpr int kChannelListChannel = 255;

std::string Decimal(int v) {
  char buf[16];
  auto r = std::to_chars(buf, buf + sizeof(buf), v);
  return std::string(buf, r.ptr);
}

bool Printable(uint8_t b) { return (b >= 0x20 && b < 0x7F) || b == '\r' || b == '\n'; }

// "C" with a call: "C" alone asks for the channel's state.
bool IsConnectAttempt(const TTxBlock& block) { return block.Kind == 1 && IsConnectRequest(block.Data); }

// Marks a queued state query as the link state query ("L") that follows
// the "C" answer on that channel.
constexpr int kLinkStateQuery = 0x100;

// The TNC's link state is the last of the six numbers of "L" on a channel
// (4 and above: information transfer), the first the link texts it holds
// for the host; -1 when the answer is not that.
int LinkStateOf(const std::string& text, int* texts = nullptr) {
  int numbers = 0, last = -1, firstValue = -1;
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    while (p < end && *p == ' ') ++p;
    if (p == end) break;
    int v = 0;
    const auto r = std::from_chars(p, end, v);
    if (r.ec != std::errc() || (r.ptr != end && *r.ptr != ' ')) return -1;
    if (++numbers == 1) firstValue = v;
    last = v;
    p = r.ptr;
  }
  if (texts) *texts = numbers == 6 ? firstValue : -1;
  return numbers == 6 ? last : -1;
}

}  // namespace

int TTNC3HostmodeBase::WriteBytes(const std::string& bytes) {
  auto t = GetTransport();
  if (!t) return -1;
  std::lock_guard<std::mutex> lock(WriteLock);
  const int n = t->Write(bytes.data(), static_cast<int>(bytes.size()));
  if (n < 0) LineFailed.store(true);
  return n;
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

// ---- the lock-step ----

bool TTNC3HostmodeBase::LockStepActive() const {
  return FInHostmode.load() && !FResyncing.load() && std::this_thread::get_id() == WorkerId.load();
}

void TTNC3HostmodeBase::Owe(TOwedKind kind, int channel) {
  Owed.Kind = kind;
  Owed.Channel = channel & 0xFF;
  Owed.SentAt = Clock().NowMs();
  Owed.Timeouts = 0;
  Flush.FrameSent(Owed.SentAt);
}

void TTNC3HostmodeBase::ClearOwed() {
  const bool owed = Owed.Kind != okNone;
  if (Owed.Kind == okBlock) FinishTxBlock();
  Owed = TOwed{};
  Flush.FrameDone();
  // A close waits for the last answer, whatever frame it belongs to.
  if (owed && Flush.Closing()) TxChanged.notify_all();
}

void TTNC3HostmodeBase::BoundaryLost(uint8_t channel, uint8_t code, const char* why) {
  // Host-mode answers start with a channel (0..50, 255) and a code (0..7);
  // text there is a TNC talking in terminal mode (restarted, or it fell
  // back), which must get the switch-on before anything else. The echo of
  // a frame starts with dots, so the code byte after it may be what tells.
  const bool text = (channel > 50 && channel != 255 && Printable(channel)) || (code > 7 && Printable(code));
  if ((channel > 50 && channel != 255) || code > 7) ForeignBytesSeen = true;
  if (FramingLost) {
    TerminalSuspected = TerminalSuspected || text;
    return;
  }
  FramingLost = true;
  TerminalSuspected = text;
  DoDebug("Hostmode-Verlust (" + std::string(why) + ": Kanal " + Decimal(channel) + ", erwartet " +
          (Owed.Kind == okNone ? std::string("nichts") : Decimal(Owed.Channel)) + ")");
}

void TTNC3HostmodeBase::OnFrameStart(uint8_t channel) {
  if (!LockStepActive() || FramingLost) return;
  if (Owed.Kind == okNone)
    BoundaryLost(channel, 0, "Antwort ohne Anfrage");
  else if (channel != Owed.Channel)
    BoundaryLost(channel, 0, "Antwort auf anderem Kanal");
}

void TTNC3HostmodeBase::OnFramingError(uint8_t channel, uint8_t code) {
  if (!LockStepActive()) return;
  BoundaryLost(channel, code, "ungültiger Rahmen");
}

void TTNC3HostmodeBase::SendNextBlock() {
  auto t = GetTransport();
  if (FStopRequested.load() || !FActive.load() || !FInHostmode.load() || !t || !t->IsOpen()) return;
  TTxBlock block;
  if (!TakeTxBlock(block)) return;
  // A connect of this run: the link messages that follow are its own.
  if (IsConnectAttempt(block)) EndOpenState(block.Channel);
  if (block.Data.empty()) {
    FinishTxBlock();
    return;
  }
  const size_t len = block.Data.size() < kMaxFrameData ? block.Data.size() : kMaxFrameData;
  const int written = WriteFrame(block.Channel, block.Kind, block.Data);
  const bool tabled = block.Channel >= 0 && block.Channel < kChannelTableSize;
  if (written != static_cast<int>(len + 3)) {
    // Cut while it was written: whether the TNC took it is in doubt, so
    // it is not sent again, and named. The operator's line is the unit:
    // what went of it before, and its pieces still queued, are named with
    // it, and nothing more of it goes. Nor does the rest of a file.
    if (block.Kind == 0) {
      TTxNotSent report;
      report.Channel = block.Channel;
      report.WriteCut = true;
      if (block.Typed)
        report.Typed.push_back((tabled && block.Continues ? TypedSent[block.Channel] : std::string()) + block.Data);
      else
        report.OtherBytes = block.Data.size();
      if (tabled) TypedSent[block.Channel].clear();
      std::lock_guard<std::mutex> lock(TxLock);
      TxQueue.TakeRestOf(block, report);
      if (block.File) FileCut.insert(block.Channel);
      // Its rest may still be on its way from the window: it follows.
      if (block.Typed && tabled && TypedOpen[block.Channel] &&
          (report.Typed.empty() || report.Typed.back().empty() || report.Typed.back().back() != '\r'))
        TypedCut[block.Channel] = true;
      RecordNotSent(std::move(report), true);
    }
    FinishTxBlock();
    DoDebug("Schreibfehler, Resync wird ausgelöst");
    FInHostmode.store(false);
    RequestResync();
    return;
  }
  if (tabled && block.Kind == 0) {
    if (!block.Typed || !block.Continues) TypedSent[block.Channel].clear();
    if (block.Typed) TypedSent[block.Channel] += block.Data;
  }
  // In flight until answered: Close waits for the answer too.
  Owe(okBlock, block.Channel);
  Owed.OwnCallQuery = block.Channel == 0 && block.Kind == 1 && TrimBlanksAndControls(block.Data) == "I";
  Owed.Query = block.Query;
  Owed.Connect = IsConnectAttempt(block);
}

void TTNC3HostmodeBase::SendPoll(int channel) {
  if (WriteFrame(channel, 1, "G") != 4) {
    DoDebug("Schreibfehler, Resync wird ausgelöst");
    FInHostmode.store(false);
    RequestResync();
    return;
  }
  Owe(channel == kChannelListChannel ? okChannelList : okPoll, channel);
}

void TTNC3HostmodeBase::SendCommandDirect(int channel, const std::string& cmd) {
  if (!DirectWriteAllowed() || cmd.empty()) return;
  WriteFrame(channel, 1, cmd);
}

void TTNC3HostmodeBase::SendInfoDirect(int channel, const std::string& data) {
  if (!DirectWriteAllowed() || data.empty()) return;
  WriteFrame(channel, 0, data);
}

bool TTNC3HostmodeBase::PollDue(uint64_t now) const {
  return FPollingEnabled.load() && !FPollingPaused.load() && now - LastPollTick.load() >= PollInterval.load();
}

void TTNC3HostmodeBase::SendNext(uint64_t now) {
  if (Owed.Kind != okNone || !FInHostmode.load() || FResyncing.load()) return;
  if (Flush.Closing()) {
    // A close: what is queued goes out, nothing new (no poll, no query),
    // so the worker stops with no answer owed.
    if (HasTxBlocks()) SendNextBlock();
    return;
  }
  if (OwnCallQueryDue) {
    OwnCallQueryDue = false;
    if (WriteFrame(0, 1, "I") == 4) Owe(okOwnCall, 0);
    return;
  }
  if (!StateQueries.empty()) {
    const int q = StateQueries.front();
    StateQueries.pop_front();
    const bool linkState = (q & kLinkStateQuery) != 0;
    const int ch = q & 0xFF;
    if (!linkState && ch < kChannelTableSize) {
      // Until its state is known, nothing of the channel is written: it
      // may hold another station by now.
      std::lock_guard<std::mutex> lock(TxLock);
      Links[ch].Settling = true;
    }
    if (WriteFrame(ch, 1, linkState ? "L" : "C") == 4) Owe(linkState ? okLinkStateQuery : okStateQuery, ch);
    return;
  }
  // Polls fetch what the TNC holds for the window: while the window has not
  // taken in what waits, the TNC keeps it (an answer in flight still lands).
  const bool polling = FPollingEnabled.load() && !FPollingPaused.load() && !EventBacklog();
  auto pollWaiting = [&]() -> bool {
    if (!polling) return false;
    if (RepollChannel >= 0) {
      const int ch = RepollChannel;
      RepollChannel = -1;
      if (PollFlags[ch].load()) {
        SendPoll(ch);
        return true;
      }
    }
    while (!DataWaiting.empty()) {
      const int ch = DataWaiting.front();
      DataWaiting.pop_front();
      if (PollFlags[ch].load()) {
        SendPoll(ch);
        return true;
      }
    }
    return false;
  };
  // Blocks and polls take turns, so neither a long upload nor a channel
  // full of data holds up the other.
  if (!LastWasBlock || !polling) {
    if (HasTxBlocks()) {
      SendNextBlock();
      LastWasBlock = Owed.Kind == okBlock;
      return;
    }
  }
  LastWasBlock = false;
  if (pollWaiting()) return;
  // The round of polls comes when it is due even while blocks wait: a
  // queue that never empties (one station's long answers) must not stop
  // what the other stations send from being read.
  if (HasTxBlocks() && !(polling && PollDue(now))) {
    SendNextBlock();
    LastWasBlock = Owed.Kind == okBlock;
    return;
  }
  if (!polling || !PollDue(now)) return;
  LastPollTick.store(now);
  if (ChannelListState >= 0)
    SendPoll(kChannelListChannel);
  else
    Poll();
}

void TTNC3HostmodeBase::HandleAnswer(uint8_t channel, uint8_t code, const std::string& data) {
  const TOwed owed = Owed;
  LossCount.store(0);
  switch (owed.Kind) {
    case okChannelList:
      ClearOwed();
      if (code == 1) {
        ChannelListState = 1;
        bool listed[kChannelTableSize] = {};
        for (unsigned char b : data) {
          const int ch = static_cast<int>(b) - 1;
          if (ch < 0 || ch >= kChannelTableSize) continue;
          listed[ch] = true;
          if (std::find(DataWaiting.begin(), DataWaiting.end(), ch) == DataWaiting.end()) DataWaiting.push_back(ch);
        }
        for (int ch = 0; ch < kChannelTableSize; ++ch) {
          if (listed[ch]) continue;
          EndOpenState(ch);
          // It holds nothing more: what it held is read.
          if (Replays[ch].Active) FinishReplay(ch);
        }
      } else if (code == 2 && ChannelListState == 0) {
        // This TNC has no channel list: the rotation takes over.
        ChannelListState = -1;
        DoDebug("Kanalliste nicht verfügbar, Kanäle werden reihum abgefragt");
      }
      return;
    case okStateQuery:
      ClearOwed();
      if (code == 1) {
        const std::string text = TrimBlanksAndControls(data);
        const bool named = text.find("NOT CONNECTED") == std::string::npos && !text.empty();
        if (channel < kChannelTableSize && (named || !QuietStateQueries)) {
          // "C" names the call during the link setup already: only the
          // link state says whether the link is up. It also tells how many
          // link texts the TNC still holds for the channel. The firmware
          // names a digipeated station with its path ("DL1ABC via
          // DB0XYZ"): the station is the call before it.
          StateCall[channel] = named ? StationOf(text) : std::string();
          StateQueries.push_front(channel | kLinkStateQuery);
          return;
        }
        ApplyStateAnswer(channel, TChannelStatus{});
      } else if (channel < kChannelTableSize) {
        // Not answered: nothing is known to have changed.
        std::lock_guard<std::mutex> lock(TxLock);
        Links[channel].Settling = false;
      }
      return;
    case okLinkStateQuery: {
      ClearOwed();
      if (channel >= kChannelTableSize) return;
      TChannelStatus st;
      st.RemoteCall = std::move(StateCall[channel]);
      StateCall[channel].clear();
      // A TNC that does not give the link state is taken at its "C".
      int texts = -1;
      const int state = code == 1 ? LinkStateOf(TrimBlanksAndControls(data), &texts) : -1;
      const bool named = !st.RemoteCall.empty();
      st.Connected = named && (state < 0 || state >= 4);
      st.LinkState = st.Connected ? (state < 0 ? 4 : state) : 0;
      const bool setup = named && state >= 1 && state < 4;
      if (!st.Connected) st.RemoteCall.clear();
      ApplyStateAnswer(channel, st, setup, texts);
      return;
    }
    case okOwnCall:
      ClearOwed();
      OwnCallAnswered(code, data);
      return;
    case okPoll:
      ClearOwed();
      // Something came: there may be more behind it. Only an answer on the
      // polled channel says so; a late one (a list begun before its poll
      // timed out) may carry any channel, 255 too.
      if (channel == owed.Channel && code != 0 && code != 2 && !(code == 1 && data.empty())) RepollChannel = channel;
      if (channel == owed.Channel && (code == 0 || (code == 1 && data.empty()))) {
        EndOpenState(channel);
        if (channel < kChannelTableSize && Replays[channel].Active) FinishReplay(channel);
      }
      break;
    default:
      break;
  }
  if (owed.OwnCallQuery && code == 1)
    QueueParameterEvent(etParameter, 0, kParamOwnCall, TrimBlanksAndControls(data));
  if (owed.Query && code == 1) {
    // The window's own question: its answer goes back as such, so one that
    // waited out a stall in the queue is still known for what it is.
    if (!owed.OwnCallQuery) QueueParameterEvent(etParameter, channel, kParamQueryAnswer, data);
    LastFrameTick.store(Clock().NowMs());
  } else {
    DispatchFrame(channel, code, data);
  }
  // The TNC refused our connect ("INVALID CALLSIGN", "STATION ALREADY
  // CONNECTED", ...): no link will come of it.
  if (owed.Connect && code == 2 && channel < kChannelTableSize) {
    bool setup = false;
    {
      std::lock_guard<std::mutex> lock(TxLock);
      setup = Links[channel].Phase == lpSetup;
    }
    if (setup) LinkEnded(channel);
  }
  // A block counts as done only once its answer is queued: whoever waits
  // for the queue to empty (a close showing the deinit answers) finds it.
  ClearOwed();
}

void TTNC3HostmodeBase::OwnCallAnswered(uint8_t code, const std::string& data) {
  const bool answered = code == 1;
  const std::string call = answered ? TrimBlanksAndControls(data) : std::string();
  std::string expected;
  {
    std::lock_guard<std::mutex> lock(StatusLock);
    expected = MyCall;
  }
  const bool restarted =
      RestartFound || (answered && !expected.empty() && CallKey(call) != CallKey(TrimBlanksAndControls(expected)));
  RestartFound = false;
  const bool lineBack = LineBack && !restarted;
  LineBack = false;
  if (answered) QueueParameterEvent(etParameter, 0, kParamOwnCall, call);
  if (lineBack) QueueParameterEvent(etParameter, 0, kParamLineBack, call);
  if (!restarted) return;
  DoDebug("TNC neu gestartet (Rufzeichen im TNC: " + (call.empty() ? std::string("keins") : call) + ")");
  QueueParameterEvent(etParameter, 0, kParamTncRestarted, call);
}

void TTNC3HostmodeBase::ParseByte(uint8_t b) { ParseReceived(&b, 1); }

void TTNC3HostmodeBase::ParseReceived(const uint8_t* p, size_t n) { Rx.Feed(p, n, *this); }

void TTNC3HostmodeBase::OnFrame(uint8_t channel, uint8_t code, const uint8_t* data, size_t len) {
  std::string text(reinterpret_cast<const char*>(data), len);
  if (!LockStepActive()) {
    DispatchFrame(channel, code, std::move(text));
    return;
  }
  if (FramingLost) return;  // the bytes are not what they seem
  HandleAnswer(channel, code, text);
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
      if (tabled && Replays[channel].Active && !Replays[channel].Own) {
        // Held from a station the window never had (it came and went
        // while the TNC was out of reach): no session of the window's
        // gets it.
        Replays[channel].Dropped += data.size();
        break;
      }
      QueueEvent(etData, channel, std::move(data));
      break;
    default:
      break;
  }
  LastFrameTick.store(Clock().NowMs());
}

void TTNC3HostmodeBase::ParseLinkStatus(int channel, const std::string& text) {
  // A frame reject or a changed PID leaves the link as it is; so does a
  // link reset (the same link goes on).
  if (!IsLinkChangeText(text) || IsLinkResetText(text)) return;
  const TChannelStatus st = ParseLinkStatusText(text);
  // A connect text that names no station is only the TNC's line.
  if (st.Connected && st.RemoteCall.empty()) return;
  if (channel < 1 || channel >= kChannelTableSize) return;
  if (Replays[channel].Active) {
    // Held since before the state answer: history it has overtaken.
    ReplayLinkText(channel, !st.Connected, st.Connected ? st.RemoteCall : LinkTextCall(text));
    return;
  }
  if (FreeAtOpen[channel]) {
    FreeAtOpen[channel] = false;
    if (!st.Connected && IsLinkEndText(text) && !CurrentStatus(channel).Connected) {
      // Its end is the end of the link that was up when the program
      // started, which the window still holds.
      QueueChannelStatusEvent(etChannelStatus, channel, st);
      QueueEvent(etDisconnect, channel, std::string());
      return;
    }
  }
  if (LinkFoundAtOpen[channel]) {
    LinkFoundAtOpen[channel] = false;
    if (st.Connected && SameStation(st.RemoteCall, CurrentStatus(channel).RemoteCall)) {
      SetStatusQuietly(channel, st);
      QueueEvent(etConnect, channel, st.RemoteCall);
      return;
    }
  }
  UpdateChannelStatus(channel, st);
}

void TTNC3HostmodeBase::EndOpenState(int channel) {
  // The TNC has given what it held for the channel at the open: a link
  // message from now on belongs to what happens now.
  if (channel < 0 || channel >= kChannelTableSize) return;
  FreeAtOpen[channel] = false;
  LinkFoundAtOpen[channel] = false;
}

void TTNC3HostmodeBase::Poll() {
  if (FStopRequested.load() || !FInHostmode.load() || FResyncing.load() || FPollingPaused.load()) return;
  if (PollCursor < 0 || PollCursor >= kChannelTableSize) PollCursor = 0;
  for (int k = 0; k < kChannelTableSize; ++k) {
    const int ch = (PollCursor + k) % kChannelTableSize;
    if (!PollFlags[ch].load()) continue;
    PollCursor = ch + 1 == kChannelTableSize ? 0 : ch + 1;
    SendPoll(ch);
    return;
  }
}

void TTNC3HostmodeBase::QueueStateQueries() {
  QuietStateQueries = false;
  StateQueries.clear();
  for (auto& c : StateCall) c.clear();
  for (auto& r : Replays) r = TReplay{};
  std::lock_guard<std::mutex> lock(TxLock);
  for (int ch = 1; ch < kChannelTableSize; ++ch) {
    Links[ch].Settling = false;
    if (PollFlags[ch].load()) StateQueries.push_back(ch);
  }
}

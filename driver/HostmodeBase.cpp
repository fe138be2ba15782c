// Lifecycle, queues and event delivery of TTNC3HostmodeBase.
#include "driver/ByteChunks.h"
#include "driver/LinkStatusText.h"
#include "driver/uHostmodeTypes.h"

#include <algorithm>
#include <chrono>
#include <exception>

TTNC3HostmodeBase::TTNC3HostmodeBase(std::string port, int baud, TDriverEnv env)
    : Port(std::move(port)),
      Baud(baud),
      ClockPtr(env.Clock ? env.Clock : SystemClock()),
      RealTime(dynamic_cast<TSystemClock*>(ClockPtr.get()) != nullptr),
      Poster(env.Poster),
      OwnerThread(std::this_thread::get_id()) {
  const uint64_t now = ClockPtr->NowMs();
  LastRxTick.store(now);
  LastFrameTick.store(now);
  PollFlags[0].store(false);
  for (int i = 1; i < kChannelTableSize; ++i) PollFlags[i].store(true);
}

TTNC3HostmodeBase::~TTNC3HostmodeBase() {
  FDestroying.store(true);
  StopWorker();  // normally done already by the concrete class
  Poster.Revoke();
  if (auto t = GetTransport()) t->Close();
  SetTransport(nullptr);
}

void TTNC3HostmodeBase::StopWorker() {
  FStopRequested.store(true);
  WakeWorker();
  if (auto t = GetTransport()) t->Interrupt();
  if (Worker.joinable() && Worker.get_id() != std::this_thread::get_id()) Worker.join();
  FThreadStarted.store(false);
}

std::shared_ptr<ITransport> TTNC3HostmodeBase::GetTransport() const {
  std::lock_guard<std::mutex> lock(TransportLock);
  return Transport;
}

void TTNC3HostmodeBase::SetTransport(std::shared_ptr<ITransport> t) {
  std::lock_guard<std::mutex> lock(TransportLock);
  Transport = std::move(t);
}

namespace {

// "device: reason" as the operator names the line or the server.
std::string WhereAndWhy(const ITransport& t, const std::string& why) {
  const std::string where = t.Endpoint();
  return (where.empty() ? std::string("(kein Port)") : where) + ": " + why;
}

}  // namespace

std::string TTNC3HostmodeBase::OpenFailure() const {
  std::lock_guard<std::mutex> lock(OpenFailureLock);
  return FOpenFailure;
}

void TTNC3HostmodeBase::SetOpenFailure(std::string why) {
  std::lock_guard<std::mutex> lock(OpenFailureLock);
  FOpenFailure = std::move(why);
}

bool TTNC3HostmodeBase::Open() {
  std::lock_guard<std::mutex> lifecycle(OpenCloseLock);
  SetOpenFailure({});
  if (FStopRequested.load() || FActive.load()) return false;
  FInHostmode.store(false);
  auto t = CreateTransport();
  if (!t) {
    DoDebug("Transport konnte nicht erzeugt werden");
    return false;
  }
  SetTransport(t);  // published first, so Close can interrupt a slow connect
  if (FStopRequested.load() || !t->Open()) {
    const std::string why = t->OpenError();
    if (!why.empty()) SetOpenFailure(WhereAndWhy(*t, why));
    DoDebug(why.empty() ? std::string("Transport konnte nicht geöffnet werden")
                        : "Transport konnte nicht geöffnet werden: " + OpenFailure());
    SetTransport(nullptr);
    return false;
  }
  ClearChannelStatuses();
  Rx.Reset();
  Owed = TOwed{};
  FramingLost = TerminalSuspected = LastWasBlock = false;
  LossByTimeout = ProbeFromSilence = KnownBoundary = TerminalSeen = PassHeard = false;
  OwnCallQueryDue = RestartFound = LineBack = false;
  ProbesSinceBoundary = SilentAttempts = 0;
  for (bool& f : LinkFoundAtOpen) f = false;
  for (bool& f : FreeAtOpen) f = false;
  for (auto& r : Replays) r = TReplay{};
  RepollChannel = -1;
  DataWaiting.clear();
  StateQueries.clear();
  ChannelListState = 0;
  if (!EnterHostmode() || FStopRequested.load()) {
    SetOpenFailure(WhereAndWhy(*t, "Hostmode konnte nicht aktiviert werden"));
    DoDebug("Hostmode konnte nicht aktiviert werden");
    t->Close();
    SetTransport(nullptr);
    return false;
  }
  // What the search met was left in the TNC before this open.
  ForeignBytesSeen = ForeignBytesTold = false;
  FActive.store(true);
  FInHostmode.store(true);
  const uint64_t now = Clock().NowMs();
  LastRxTick.store(now);
  LastFrameTick.store(now);
  LossCount.store(0);
  FResyncRequested.store(false);
  NextResyncTime.store(0);
  // Links outlive a restart of the program: those already up are the
  // starting state, not new connects.
  QueueStateQueries();
  QuietStateQueries = true;
  FThreadStarted.store(true);
  WorkerRunning.store(true);
  Worker = std::thread([this] { WorkerMain(); });
  return true;
}

void TTNC3HostmodeBase::WorkerMain() {
  WorkerId.store(std::this_thread::get_id());
  try {
    Execute();
  } catch (...) {
    // Execute catches per turn; nothing may leave the thread.
  }
  {
    std::lock_guard<std::mutex> lock(TxLock);
    WorkerRunning.store(false);
  }
  TxChanged.notify_all();
}

bool TTNC3HostmodeBase::WaitForTxFlush(uint64_t start, uint32_t limitMs, bool closing) {
  const uint64_t startReal = GetTickCount64Ms();
  std::unique_lock<std::mutex> lock(TxLock);
  // The worker, which knows when its frame went out, tells when the TNC
  // leaves it unanswered too long.
  Flush.Begin(closing ? TTxFlush::fkClose : TTxFlush::fkFlush, Clock().NowMs());
  WakeWorker();
  bool answered = true;
  // A close also waits for the answer to a poll or query in flight: leaving
  // host mode then reads the answer to its own frame only.
  // Blocks that wait for a link still in setup do not go out in it.
  auto hold = [this](const TTxBlock& b) { return HoldOf(b); };
  auto waiting = [&] { return TxQueue.AnySendable(hold) || TxInFlight || (closing && Flush.AnswerOwed()); };
  while (waiting() && WorkerRunning.load() && FInHostmode.load() && !FStopRequested.load()) {
    if (Flush.GaveUp()) break;
    if (Clock().NowMs() - start >= limitMs || GetTickCount64Ms() - startReal >= limitMs) break;
    TxChanged.wait_for(lock, std::chrono::milliseconds(10));
  }
  if (Flush.GaveUp()) answered = false;
  // The close's flush stays set until the worker is stopped: it sends
  // nothing new meanwhile.
  if (!closing) Flush.End();
  return answered;
}

void TTNC3HostmodeBase::FlushTx() {
  if (FThreadStarted.load() && FActive.load() && FInHostmode.load())
    WaitForTxFlush(Clock().NowMs(), kCloseFlushLimitMs, false);
}

void TTNC3HostmodeBase::AwaitLeaveAnswer(uint64_t deadline) {
  auto t = GetTransport();
  if (!t) return;
  size_t got = 0;
  // Bounded in real time too: a test clock moves only when slept on.
  const uint64_t realEnd = GetTickCount64Ms() + (deadline > Clock().NowMs() ? deadline - Clock().NowMs() : 0);
  while (got < 2 && Clock().NowMs() < deadline && GetTickCount64Ms() < realEnd) {
    uint8_t b[16];
    const int n = t->Read(b, sizeof(b));
    if (n < 0) return;
    if (n > 0) {
      got += static_cast<size_t>(n);
      continue;
    }
    if (t->WaitReadable(5) < 0) Clock().SleepMs(5);
  }
}

void TTNC3HostmodeBase::Close() {
  std::unique_lock<std::mutex> lifecycle(OpenCloseLock, std::try_to_lock);
  if (!lifecycle.owns_lock()) {
    // An open is still probing: make it give up, then take over.
    FStopRequested.store(true);
    if (auto t = GetTransport()) t->Interrupt();
    lifecycle.lock();
  }
  const uint64_t start = Clock().NowMs();
  // What was queued just before Close (deinit commands, farewell texts)
  // still goes out, for a bounded time, while the TNC answers it.
  bool answering = true;
  if (FThreadStarted.load() && FActive.load() && FInHostmode.load())
    answering = WaitForTxFlush(start, kCloseFlushLimitMs, true);

  FPollingEnabled.store(false);
  NextResyncTime.store(0);
  StopWorker();
  Flush.End();

  auto t = GetTransport();
  // A TNC that has stopped answering is left as it is: every frame it got
  // was whole, and the next open finds the boundary before it writes.
  if (answering && FActive.load() && FInHostmode.load() && t && t->IsOpen()) {
    FLeavingHostmode.store(true);
    LeaveHostmode();
    const uint64_t now = Clock().NowMs();
    const uint64_t budgetEnd = start + kCloseBudgetMs;
    const uint64_t leaveEnd = now + kLeaveAnswerWaitMs;
    // Once the flush has used the budget up, the answer still gets a
    // short wait: a TNC that answered the queue answers this at once.
    AwaitLeaveAnswer(budgetEnd > now && budgetEnd < leaveEnd ? budgetEnd : leaveEnd);
    t->Drain();
    FLeavingHostmode.store(false);
  }
  FActive.store(false);
  FInHostmode.store(false);
  if (t) {
    t->Close();
    SetTransport(nullptr);
  }
  // What the close could not send is reported, not lost unnamed: the
  // owner takes the reports after Close.
  std::lock_guard<std::mutex> lock(TxLock);
  for (int ch = 0; ch < 256 && !TxQueue.Empty(); ++ch) {
    TTxNotSent report;
    if (TxQueue.TakeInfo(ch, report)) RecordNotSent(std::move(report), false);
  }
  TxQueue.Clear();
}

// ---- sending ----

bool TTNC3HostmodeBase::EnqueueTx(int channel, uint8_t kind, const std::string& data) {
  if (data.empty()) return true;
  std::vector<std::string> pieces;
  if (kind == 0 && data.size() > kMaxFrameData)
    pieces = SplitChunks(data, kMaxFrameData, true);
  else
    pieces.push_back(data);
  return EnqueuePieces(channel, kind, std::move(pieces), data.size(), true);
}

bool TTNC3HostmodeBase::EnqueuePieces(int channel, uint8_t kind, std::vector<std::string> pieces, size_t bytes,
                                      bool continued, bool typed, bool file, bool query) {
  // While the link is resynchronised what is given waits in the queue and
  // goes out once host mode is back (an AGWPE server's connections do not
  // outlive its reconnect: nothing waits there).
  auto dropping = [this] {
    return FStopRequested.load() || !FActive.load() || (!FInHostmode.load() && Kind() == tkAGWPE);
  };
  if (pieces.empty()) return true;
  if (dropping()) return false;
  const bool linked = channel >= 1 && channel < kChannelTableSize;
  // Under TxLock: the link the text is for, as the owner knows it. A
  // connect of the owner's on a free channel begins a link (in setup):
  // what follows it is for that link.
  uint64_t link = 0;
  auto stamp = [&] {
    if (!linked) return;
    if (kind == 1 && IsConnectRequest(pieces[0]) && Links[channel].Phase == lpFree &&
        SeenLink[channel] == Links[channel].Number) {
      AdvanceLink(channel, lpSetup, ConnectRequestStation(pieces[0]));
      SeenLink[channel] = Links[channel].Number;
    }
    link = SeenLink[channel];
  };
  auto block = [&](size_t i) {
    // A typed text that follows a piece of its line not ending in CR is
    // the rest of that line, however it was handed over.
    const bool continues = (continued && i > 0) || (typed && i == 0 && linked && TypedOpen[channel]);
    TTxBlock b{channel, kind, std::move(pieces[i]), continues, typed, file, query, link};
    if (linked && kind == 0) TypedOpen[channel] = typed && (b.Data.empty() || b.Data.back() != '\r');
    return b;
  };
  // Under TxLock: the link it is for has ended (the owner has not seen the
  // end yet): information is named at once, a disconnect for it dropped,
  // and true; anything else false.
  auto stale = [&](size_t from) {
    if (!linked || !StaleLink(channel, link)) return false;
    if (kind == 0) {
      TTxNotSent report;
      report.Channel = channel;
      report.ConnectionEnded = true;
      report.SetupFailed = Links[channel].FailedSetup == link;
      for (size_t i = from; i < pieces.size(); ++i) AddNotSent(report, block(i));
      RecordNotSent(std::move(report), true);
      return true;
    }
    return IsDisconnectCommand(TTxBlock{channel, kind, pieces[0]});
  };
  // Under TxLock: the rest of a typed line whose write was cut is named
  // with it, not sent (true); another text ends that line.
  auto restOfCut = [&](size_t from) {
    if (!linked || kind != 0 || !TypedCut[channel]) return false;
    if (!typed || !TypedOpen[channel] || from > 0) {
      TypedCut[channel] = false;
      return false;
    }
    TTxNotSent report;
    report.Channel = channel;
    report.WriteCut = true;
    for (size_t i = 0; i < pieces.size(); ++i) AddNotSent(report, block(i));
    TypedCut[channel] = TypedOpen[channel];
    RecordNotSent(std::move(report), true);
    return true;
  };
  // Under TxLock: after a file block of the channel was cut, its later
  // blocks would reach the station before the end of the transfer is
  // told; the next text for the channel (that end, or a new header)
  // lifts it.
  auto refusedFile = [&] {
    if (kind != 0) return false;
    if (file) return FileCut.count(channel) > 0;
    FileCut.erase(channel);
    return false;
  };
  // Under TxLock: n more blocks fit the whole queue and, for information,
  // the channel's share of it.
  auto fits = [&](size_t n) {
    return TxQueue.Size() + n <= kTxQueueLimit && (kind != 0 || TxQueue.InfoBlocks(channel) + n <= kChannelTxLimit);
  };
  {
    // The whole text at once when it fits: nothing of another sender on
    // its channel comes between its pieces.
    std::unique_lock<std::mutex> lock(TxLock);
    stamp();
    if (stale(0) || restOfCut(0)) return true;
    if (refusedFile()) return false;
    if (fits(pieces.size())) {
      for (size_t i = 0; i < pieces.size(); ++i) TxQueue.Push(block(i));
      lock.unlock();
      WakeWorker();
      return true;
    }
  }
  // The worker itself queues polls: it must never wait for its own room.
  if (std::this_thread::get_id() == WorkerId.load()) return false;
  if (OnOwnerThread()) {
    // The GUI thread never waits for the radio: the text is refused whole,
    // so the station gets no half of it, and the operator is told.
    DoDebug("Sendepuffer voll: " + std::to_string(bytes) + " Bytes f\xC3\xBCr Kanal " + std::to_string(channel) +
            " nicht gesendet");
    return false;
  }
  for (size_t i = 0; i < pieces.size(); ++i) {
    std::unique_lock<std::mutex> lock(TxLock);
    while (!fits(1)) {
      if (dropping() || !WorkerRunning.load() || FResyncing.load()) return false;
      TxChanged.wait_for(lock, std::chrono::milliseconds(100));
    }
    if (dropping()) return false;
    // The link may have ended while the sender waited for room.
    if (stale(i)) return true;
    if (refusedFile()) return false;
    TxQueue.Push(block(i));
    lock.unlock();
    WakeWorker();
  }
  return true;
}

void TTNC3HostmodeBase::ClearTxQueue() {
  {
    std::lock_guard<std::mutex> lock(TxLock);
    for (int ch = 0; ch < 256 && !TxQueue.Empty(); ++ch) {
      TTxNotSent report;
      if (TxQueue.TakeInfo(ch, report)) ++TxDrops[ch];
    }
    TxQueue.Clear();
  }
  TxChanged.notify_all();
}

void TTNC3HostmodeBase::RecordNotSent(TTxNotSent report, bool notify) {
  const int ch = report.Channel;
  ++TxDrops[ch];
  NotSentReports.push_back(std::move(report));
  if (notify) QueueParameterEvent(etParameter, ch, kParamNotSent, std::string());
}

void TTNC3HostmodeBase::DropForLostLink(int channel, const TTxBlock* taken, bool connectionEnded) {
  TTxNotSent report;
  report.Channel = channel;
  report.ConnectionEnded = connectionEnded;
  const bool named = taken && taken->Kind == 0;
  if (named) AddNotSent(report, *taken);
  std::lock_guard<std::mutex> lock(TxLock);
  if (channel >= 0 && channel < kChannelTableSize) report.Station = Links[channel].Station;
  if (TxQueue.TakeInfo(channel, report) || named) RecordNotSent(std::move(report), true);
}

std::vector<TTxNotSent> TTNC3HostmodeBase::TakeNotSent() {
  std::lock_guard<std::mutex> lock(TxLock);
  std::vector<TTxNotSent> out;
  out.swap(NotSentReports);
  return out;
}

std::vector<TTxNotSent> TTNC3HostmodeBase::TakeBacklogsAtClose() {
  std::vector<TTxNotSent> out;
  {
    std::lock_guard<std::mutex> lock(TxLock);
    // Outside host mode (the link is being found again, or is lost) the
    // close sends nothing at all: every channel's blocks come back.
    const size_t keep = FInHostmode.load() && !FResyncing.load() ? kCloseKeepBlocks : 0;
    for (int ch = 0; ch < 256 && !TxQueue.Empty(); ++ch) {
      if (TxQueue.InfoBlocks(ch) <= keep) continue;
      TTxNotSent report;
      if (!TxQueue.TakeInfo(ch, report)) continue;
      ++TxDrops[ch];
      out.push_back(std::move(report));
    }
  }
  TxChanged.notify_all();
  return out;
}

size_t TTNC3HostmodeBase::TxQueueCount() const {
  std::lock_guard<std::mutex> lock(TxLock);
  return TxQueue.Size();
}

size_t TTNC3HostmodeBase::TxRoom(int channel) const {
  std::lock_guard<std::mutex> lock(TxLock);
  const size_t total = TxQueue.Size(), info = TxQueue.InfoBlocks(channel);
  if (total >= kTxQueueLimit || info >= kChannelTxLimit) return 0;
  return std::min(kTxQueueLimit - total, kChannelTxLimit - info);
}

uint64_t TTNC3HostmodeBase::TxQueueClears(int channel) const {
  std::lock_guard<std::mutex> lock(TxLock);
  const auto it = TxDrops.find(channel);
  return it == TxDrops.end() ? 0 : it->second;
}

int32_t TTNC3HostmodeBase::FramesNotSent(int channel) const {
  std::lock_guard<std::mutex> lock(TxLock);
  return static_cast<int32_t>(TxQueue.InfoBlocks(channel));
}

bool TTNC3HostmodeBase::HasTxBlocks() const {
  std::lock_guard<std::mutex> lock(TxLock);
  return TxQueue.AnySendable([this](const TTxBlock& b) { return HoldOf(b); });
}

bool TTNC3HostmodeBase::TakeTxBlock(TTxBlock& out) {
  {
    std::lock_guard<std::mutex> lock(TxLock);
    for (;;) {
      if (!TxQueue.TakeNext(out, [this](const TTxBlock& b) { return HoldOf(b); })) return false;
      const bool linked = out.Channel >= 1 && out.Channel < kChannelTableSize;
      // Taken off at the end of its link already; here only for certain.
      if (!linked || out.Kind != 0 || !StaleLink(out.Channel, out.Link)) break;
      TTxNotSent report;
      report.Channel = out.Channel;
      report.ConnectionEnded = true;
      AddNotSent(report, out);
      RecordNotSent(std::move(report), true);
    }
    TxInFlight = true;
  }
  TxChanged.notify_all();
  return true;
}

void TTNC3HostmodeBase::FinishTxBlock() {
  {
    std::lock_guard<std::mutex> lock(TxLock);
    TxInFlight = false;
  }
  TxChanged.notify_all();
}

bool TTNC3HostmodeBase::SendInfo(int channel, const std::string& text) { return EnqueueTx(channel, 0, text); }

bool TTNC3HostmodeBase::SendTextChunked(int channel, const std::string& text) {
  // No pause between the pieces: the worker sends a frame only when the
  // TNC has answered the one before, which is all the pacing the radio needs.
  if (text.empty()) return true;
  return EnqueuePieces(channel, 0, SplitChunks(text, kTextChunk, true), text.size(), false);
}

bool TTNC3HostmodeBase::SendTyped(int channel, const std::string& text) {
  if (text.empty()) return true;
  return EnqueuePieces(channel, 0, SplitChunks(text, kTextChunk, true), text.size(), true, true);
}

bool TTNC3HostmodeBase::SendBinary(int channel, const std::vector<uint8_t>& data) {
  return SendBinaryString(channel, std::string(data.begin(), data.end()));
}

bool TTNC3HostmodeBase::SendBinaryString(int channel, const std::string& data) {
  // Whole or not at all, as text is: a full queue refuses the block with
  // its notice instead of sending its first pieces only.
  if (data.empty()) return true;
  return EnqueuePieces(channel, 0, SplitChunks(data, kBinaryChunk, false), data.size(), false, false, true);
}

void TTNC3HostmodeBase::SendCommand(int channel, const std::string& cmd) { EnqueueTx(channel, 1, cmd); }

void TTNC3HostmodeBase::SendQuery(int channel, const std::string& cmd) {
  if (cmd.empty()) return;
  EnqueuePieces(channel, 1, {cmd}, cmd.size(), false, false, false, true);
}

// ---- channel status and polling settings ----

void TTNC3HostmodeBase::SetMyCall(const std::string& call) {
  std::lock_guard<std::mutex> lock(StatusLock);
  MyCall = call;
}

TChannelStatus TTNC3HostmodeBase::GetChannelStatus(int channel) const {
  if (channel < 0 || channel >= kChannelTableSize) return {};
  std::lock_guard<std::mutex> lock(StatusLock);
  return OnOwnerThread() ? SeenStatus[channel] : ChannelStatus[channel];
}

TChannelStatus TTNC3HostmodeBase::CurrentStatus(int channel) const {
  if (channel < 0 || channel >= kChannelTableSize) return {};
  std::lock_guard<std::mutex> lock(StatusLock);
  return ChannelStatus[channel];
}

void TTNC3HostmodeBase::SetChannelStatus(int channel, const TChannelStatus& status) {
  if (channel < 0 || channel >= kChannelTableSize) return;
  {
    std::lock_guard<std::mutex> lock(StatusLock);
    ChannelStatus[channel] = status;
    if (OnOwnerThread()) SeenStatus[channel] = status;
  }
  QueueChannelStatusEvent(etChannelStatus, channel, status);
}

void TTNC3HostmodeBase::ClearChannelStatuses() {
  std::lock_guard<std::mutex> lock(StatusLock);
  for (auto& s : ChannelStatus) s = TChannelStatus{};
  for (auto& s : SeenStatus) s = TChannelStatus{};
}

void TTNC3HostmodeBase::SetStatusQuietly(int channel, const TChannelStatus& status) {
  if (FStopRequested.load() || FDestroying.load()) return;
  SetChannelStatus(channel, status);
}

void TTNC3HostmodeBase::SetChannelCount(int count) {
  for (int i = 0; i < kChannelTableSize; ++i) PollFlags[i].store(i >= 1 && i <= count);
}

void TTNC3HostmodeBase::SetPollChannel(int channel, bool enabled) {
  if (channel < 0 || channel >= kChannelTableSize) return;
  PollFlags[channel].store(enabled);
}

void TTNC3HostmodeBase::EnablePolling(uint32_t intervalMs) {
  if (FStopRequested.load()) return;
  PollInterval.store(intervalMs);
  LastPollTick.store(Clock().NowMs());
  FPollingEnabled.store(true);
  WakeWorker();
}

// ---- events ----

namespace {

size_t EventBytes(const TEventItem& it) {
  return it.Data.size() + it.Status.RemoteCall.size() + it.Param.size() + it.Value.size();
}

}  // namespace

namespace {

bool IsLinkEvent(TEventType type) { return type == etConnect || type == etDisconnect || type == etChannelStatus; }

}  // namespace

void TTNC3HostmodeBase::QueueEvent(TEventType type, int channel, std::string data) {
  if (FStopRequested.load()) return;
  TEventItem item;
  item.EventType = type;
  item.Channel = channel;
  item.Data = std::move(data);
  if (IsLinkEvent(type) && channel >= 1 && channel < kChannelTableSize) {
    std::lock_guard<std::mutex> lock(TxLock);
    item.Link = Links[channel].Number;
  }
  PushEvent(std::move(item));
}

void TTNC3HostmodeBase::QueueChannelStatusEvent(TEventType type, int channel, const TChannelStatus& status) {
  if (FStopRequested.load()) return;
  TEventItem item;
  item.EventType = type;
  item.Channel = channel;
  item.Status = status;
  if (IsLinkEvent(type) && channel >= 1 && channel < kChannelTableSize) {
    std::lock_guard<std::mutex> lock(TxLock);
    item.Link = Links[channel].Number;
  }
  PushEvent(std::move(item));
}

void TTNC3HostmodeBase::QueueParameterEvent(TEventType type, int channel, std::string param, std::string value) {
  if (FStopRequested.load()) return;
  TEventItem item;
  item.EventType = type;
  item.Channel = channel;
  item.Param = std::move(param);
  item.Value = std::move(value);
  PushEvent(std::move(item));
}

void TTNC3HostmodeBase::PushEvent(TEventItem item) {
  {
    std::lock_guard<std::mutex> lock(EventLock);
    Load.Bytes += EventBytes(item);
    EventQueue.push_back(std::move(item));
    Load.PeakEvents = std::max(Load.PeakEvents, EventQueue.size());
    Load.PeakBytes = std::max(Load.PeakBytes, Load.Bytes);
  }
  EventQueued();
}

bool TTNC3HostmodeBase::EventQueueFull() const {
  return EventQueue.size() >= kEventQueueLimit || Load.Bytes >= kEventQueueByteLimit;
}

bool TTNC3HostmodeBase::EventBacklog() {
  std::lock_guard<std::mutex> lock(EventLock);
  if (!EventQueueFull() && DebugPostsWaiting.load() < kDebugPostsLimit) return false;
  // Marked under the lock: a delivery that makes room after this sees it
  // and wakes the worker, also when that comes before the worker waits.
  WorkerHeld = true;
  ++Load.Holds;
  return true;
}

bool TTNC3HostmodeBase::HeldForWindow() const {
  std::lock_guard<std::mutex> lock(EventLock);
  return WorkerHeld;
}

void TTNC3HostmodeBase::ReleaseHeldWorker() {
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(EventLock);
    wake = WorkerHeld && !EventQueueFull() && DebugPostsWaiting.load() < kDebugPostsLimit;
    if (wake) WorkerHeld = false;
  }
  if (wake) WakeWorker();
}

bool TTNC3HostmodeBase::EventsWaiting() const {
  std::lock_guard<std::mutex> lock(EventLock);
  return !EventQueue.empty();
}

TEventQueueLoad TTNC3HostmodeBase::EventLoad() const {
  std::lock_guard<std::mutex> lock(EventLock);
  TEventQueueLoad l = Load;
  l.Events = EventQueue.size();
  return l;
}

void TTNC3HostmodeBase::EventQueued() {
  // The owner's own events (a status it set) wait for its next turn.
  if (OnOwnerThread()) return;
  PostDrain();
}

void TTNC3HostmodeBase::PostDrain() {
  if (!OnEventsWaiting || DrainPosted.exchange(true)) return;
  if (!Poster.Post([this] {
        // Cleared first: what is queued while the handler runs posts anew.
        DrainPosted.store(false);
        if (FStopRequested.load() || FDestroying.load()) return;
        if (OnEventsWaiting) OnEventsWaiting(this);
      }))
    DrainPosted.store(false);
}

void TTNC3HostmodeBase::ProcessEvents() {
  if (FStopRequested.load()) return;
  // A handler may turn the event loop and come back here: only the outer
  // turn uses the kept storage.
  const bool nested = DeliveringEvents;
  std::vector<TEventItem> batch;
  if (!nested) batch.swap(EventBatch);
  bool more = false;
  {
    std::lock_guard<std::mutex> lock(EventLock);
    size_t bytes = 0;
    while (!EventQueue.empty() && batch.size() < kEventBatchLimit) {
      const size_t b = EventBytes(EventQueue.front());
      if (!batch.empty() && bytes + b > kEventBatchByteLimit) break;
      bytes += b;
      Load.Bytes -= b;
      batch.push_back(std::move(EventQueue.front()));
      EventQueue.pop_front();
    }
    more = !EventQueue.empty();
  }
  ReleaseHeldWorker();
  if (more) PostDrain();
  struct TKeep {
    TTNC3HostmodeBase& Self;
    std::vector<TEventItem>& Batch;
    bool Nested;
    ~TKeep() {
      if (Nested) return;
      Batch.clear();
      Self.EventBatch.swap(Batch);
      Self.DeliveringEvents = false;
    }
  } keep{*this, batch, nested};
  DeliveringEvents = true;
  std::exception_ptr first;
  for (const auto& it : batch) {
    if (IsLinkEvent(it.EventType) && it.Channel >= 1 && it.Channel < kChannelTableSize) {
      // The owner learns of the change now: what it gives the channel
      // from here on is for the link this event leaves there.
      {
        std::lock_guard<std::mutex> lock(TxLock);
        SeenLink[it.Channel] = std::max(SeenLink[it.Channel], it.Link);
      }
      if (it.EventType == etChannelStatus) {
        std::lock_guard<std::mutex> lock(StatusLock);
        SeenStatus[it.Channel] = it.Status;
      }
    }
    try {
      switch (it.EventType) {
        case etData: if (OnData) OnData(this, it.Channel, it.Data); break;
        case etMonitor: if (OnMonitor) OnMonitor(this, it.Channel, it.Data); break;
        case etStatus: if (OnStatus) OnStatus(this, it.Channel, it.Data); break;
        case etConnect: if (OnConnect) OnConnect(this, it.Channel, it.Data); break;
        case etDisconnect: if (OnDisconnect) OnDisconnect(this, it.Channel); break;
        case etChannelStatus: if (OnChannelStatus) OnChannelStatus(this, it.Channel, it.Status); break;
        case etParameter: if (OnParameter) OnParameter(this, it.Channel, it.Param, it.Value); break;
      }
    } catch (...) {
      // The rest of the batch still reaches its handlers.
      if (!first) first = std::current_exception();
    }
  }
  if (first) std::rethrow_exception(first);
}

void TTNC3HostmodeBase::DoDebug(const std::string& msg) {
  if (OnOwnerThread()) {
    if (OnDebug) OnDebug(this, msg);
    return;
  }
  // Counted until shown: a worker that makes lines faster than the window
  // shows them is held (EventBacklog).
  DebugPostsWaiting.fetch_add(1);
  if (!Poster.Post([this, msg] {
        if (DebugPostsWaiting.fetch_sub(1) <= kDebugPostsLimit) ReleaseHeldWorker();
        if (OnDebug) OnDebug(this, msg);
      }))
    DebugPostsWaiting.fetch_sub(1);
}

void TTNC3HostmodeBase::PostResyncResult(bool ok) {
  FLastResyncOK.store(ok);
  if (FStopRequested.load() || FDestroying.load()) return;
  Poster.Post([this, ok] {
    if (FStopRequested.load() || FDestroying.load()) return;
    if (OnResync) OnResync(this, ok);
  });
}

bool TTNC3HostmodeBase::IdleWait(const std::shared_ptr<ITransport>& t, int timeoutMs) {
  const bool open = t && t->IsOpen();
  const int fd = open ? t->PollDescriptor() : -1;
  if (!RealTime || !Wake.Valid() || (open && fd < 0)) return false;
  Wake.Wait(fd, timeoutMs);
  return true;
}

bool TTNC3HostmodeBase::PauseMs(uint32_t ms) {
  while (ms > 0) {
    if (FStopRequested.load()) return false;
    const uint32_t step = ms < 10 ? ms : 10;
    Clock().SleepMs(step);
    ms -= step;
  }
  return !FStopRequested.load();
}

#pragma once
// The TNC driver contract: shared driver types, and TTNC3HostmodeBase, the
// base of every driver. One driver object is one link to a TNC or node; it
// owns the transport, a worker thread, a transmit queue any thread may fill
// and an event queue the worker fills and the GUI thread drains through
// ProcessEvents. Log lines (OnDebug) and resync results (OnResync) reach the
// GUI thread through the injected poster; posts still waiting when the
// driver is destroyed are dropped.
//
// Rules for descendants:
// - Every concrete (final) driver class calls StopWorker() first thing in
//   its destructor, so the worker never runs on a half-destroyed object.
// - The worker calls the protected virtuals; they run in the worker thread
//   unless noted.
#include "common/Clock.h"
#include "common/GuiPoster.h"
#include "driver/HostmodeFrameParser.h"
#include "driver/TxFlush.h"
#include "driver/TxQueues.h"
#include "driver/WorkerWake.h"
#include "driver/uTransport.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

inline constexpr int kChannelTableSize = 11;          // host-mode channels 0..10
inline constexpr size_t kTxQueueLimit = 50000;        // blocks
// Information blocks one channel may have queued: about 250 KB, half an
// hour of sending at 1200 baud. A station that makes us send more (a
// mailbox read of a big bulletin, again and again) waits in the session's
// own queue, which takes it to the driver as this room frees; commands
// (a disconnect above all) are never held back by it.
inline constexpr size_t kChannelTxLimit = 1000;
inline constexpr size_t kMaxFrameData = 256;          // bytes per host-mode frame
inline constexpr size_t kTextChunk = 250;             // SendTextChunked piece
inline constexpr size_t kBinaryChunk = 128;           // SendBinary piece
// Close lets the queue go out for at most this long while the TNC keeps
// answering (deinit commands and farewell texts reach it as before).
inline constexpr uint32_t kCloseFlushLimitMs = 2000;
// A TNC that answers nothing at close gets this much in all (the queue,
// leaving host mode): the program must have ended within 1 s of the close,
// and the rest of that second is the process ending.
inline constexpr uint32_t kCloseBudgetMs = 800;
// At close a block in flight gets this long for its answer (TTxFlush).
inline constexpr uint32_t kCloseAnswerPatienceMs = TTxFlush::kAnswerPatienceMs;
// Leaving host mode waits this long at most for the TNC's answer to it.
inline constexpr uint32_t kLeaveAnswerWaitMs = 200;

// What may wait between the worker and the window. A link peer that sends
// faster than the window takes it in (a server flooding monitor frames, or
// long data frames, at loopback speed) is held at these marks: the worker
// reads (AGWPE) or polls (host mode) no more until the window has taken its
// share, so TCP's or the line's own flow control holds the rest. Nothing
// read is dropped: what is in hand still lands (one read of at most 1024
// bytes of frames or one AGWPE frame of 60,000 bytes; one host-mode answer),
// so the queue holds at most these plus that.
inline constexpr size_t kEventQueueLimit = 4000;                 // events
inline constexpr size_t kEventQueueByteLimit = size_t{1} << 20;  // bytes of their texts
// Log lines posted to the window and not yet shown hold the worker too: a
// server can make one of every frame it sends.
inline constexpr int kDebugPostsLimit = 200;
// One delivery (ProcessEvents) hands the window at most this much, and at
// least one event; the rest follows at the window's next turn, so its
// timers, input and painting come in between.
inline constexpr size_t kEventBatchLimit = 200;                       // events
inline constexpr size_t kEventBatchByteLimit = size_t{64} << 10;      // bytes

// What waits in a driver's event queue, and the most it held (tests and
// figures).
struct TEventQueueLoad {
  size_t Events = 0;
  size_t Bytes = 0;
  size_t PeakEvents = 0;
  size_t PeakBytes = 0;
  uint64_t Holds = 0;  // turns the worker found it full and held back
};

// Parameters a driver reports through etParameter (channel 0, GUI thread).
// The TNC's own call as it answered "I" (empty: none set); queued after
// every resync and for every "I" query sent on channel 0.
inline constexpr const char* kParamOwnCall = "MYCALL";
// The TNC has restarted since it was set up (a resync found it in terminal
// mode, or its own call differs from the one set with SetMyCall): every
// setting of the init is gone. Value: the call it answered.
inline constexpr const char* kParamTncRestarted = "RESTARTED";
// Blocks of the channel were taken off the queue unsent (its link was
// gone after a resync or another station holds the channel now, an AGWPE
// server's link was lost with its connections, or a write to the line was
// cut): TakeNotSent names them. Value empty.
inline constexpr const char* kParamNotSent = "NOTSENT";
// The answer (Value) to a status query of the window's own (SendQuery),
// on the channel it was asked on: it is for the status bar, never a line
// the TNC said, however late it comes. An error answer comes as etStatus.
inline constexpr const char* kParamQueryAnswer = "ANSWER";
// The line to the TNC was gone and is open again, and the TNC ran on in
// host mode (it did not restart): what it was set up with is not known
// any more, so the session sends its init again. Value: its call.
inline constexpr const char* kParamLineBack = "LINEBACK";
// A channel holding more information blocks than this at the window's
// close has a backlog the close cannot promise to send: TakeBacklogsAtClose
// gives them back. Fewer go out in the close's first moments (only in host
// mode: outside it every block is given back).
inline constexpr size_t kCloseKeepBlocks = 8;
// A failed resync waits this long before the next attempt.
inline constexpr uint64_t kResyncRetryMs = 5000;

struct TChannelStatus {
  bool Connected = false;
  std::string RemoteCall;
  int32_t LinkState = 0;
  bool operator==(const TChannelStatus&) const = default;
};

enum TEventType { etData, etMonitor, etStatus, etConnect, etDisconnect, etChannelStatus, etParameter };

struct TEventItem {
  TEventType EventType = etData;
  int32_t Channel = 0;
  // etDisconnect: the call of the station that left when another one took
  // its place on the channel (empty for a plain end).
  std::string Data;
  TChannelStatus Status;
  std::string Param;
  std::string Value;
  // etConnect, etDisconnect, etChannelStatus: the channel's link number
  // once this change was made (see ChannelLink).
  uint64_t Link = 0;
};

// Stored in the settings as its ordinal.
enum TTransportKind { tkAuto = 0, tkWA8DEDSerial = 1, tkTNNSerial = 2, tkTNNSocket = 3, tkAGWPE = 4 };

class TTNC3HostmodeBase;
using TTNC3DataEvent = std::function<void(TTNC3HostmodeBase* Sender, int Channel, const std::string& Data)>;
using TTNC3MonitorEvent = std::function<void(TTNC3HostmodeBase* Sender, int Channel, const std::string& Line)>;
using TTNC3StatusEvent = std::function<void(TTNC3HostmodeBase* Sender, int Channel, const std::string& Status)>;
using TTNC3ConnectEvent = std::function<void(TTNC3HostmodeBase* Sender, int Channel, const std::string& RemoteCall)>;
using TTNC3DisconnectEvent = std::function<void(TTNC3HostmodeBase* Sender, int Channel)>;
using TTNC3ChannelStatusEvent =
    std::function<void(TTNC3HostmodeBase* Sender, int Channel, const TChannelStatus& Status)>;
using TTNC3ParameterEvent = std::function<void(TTNC3HostmodeBase* Sender, int Channel, const std::string& Param,
                                               const std::string& Value)>;
using TTNC3ResyncEvent = std::function<void(TTNC3HostmodeBase* Sender, bool Success)>;
using TTNC3DebugEvent = std::function<void(TTNC3HostmodeBase* Sender, const std::string& Msg)>;
using TTNC3BufferStatusEvent = std::function<void(TTNC3HostmodeBase* Sender, int Channel, int FreeBuffers)>;

// What a driver is given from outside: time and the way to the GUI thread.
// Without a clock the system clock is used. Without a poster, log lines and
// resync results produced outside the owner's thread are dropped.
struct TDriverEnv {
  std::shared_ptr<IClock> Clock;
  std::shared_ptr<IGuiPoster> Poster;
};

// Timings of the search for the frame boundary (see Resync and
// EnterHostmode): how long a probe byte may stay unanswered before the next
// one goes, and how long the line must be quiet before the boundary is
// checked (longer than one pass of a busy TNC's main loop).
struct TProbeTimings {
  uint32_t ProbeWaitMs = 20;
  uint32_t QuietMs = 150;
};

class TTNC3HostmodeBase : private IHostmodeFrameSink {
public:
  // Stores port and baud; opens nothing. The calling thread becomes the
  // owner (GUI) thread: its log lines go to OnDebug at once.
  TTNC3HostmodeBase(std::string port, int baud, TDriverEnv env = {});
  virtual ~TTNC3HostmodeBase();
  TTNC3HostmodeBase(const TTNC3HostmodeBase&) = delete;
  TTNC3HostmodeBase& operator=(const TTNC3HostmodeBase&) = delete;

  virtual TTransportKind Kind() const = 0;
  bool IsTheNetNode() const { return Kind() == tkTNNSerial || Kind() == tkTNNSocket; }

  // Blocking (probing takes seconds): run it outside the GUI thread. Creates
  // and opens the transport, enters host mode, starts the worker.
  bool Open();
  // Why the last Open failed, naming the device or address and the
  // reason ("/dev/ttyUSB0: Datei oder Verzeichnis nicht gefunden"); empty
  // when it succeeded or said nothing. Any thread.
  std::string OpenFailure() const;
  // Lets the worker send what is queued (until empty, at most ~2 s while
  // the TNC answers; a TNC that answers nothing gets kCloseBudgetMs for
  // everything), stops and joins it, leaves host mode when the link is up
  // and the TNC answers, drains and closes the transport. Probing cut short
  // leaves no half frame in a TNC whose boundary it knew. A closed driver
  // cannot be opened again.
  virtual void Close();

  // Sending: any thread. Dropped before the open and after the close; while
  // an open link is resynchronised it waits in the queue (an AGWPE link
  // drops it while its server is away).
  // Information over 256 bytes goes out as consecutive frames (cut at
  // character boundaries when the text is valid UTF-8).
  // Each returns whether the text was queued whole (see EnqueueTx); an
  // empty one counts as taken. A caller that can offer the same bytes
  // again later (a file transfer) does so when it was not.
  bool SendInfo(int channel, const std::string& text);
  bool SendData(int channel, const std::string& data) { return SendInfo(channel, data); }
  // Pieces of at most 250 bytes, all queued at once, in order, with no
  // other block of the channel between them; returns without waiting for
  // the line.
  bool SendTextChunked(int channel, const std::string& text);
  // A line the operator typed: as SendTextChunked, and named as such when
  // it has to be taken off the queue unsent.
  bool SendTyped(int channel, const std::string& text);
  // Pieces of at most 128 bytes, no pause.
  bool SendBinary(int channel, const std::vector<uint8_t>& data);
  bool SendBinaryString(int channel, const std::string& data);
  // The command text goes out as given: a command frame carries no CR (the
  // firmware would take one as part of the argument). Empty sends nothing.
  virtual void SendCommand(int channel, const std::string& cmd);
  // A status query of the window's own ("L", "M", "@B", "I"): queued as a
  // command; its answer is reported as kParamQueryAnswer (the answer to
  // "I" as kParamOwnCall), matched by the lock-step, not by its timing.
  void SendQuery(int channel, const std::string& cmd);
  void SendCommandWithArg(int channel, const std::string& cmd, const std::string& arg) {
    SendCommand(channel, cmd + " " + arg);
  }
  // Writes at once, bypassing the queue and the lock-step (leaving host
  // mode, after the worker has ended).
  virtual void SendCommandDirect(int channel, const std::string& cmd);
  void SendInfoDirect(int channel, const std::string& data);
  // Appends a block (information over 256 bytes as consecutive blocks).
  // When 50,000 are queued: on the owner (GUI) thread the text is refused
  // whole with a log line naming the channel and the bytes not queued; on
  // another thread the sender waits (re-checking every 100 ms) and gives up
  // when the driver stops sending meanwhile.
  // True when every block of it was queued. False when it was dropped (not
  // open, stopping), refused by a full queue, or given up on; only
  // a sender on another thread that gave up can have queued its first
  // pieces by then.
  // Information is also refused (or waited for) beyond kChannelTxLimit
  // blocks of its channel. The channels' blocks are sent in turn, one
  // block of each busy channel at a time (TTxQueues).
  bool EnqueueTx(int channel, uint8_t kind, const std::string& data);
  void ClearTxQueue();
  size_t TxQueueCount() const;
  // Information blocks the channel may still queue now (any thread).
  size_t TxRoom(int channel) const;
  // The channel's link as the owner knows it: every connect and every end
  // of a link advances it (a connect of the owner's own already when it
  // is given, the TNC's changes when their event is delivered). What is
  // given for the channel is stamped with it and written only while that
  // link is the channel's own, and only once it is up: information for a
  // connect still in setup waits for the link; whatever a link leaves when
  // it ends is taken off and named (kParamNotSent), never written into
  // the next one. Any thread.
  uint64_t ChannelLink(int channel) const;
  // How often blocks of the channel were taken off the queue unsent (its
  // link was gone after a resync, a write was cut, the queue was emptied):
  // a sender whose blocks were queued before a change of it lost some. A
  // resync keeps the queue: what the TNC was not given goes out after it.
  uint64_t TxQueueClears(int channel) const;
  // Hands over (and forgets) the reports of blocks taken off the queue
  // unsent, in order (any thread; after Close, what the close dropped).
  std::vector<TTxNotSent> TakeNotSent();
  // The window closes: the information blocks of every channel with more
  // than kCloseKeepBlocks of them are taken off the queue and reported;
  // the rest goes out in the close. Outside host mode, or while a resync
  // runs, the close sends none: every channel's blocks are reported.
  std::vector<TTxNotSent> TakeBacklogsAtClose();
  // Information frames of a channel that the driver has not yet sent (any
  // thread). A file transfer keeps its blocks outstanding low with it.
  virtual int32_t FramesNotSent(int channel) const;
  // Waits until the queue is empty and the last block answered, at most
  // about 2 s, while the link is up (the answers are then in the events).
  void FlushTx();

  // The call the TNC is set up with (any thread); a resync that finds
  // another one in the TNC reports it restarted. Empty: not compared.
  void SetMyCall(const std::string& call);

  // On the owner thread: the channel's status as the events delivered so
  // far leave it, so what the window decides from it (a station is there,
  // which one) matches the link what it sends is stamped for. On any other
  // thread: the latest the driver knows.
  TChannelStatus GetChannelStatus(int channel) const;
  void SetChannelStatus(int channel, const TChannelStatus& status);
  // Polling. The TNC answers every frame with exactly one frame, so the
  // worker sends a frame only when the previous one is answered. Every
  // interval it asks the TNC which channels hold something ("G" on channel
  // 255) and polls those, each until it answers "nothing"; a TNC without
  // that list gets "G" on the flagged channels in turn, and a channel whose
  // answer carried something is polled again at once.
  void SetChannelCount(int count);
  void SetPollChannel(int channel, bool enabled);
  void EnablePolling(uint32_t intervalMs);
  void DisablePolling() { FPollingEnabled.store(false); }
  void SetPollingPaused(bool paused) {
    FPollingPaused.store(paused);
    WakeWorker();
  }

  // GUI thread: hands the queued events to their handlers, in order, at
  // most one batch (kEventBatchLimit, kEventBatchByteLimit); when more wait,
  // the next delivery is posted (OnEventsWaiting). A handler that throws
  // does not cost the rest of the batch; the first exception is rethrown
  // after all items of it were delivered.
  void ProcessEvents();
  // Events wait for ProcessEvents (any thread).
  bool EventsWaiting() const;
  TEventQueueLoad EventLoad() const;
  // Any thread: resynchronise at the worker's next turn.
  void RequestResync();

  bool Active() const { return FActive.load(); }
  bool InHostmode() const { return FInHostmode.load(); }
  bool StopRequested() const { return FStopRequested.load(); }
  bool Resyncing() const { return FResyncing.load(); }
  bool LastResyncOK() const { return FLastResyncOK.load(); }
  // Resync attempts begun since the open (any thread). A link that stays
  // lost reports its first failure only (OnResync, the log); the attempts
  // after it are counted here.
  int ResyncAttempts() const { return Attempts.load(); }
  bool PollingEnabled() const { return FPollingEnabled.load(); }
  // A flush (FlushTx or the close's) waits for the queue (any thread).
  bool FlushRunning() const { return Flush.Running(); }
  const std::string& GetPort() const { return Port; }
  int GetBaud() const { return Baud; }

  // Handlers: set them before Open, from the owner thread.
  TTNC3DataEvent OnData;
  TTNC3MonitorEvent OnMonitor;
  TTNC3StatusEvent OnStatus;
  TTNC3ConnectEvent OnConnect;
  TTNC3DisconnectEvent OnDisconnect;
  TTNC3ResyncEvent OnResync;
  TTNC3DebugEvent OnDebug;
  TTNC3ChannelStatusEvent OnChannelStatus;
  TTNC3ParameterEvent OnParameter;
  // GUI thread, through the poster: events are waiting for ProcessEvents.
  // Posted once per batch (not again until the post ran), so a busy link
  // costs one post per turn of the GUI loop, and an idle one none.
  std::function<void(TTNC3HostmodeBase* Sender)> OnEventsWaiting;

protected:
  // ---- the descendant contract ----
  // Worker loop: send, read and parse, poll, loss check, resync.
  virtual void Execute();
  // One resynchronisation attempt (worker only).
  virtual void Resync();
  virtual void ParseByte(uint8_t b);
  // All bytes of one read; the base feeds its WA8DED parser in bulk.
  virtual void ParseReceived(const uint8_t* p, size_t n);
  virtual void SendNextBlock();
  // Picks the next channel of the rotation and polls it.
  virtual void Poll();
  // A new, not yet opened transport for Port and Baud.
  virtual std::shared_ptr<ITransport> CreateTransport() = 0;
  // Opener thread, before the worker starts: true when in host mode.
  virtual bool EnterHostmode() = 0;
  // The channel's link is gone (a resync found it so, an AGWPE server
  // dropped it): its information still queued goes nowhere and is named
  // (kParamNotSent), after `taken`, a block of it already off the queue.
  void DropForLostLink(int channel, const TTxBlock* taken = nullptr, bool connectionEnded = false);
  // The channel's link number for what the driver learned (no events):
  // a link up with station (a connect of ours in setup is completed, the
  // same station again changes nothing, anything else is a new link) or
  // the end of the link or of the connect in setup. A new link or an end
  // takes off what was given for the link before and names it.
  // byTnc: the TNC lost the link (it restarted), not the station.
  void NoteLinkUp(int channel, const std::string& station);
  void NoteLinkEnd(int channel, bool byTnc = false);
  // Called by Close after the worker has ended, while the link is up and
  // the TNC answers; Close then waits (bounded) for the TNC's answer.
  virtual void LeaveHostmode() {}

  // ---- helpers for descendants ----
  // Sets StopRequested, interrupts a connect, joins the worker.
  void StopWorker();
  void QueueEvent(TEventType type, int channel, std::string data);
  void QueueChannelStatusEvent(TEventType type, int channel, const TChannelStatus& status);
  void QueueParameterEvent(TEventType type, int channel, std::string param, std::string value);
  // Worker: true while the window has not taken in what waits (see
  // kEventQueueLimit): read or poll nothing new then. The window's next
  // delivery wakes the worker once there is room.
  bool EventBacklog();
  // Stores a changed status and queues etChannelStatus then etConnect or
  // etDisconnect; unchanged (Connected and the station equal) does
  // nothing. Linked to another station than before is the end of the old
  // link (what waited for its station is dropped and named, etDisconnect)
  // and then the new one (etConnect). Not linked ends the link, or the
  // connect of ours in setup (etChannelStatus only: it was no link).
  void UpdateChannelStatus(int channel, const TChannelStatus& status);
  // Stores the status and queues etChannelStatus only: what the link
  // already was, not a change of it.
  void SetStatusQuietly(int channel, const TChannelStatus& status);
  void ClearChannelStatuses();
  void ParseLinkStatus(int channel, const std::string& text);
  void DoDebug(const std::string& msg);
  // Stores the outcome and hands OnResync to the GUI thread unless stopping.
  void PostResyncResult(bool ok);
  // Takes the next block that may be written now off the queue (false
  // when none): not one whose link is in setup or is being found out
  // after a resync. The caller must call FinishTxBlock when done with it,
  // so Close knows it went out.
  bool TakeTxBlock(TTxBlock& out);
  void FinishTxBlock();
  // Some block may be written now.
  bool HasTxBlocks() const;
  std::shared_ptr<ITransport> GetTransport() const;
  void SetTransport(std::shared_ptr<ITransport> t);
  // Writes bytes as one unit (never interleaved with another frame).
  int WriteBytes(const std::string& bytes);
  // Channel, kind, length minus one, at most 256 data bytes.
  int WriteFrame(int channel, uint8_t kind, const std::string& data);
  IClock& Clock() const { return *ClockPtr; }
  bool RealTimeClock() const { return RealTime; }
  // Sleeps in short slices; returns early (false) once StopRequested is set.
  bool PauseMs(uint32_t ms);
  // Any thread: the worker looks at its queues and times at once.
  void WakeWorker() { Wake.Signal(); }
  // Worker, idle turn: sleeps on the line and the wake signal until
  // timeoutMs (-1: none) passed. False when this driver cannot wait that
  // way (a transport without a descriptor, or a clock that is not real
  // time, whose sleeps are what moves it): the caller pauses on its clock.
  bool IdleWait(const std::shared_ptr<ITransport>& t, int timeoutMs);
  // Finds the frame boundary: probe bytes 0x01, one at a time, until an
  // "INVALID" answer (enough of them to finish any frame the TNC is in the
  // middle of); then, once the line is quiet (a backlog the TNC was still
  // answering is over), "JHOST1" on channel 0 must be answered exactly
  // 00 00, or the probing goes on. False when stopped (ProbeAbandoned set)
  // or when the boundary was not found.
  bool ProbePass(const TProbeTimings& t);
  // The switch-on sequence, then the wait until a TNC in terminal mode has
  // worked through it (it echoes and handles one byte per pass).
  bool SwitchOn();
  void WriteSwitchOn();
  // EnterHostmode of the serial and TheNetNode drivers: drain, the
  // boundary search first (a TNC left in host mode, perhaps in the middle
  // of a frame, would read the switch-on as a frame: information to a
  // linked station), the switch-on only when the probes show a TNC that
  // talks but not in frames (terminal mode), then the search again. A TNC
  // that stays silent gets a few probes, once per slow wait, and no
  // switch-on.
  bool SwitchOnAndProbe(const TProbeTimings& t);
  // True when the link may be written from a direct send (the worker ended
  // for Close, or the driver is running).
  bool DirectWriteAllowed() const;
  void ResetParser() { Rx.Reset(); }

  std::atomic<bool> FActive{false};
  std::atomic<bool> FInHostmode{false};
  std::atomic<bool> FDestroying{false};
  std::atomic<bool> FStopRequested{false};
  std::atomic<bool> FThreadStarted{false};
  std::atomic<bool> FResyncing{false};
  std::atomic<bool> FResyncRequested{false};
  std::atomic<bool> FLastResyncOK{false};
  std::atomic<bool> FLeavingHostmode{false};
  std::atomic<bool> ProbeAbandoned{false};
  std::atomic<int> LossCount{0};
  std::atomic<uint64_t> NextResyncTime{0};
  std::atomic<uint64_t> LastRxTick{0};
  std::atomic<uint64_t> LastFrameTick{0};
  std::atomic<bool> FPollingEnabled{false};
  std::atomic<bool> FPollingPaused{false};
  std::atomic<uint32_t> PollInterval{500};
  std::atomic<uint64_t> LastPollTick{0};
  std::atomic<bool> PollFlags[kChannelTableSize];
  int PollCursor = 0;                          // worker only
  std::string MonitorHeader[kChannelTableSize];  // worker only
  // Writes "G" on the channel as a lock-step poll (worker only).
  void SendPoll(int channel);

private:
  // What the frame in flight was (its answer is handled accordingly).
  enum TOwedKind : uint8_t { okNone, okBlock, okPoll, okChannelList, okStateQuery, okLinkStateQuery, okOwnCall };
  struct TOwed {
    TOwedKind Kind = okNone;
    int Channel = 0;
    uint64_t SentAt = 0;
    int Timeouts = 0;
    bool OwnCallQuery = false;  // a queued "I" on channel 0
    bool Query = false;         // a status query of the window's own
    bool Connect = false;       // a connect ("C call"): refused, it ends the setup
  };
  // One channel's link: its number, and what the driver knows of it.
  enum TLinkPhase : uint8_t { lpFree, lpSetup, lpUp };
  struct TLinkSlot {
    uint64_t Number = 0;
    TLinkPhase Phase = lpFree;
    std::string Station;    // whole address
    // After a resync its state is being found out (the state answer, then
    // the link texts the TNC held): nothing of the channel is written.
    bool Settling = false;
    uint64_t FailedSetup = 0;  // the number of the last connect that failed
  };
  // After a resync, per channel: the link texts the TNC held when its state
  // was answered are history the state answer has overtaken. They are
  // read in order, with the frames between them, against the link the
  // window has: its end is its end (what its station sent before it is
  // still its own), a station that came and went meanwhile is no news,
  // and once they are read the state found is the channel's link.
  struct TReplay {
    bool Active = false;
    int TextsLeft = -1;      // link texts still held then (-1: not known)
    bool Own = false;        // what is read is still about the window's link
    TChannelStatus Truth;    // the state answer
    bool TruthSetup = false; // it found a connect in setup
    std::string Shadow;      // the station the texts read so far leave
    size_t Dropped = 0;      // bytes of stations the window never had
  };
  void OnFrame(uint8_t channel, uint8_t code, const uint8_t* data, size_t len) override;
  void OnFrameStart(uint8_t channel) override;
  void OnFramingError(uint8_t channel, uint8_t code) override;
  void DispatchFrame(uint8_t channel, uint8_t code, std::string data);
  bool LockStepActive() const;
  void BoundaryLost(uint8_t channel, uint8_t code, const char* why);
  // A state query's outcome (after a resync or at open); texts: the link
  // texts the TNC held for the channel then (-1: not known).
  void ApplyStateAnswer(int channel, const TChannelStatus& st, bool setup = false, int texts = -1);
  // A link text while the channel's held texts are read (see TReplay).
  void ReplayLinkText(int channel, bool end, const std::string& station);
  void FinishReplay(int channel);
  // A connect or end the TNC reported now.
  void LinkUp(int channel, const TChannelStatus& st);
  void LinkEnded(int channel, const std::string& leaving = {}, bool byTnc = false);
  // Under TxLock: the channel's link number advances to a link in phase
  // with station; what was given for the links before is taken off and
  // named.
  void AdvanceLink(int channel, TLinkPhase phase, std::string station, bool byTnc = false);
  // Under TxLock: what keeps the block from being written now.
  TTxHold HoldOf(const TTxBlock& block) const;
  // Under TxLock: whether the channel's information goes nowhere
  // because the link it was given for is over (stamped, named at once).
  bool StaleLink(int channel, uint64_t link) const;
  void Owe(TOwedKind kind, int channel);
  void ClearOwed();
  void HandleAnswer(uint8_t channel, uint8_t code, const std::string& data);
  // Worker turn: the next frame to go out, when nothing is in flight.
  void SendNext(uint64_t now);
  bool PollDue(uint64_t now) const;
  void CheckAnswerTimeout(uint64_t now);
  uint32_t AnswerTimeoutMs() const;
  // How long an idle turn may sleep: until the answer owed times out, the
  // next poll, or the next resync attempt.
  int IdleTimeoutMs(uint64_t now) const;
  // Probe helpers of ProbePass (1 found, 0 not, -1 stopped or line failed,
  // 2 the TNC echoes the probes: terminal mode).
  int ProbeUntilInvalid(const TProbeTimings& t);
  // How long a probe waits for an answer while the TNC gives nothing back.
  uint32_t SilentProbeWaitMs() const;
  void OwnCallAnswered(uint8_t code, const std::string& data);
  int WaitQuiet(uint32_t quietMs, uint32_t limitMs);
  // After a host-mode answer: brings the TNC to a frame boundary with
  // probes sent one at a time (1 at a boundary, 0 not found, -1 stopped or
  // line failed).
  int AlignByPatientProbes(const TProbeTimings& t);
  // Writes one probe and reads its answer into answer: waitMs for it to
  // begin, restMs after each piece (1 a host-mode error came whole, 0 not,
  // -1 stopped or line failed).
  int ProbeAndListen(uint32_t waitMs, uint32_t restMs, std::string& answer);
  // Probes enough to finish the probe frame begun since the last boundary,
  // so nothing half is left in the TNC when probing stops.
  void CompleteProbeFrame();
  // Reads until the two bytes of an empty answer came or until deadline.
  void AwaitLeaveAnswer(uint64_t deadline);
  int BoundaryConfirmed();
  int ReadSome(uint8_t* buf, int n, uint32_t waitMs);
  void QueueStateQueries();
  // What the open found on the channel no longer explains its link messages.
  void EndOpenState(int channel);
  void WorkerMain();
  // Waits until the queue is empty and the last block answered, for at
  // most limitMs from start; false when it gave up on a TNC that left a
  // frame unanswered for kCloseAnswerPatienceMs (counted from the later of
  // its sending and start). For a close the worker
  // then ends at once (nothing more goes into that TNC).
  bool WaitForTxFlush(uint64_t start, uint32_t limitMs, bool closing);
  // Worker: a flush waits and the frame in flight is overdue (the waiter
  // is told).
  bool FlushOverdue(uint64_t now);
  // Queues the pieces of one text of bytes bytes (see EnqueueTx); continued
  // marks every piece after the first as a continuation of it.
  bool EnqueuePieces(int channel, uint8_t kind, std::vector<std::string> pieces, size_t bytes, bool continued,
                     bool typed = false, bool file = false, bool query = false);
  // Under TxLock: counts the drop for its channel and keeps the report;
  // notify queues the event that tells the session.
  void RecordNotSent(TTxNotSent report, bool notify);
  // Closes the line after it reported itself gone and opens it again
  // (false when it cannot be opened now).
  bool ReopenLine(const std::shared_ptr<ITransport>& t);
  bool OnOwnerThread() const { return std::this_thread::get_id() == OwnerThread; }

  std::string Port;
  int Baud;
  std::shared_ptr<IClock> ClockPtr;
  bool RealTime = false;  // ClockPtr is the system clock
  TWorkerWake Wake;
  TGuardedPoster Poster;
  std::thread::id OwnerThread;

  std::mutex OpenCloseLock;  // Open and Close never overlap
  mutable std::mutex OpenFailureLock;
  std::string FOpenFailure;  // under OpenFailureLock
  void SetOpenFailure(std::string why);
  mutable std::mutex TransportLock;
  std::shared_ptr<ITransport> Transport;
  std::mutex WriteLock;

  mutable std::mutex TxLock;
  std::condition_variable TxChanged;  // a block was taken, finished or the queue emptied
  TTxQueues TxQueue;
  std::map<int, uint64_t> TxDrops;     // under TxLock
  std::vector<TTxNotSent> NotSentReports;  // under TxLock
  bool TxInFlight = false;            // under TxLock
  std::set<int> FileCut;              // under TxLock: channels whose file block was cut
  TTxFlush Flush;                     // the waits for the queue, and the answer owed

  mutable std::mutex EventLock;
  std::deque<TEventItem> EventQueue;   // under EventLock
  TEventQueueLoad Load;                // under EventLock (Events unused)
  bool WorkerHeld = false;             // under EventLock: wake it at room
  // Keeps its storage between turns, so a busy link does not allocate the
  // batch anew each tick.
  std::vector<TEventItem> EventBatch;  // owner thread; empty between turns
  std::atomic<bool> DrainPosted{false};
  std::atomic<int> DebugPostsWaiting{0};
  void PushEvent(TEventItem item);
  bool EventQueueFull() const;         // under EventLock
  bool HeldForWindow() const;          // EventBacklog held the worker back
  // Wakes a held worker once there is room again.
  void ReleaseHeldWorker();
  // After an event was queued: tells the owner through the poster.
  void EventQueued();
  // Posts one delivery to the owner unless one is already posted.
  void PostDrain();
  bool DeliveringEvents = false;       // owner thread

  mutable std::mutex StatusLock;
  TChannelStatus ChannelStatus[kChannelTableSize];
  TChannelStatus SeenStatus[kChannelTableSize];  // under StatusLock: as delivered
  // The latest status, whatever thread asks (the worker's own view).
  TChannelStatus CurrentStatus(int channel) const;
  std::string MyCall;  // under StatusLock

  THostmodeFrameParser Rx;  // worker only (and the opener before it starts)
  // Lock-step state, worker only.
  TOwed Owed;
  bool FramingLost = false;
  bool TerminalSuspected = false;  // the lost framing looked like text
  // Bytes came that answer nothing we sent (a channel we never write to, a
  // code host mode does not have, the TNC's error about a frame on such a
  // channel): a TNC talking text, or another program on the line. The
  // resync's outcome tells which (worker only).
  bool ForeignBytesSeen = false;
  bool ForeignBytesTold = false;   // the operator was told, once per open
  // Worker (and the opener before it starts), for the probing:
  bool LossByTimeout = false;      // the TNC stopped answering whole frames
  bool ProbeFromSilence = false;   // the TNC has given nothing back lately
  bool KnownBoundary = false;      // the TNC is at a frame boundary
  int ProbesSinceBoundary = 0;
  bool TerminalSeen = false;       // this attempt found it in terminal mode
  bool PassHeard = false;          // the TNC sent something during a pass
  // It answered a probe with a host-mode error: it is in host mode, and a
  // switch-on would be read as a frame (information, on a linked channel,
  // when it lands after a probe's channel byte).
  bool HostAnswerHeard = false;
  bool OpenProbing = false;        // the search of an open: nothing known yet
  // The line reported itself gone (read or write error, end of file): the
  // descriptor can never answer again; the next attempt reopens it.
  std::atomic<bool> LineFailed{false};
  int FailedAttempts = 0;          // resyncs in a row that failed (worker)
  std::atomic<int> Attempts{0};
  int SilentAttempts = 0;          // resyncs in a row that heard nothing
  bool OwnCallQueryDue = false;    // ask "I" before the link states
  bool RestartFound = false;       // report the restart with that answer
  bool LineBack = false;           // or, when it ran on, that the line is back
  bool QuietStateQueries = false;  // at open: links found are the start
  // Found up at open; a connect message the TNC still held for it shows
  // the link came up just then, and is announced after all.
  bool LinkFoundAtOpen[kChannelTableSize] = {};
  // Found free at open: a link message that ends a link there, with no
  // connect before it, ends the link the program had before the start
  // (the station left while the open ran; the TNC still held the message).
  bool FreeAtOpen[kChannelTableSize] = {};
  bool LastWasBlock = false;
  // Per channel, what went out of the typed line being sent (its pieces so
  // far): a cut piece names the whole line.
  std::string TypedSent[kChannelTableSize];
  // Under TxLock, per channel: the last typed piece queued did not end its
  // line, so the next typed text is the rest of that line (the window may
  // hand a long line over in pieces as room frees).
  bool TypedOpen[kChannelTableSize] = {};
  // Under TxLock, per channel: a typed line whose write was cut is not
  // complete yet; the rest of it, when it comes, is named, not sent.
  bool TypedCut[kChannelTableSize] = {};
  TLinkSlot Links[kChannelTableSize];       // under TxLock
  // Under TxLock: the link number as the owner knows it (ChannelLink).
  uint64_t SeenLink[kChannelTableSize] = {};
  TReplay Replays[kChannelTableSize];       // worker only
  int RepollChannel = -1;          // its answer carried something
  std::deque<int> DataWaiting;     // from the channel list
  std::deque<int> StateQueries;    // after a resync (kLinkStateQuery: "L")
  // The call a state answer named; the link state answer that follows
  // tells whether it is a link or a connect still in setup.
  std::string StateCall[kChannelTableSize];
  int ChannelListState = 0;        // 0 untried, 1 answered, -1 not offered
  std::atomic<bool> WorkerRunning{false};
  std::atomic<std::thread::id> WorkerId{};
  std::thread Worker;
};

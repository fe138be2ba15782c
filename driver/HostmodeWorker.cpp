// Worker loop, link-loss detection, resynchronisation and the probe
// procedure of TTNC3HostmodeBase.
#include "driver/uHostmodeTypes.h"

#include <algorithm>
#include <charconv>
#include <exception>

namespace {

constexpr uint32_t kIdlePauseMs = 5;
// Without a wake signal (a fake line or clock in the tests) an idle turn
// waits this long for input.
constexpr int kIdleWaitMs = 20;
// Everything that makes work for the worker signals it; this bound only
// keeps a missed case from stalling it for long.
constexpr uint64_t kIdleWaitLimitMs = 2000;
// An answer not complete this long after its frame (plus the time the line
// needs for two full frames) counts toward loss; two in a row are a loss.
constexpr uint32_t kAnswerTimeoutBaseMs = 1000;
constexpr int kTimeoutsForLoss = 2;
constexpr char kProbe = 0x01;
// A frame to the TNC is at most 3 + 256 bytes: this many probes finish any
// frame it may be in the middle of, and then form one probe frame more.
constexpr int kProbesPerPass = 270;
// Checks of the boundary before a pass gives up.
constexpr int kBoundaryChecks = 4;
constexpr uint32_t kSettleLimitMs = 30000;
// The switch-on: a TNC in terminal mode echoes it and handles one byte per
// pass; one already in host mode stays silent.
constexpr uint32_t kSwitchOnSilenceMs = 600;
constexpr uint32_t kSwitchOnQuietMs = 100;
constexpr uint32_t kSwitchOnLimitMs = 3000;
// A TNC in terminal mode may still be echoing earlier input, one byte a
// pass: the wait goes on while it does, up to this.
constexpr uint32_t kSwitchOnEchoLimitMs = 10000;
// While the TNC gives nothing back, a probe waits at least this long for
// an answer (and at least one answer time-out): a frozen or switched-off
// TNC gets a few bytes, not hundreds, and one that comes back is found
// within seconds.
constexpr uint32_t kSilentProbeWaitMs = 3000;
// Unanswered slow probes before a pass gives up (the attempt is reported
// failed and the next one starts at once): five make a whole probe frame
// from a boundary, which a TNC that is there answers.
constexpr int kSilentProbesPerPass = 5;
// A TNC that stays silent gets the switch-on only every so many attempts:
// one in host mode would read it as the start of a 75-byte frame, one in
// terminal mode with its echo off needs it.
constexpr int kSilentAttemptsPerSwitchOn = 3;
// An open knows nothing of the TNC yet: this many probes go at full speed
// (a whole probe frame from a boundary, which a TNC in host mode answers
// at once, also with the probes of an earlier run left in it); a TNC that
// answers none of them gets this many more, one per slow wait, and the
// open fails (about 6 s and 10 bytes for a TNC that is off).
constexpr int kOpenFastProbes = 5;
constexpr int kOpenSlowProbes = 2;
constexpr int kProbeFrameBytes = 5;  // 01 01 01 + two data bytes
// Answers of this many probes in a row that are nothing but a terminal's
// echo of them (a control character shows as "."; BEL when the line is
// full) mean terminal mode.
constexpr int kEchoAnswersForTerminal = 2;
// Probes sent one at a time to find the frame boundary each wait this
// long for an answer: a busy TNC takes 100 ms a pass and its answer 30 ms
// on a 9600 baud line, and a loaded host reads it late.
constexpr uint32_t kPatientProbeWaitMs = 300;
constexpr uint32_t kConfirmWindowMs = 1000;
constexpr uint32_t kConfirmTrailMs = 50;

std::string AppendMs(std::string s, uint64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof(buf), v);
  s.append(buf, r.ptr);
  return s;
}

bool OnlyEcho(const std::string& answer) {
  if (answer.empty()) return false;
  for (char c : answer)
    if (c != '.' && c != '\a' && c != '\r' && c != '\n') return false;
  return true;
}

bool HoldsInvalid(const std::string& answer) {
  std::string u = answer;
  for (char& c : u)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  const size_t pos = u.find("INVALID");
  // The whole error text: its NUL came.
  return pos != std::string::npos && u.find('\0', pos) != std::string::npos;
}

// The firmware's error about a frame on a channel it does not have (it
// answers on the channel the frame named): none of ours, which go to
// channels 0..10 and 255, so the TNC read bytes someone else wrote.
bool AnswersAForeignFrame(const std::string& answer) {
  if (answer.size() < 9) return false;
  const auto channel = static_cast<uint8_t>(answer[0]);
  return channel > 50 && channel != 255 && answer[1] == 2 && answer.compare(2, 7, "INVALID") == 0;
}

}  // namespace

uint32_t TTNC3HostmodeBase::AnswerTimeoutMs() const {
  const int baud = GetBaud() > 0 ? GetBaud() : 9600;
  return kAnswerTimeoutBaseMs + static_cast<uint32_t>(2u * 260u * 10u * 1000u / static_cast<unsigned>(baud));
}

void TTNC3HostmodeBase::CheckAnswerTimeout(uint64_t now) {
  if (Owed.Kind == okNone || !FInHostmode.load() || FResyncing.load()) return;
  if (now - Owed.SentAt < static_cast<uint64_t>(AnswerTimeoutMs()) * static_cast<uint64_t>(Owed.Timeouts + 1)) return;
  ++Owed.Timeouts;
  if (Owed.Kind == okChannelList && ChannelListState == 0) {
    // Never answered: this TNC does not offer the list.
    ChannelListState = -1;
    ClearOwed();
    return;
  }
  if (LossCount.fetch_add(1) + 1 >= kTimeoutsForLoss) {
    const uint64_t rx = now - LastRxTick.load();
    const uint64_t valid = now - LastFrameTick.load();
    DoDebug(AppendMs(AppendMs("Hostmode-Verlust (rx=", rx) + "ms, valid=", valid) + "ms)");
    // Every frame sent was whole: the TNC is at a boundary. Whether it
    // froze, restarted or is switched off, its answer to the probes tells.
    LossByTimeout = true;
    FInHostmode.store(false);
    LossCount.store(0);
    ClearOwed();
    FResyncRequested.store(true);
  }
}

bool TTNC3HostmodeBase::FlushOverdue(uint64_t now) {
  if (Owed.Kind == okNone) return false;
  {
    // Under the waiter's lock: it sees the give-up at its next look.
    std::lock_guard<std::mutex> lock(TxLock);
    if (!Flush.Overdue(now)) return false;
  }
  TxChanged.notify_all();
  return true;
}

int TTNC3HostmodeBase::IdleTimeoutMs(uint64_t now) const {
  uint64_t due = now + kIdleWaitLimitMs;
  auto earlier = [&due](uint64_t at) { due = at < due ? at : due; };
  if (Flush.Running() && Owed.Kind != okNone) earlier(Flush.PatienceEnd());
  if (const uint64_t resync = NextResyncTime.load(); resync != 0) earlier(resync);
  if (FInHostmode.load() && !FResyncing.load()) {
    if (Owed.Kind != okNone) {
      earlier(Owed.SentAt + static_cast<uint64_t>(AnswerTimeoutMs()) * static_cast<uint64_t>(Owed.Timeouts + 1));
    } else {
      // Held back this turn (a resync just ended): look again shortly.
      if (HasTxBlocks() || !StateQueries.empty()) earlier(now + kIdlePauseMs);
      // Held back for the window: its next delivery wakes the worker.
      if (FPollingEnabled.load() && !FPollingPaused.load() && !HeldForWindow())
        earlier(LastPollTick.load() + PollInterval.load());
    }
  }
  return MsUntil(now, due);
}

void TTNC3HostmodeBase::Execute() {
  uint8_t buf[256] = {};
  while (FActive.load() && !FStopRequested.load()) {
    try {
      uint64_t now = Clock().NowMs();
      const uint64_t due = NextResyncTime.load();
      if (due != 0 && now >= due) {
        NextResyncTime.store(0);
        FResyncRequested.store(true);
      }
      if (FResyncRequested.exchange(false)) {
        Resync();
        continue;
      }
      SendNext(now);

      auto t = GetTransport();
      const int n = (t && t->IsOpen()) ? t->Read(buf, sizeof(buf)) : -1;
      // Answers are judged late as of this read, not as of the end of the
      // wait below: a worker that got the processor late finds the answer
      // waiting in the line and reads it on its next turn.
      const uint64_t readAt = Clock().NowMs();
      if (n < 0) {
        // Reported once per loss; a line that stays broken is retried by
        // the resync timer instead of on every turn.
        LineFailed.store(true);
        ClearOwed();
        if (FInHostmode.exchange(false)) {
          DoDebug("Lesefehler, Resync wird ausgelöst");
          RequestResync();
        } else if (!IdleWait(nullptr, IdleTimeoutMs(Clock().NowMs()))) {
          // A broken line reports itself readable: only the signal and the
          // resync timer can make work.
          Clock().SleepMs(kIdlePauseMs);
        }
      } else if (n == 0) {
        const bool sendable = Owed.Kind == okNone && FInHostmode.load() && (HasTxBlocks() || !StateQueries.empty());
        if (!IdleWait(t, IdleTimeoutMs(Clock().NowMs())) && (sendable || t->WaitReadable(kIdleWaitMs) < 0))
          Clock().SleepMs(kIdlePauseMs);
      } else {
        ParseReceived(buf, static_cast<size_t>(n));
        LastRxTick.store(Clock().NowMs());
        // Bytes nobody asked for, or a frame left open after the answer.
        if (LockStepActive() && !FramingLost && Owed.Kind == okNone && Rx.GetState() != THostmodeFrameParser::rsChannel)
          BoundaryLost(0, 0, "Antwort ohne Anfrage");
      }

      if (FramingLost) {
        FramingLost = false;
        ClearOwed();
        if (FInHostmode.exchange(false)) FResyncRequested.store(true);
        continue;
      }
      CheckAnswerTimeout(readAt);
      if (FlushOverdue(readAt) && Flush.Closing()) break;  // the close goes on alone
    } catch (const std::exception& e) {
      DoDebug(std::string("Exception in Execute: ") + e.what());
    } catch (...) {
      DoDebug("Exception in Execute: unbekannter Fehler");
    }
  }
  ClearOwed();
}

void TTNC3HostmodeBase::RequestResync() {
  if (FStopRequested.load() || FResyncing.load() || !FActive.load()) return;
  // A line closed after it failed is opened again by the attempt.
  if (!GetTransport()) return;
  FResyncRequested.store(true);
  WakeWorker();
}

void TTNC3HostmodeBase::WriteSwitchOn() { WriteBytes(std::string("\x11\x18\x1bJHOST1\r")); }

int TTNC3HostmodeBase::ReadSome(uint8_t* buf, int n, uint32_t waitMs) {
  auto t = GetTransport();
  if (!t) return -1;
  const int r = t->Read(buf, n);
  if (r > 0) LastRxTick.store(Clock().NowMs());
  if (r < 0) LineFailed.store(true);
  if (r != 0) return r;
  const uint32_t step = waitMs < 5 ? waitMs : 5;
  if (step > 0 && t->WaitReadable(static_cast<int>(step)) < 0) Clock().SleepMs(step);
  return 0;
}

bool TTNC3HostmodeBase::SwitchOn() {
  auto t = GetTransport();
  if (!t) return false;
  t->Drain();
  WriteSwitchOn();
  const uint64_t start = Clock().NowMs();
  uint64_t last = 0;
  std::string echo;
  for (;;) {
    const uint64_t spent = Clock().NowMs() - start;
    if (spent >= kSwitchOnEchoLimitMs || (spent >= kSwitchOnLimitMs && Clock().NowMs() - last >= kSwitchOnQuietMs))
      break;
    if (FStopRequested.load()) {
      ProbeAbandoned.store(true);
      return false;
    }
    uint8_t b[64];
    const int n = ReadSome(b, sizeof(b), 5);
    if (n < 0) return false;
    const uint64_t now = Clock().NowMs();
    if (n > 0) {
      last = now;
      PassHeard = true;
      if (echo.size() < 512) echo.append(reinterpret_cast<const char*>(b), static_cast<size_t>(n));
      continue;
    }
    if (last == 0 && now - start >= kSwitchOnSilenceMs) break;  // no echo: host mode already
    const size_t cmd = echo.find("JHOST1");
    if (last != 0 && cmd != std::string::npos && echo.find('\n', cmd) != std::string::npos &&
        now - last >= kSwitchOnQuietMs) {
      // Only a TNC in terminal mode shows the command it was typed.
      TerminalSeen = true;
      break;
    }
  }
  return true;
}

bool TTNC3HostmodeBase::SwitchOnAndProbe(const TProbeTimings& tm) {
  auto t = GetTransport();
  if (!t) return false;
  ProbeAbandoned.store(false);
  t->Drain();
  // Probes are safe in any state: in host mode, also in the middle of a
  // frame of probes an earlier run left, they only make command frames;
  // in terminal mode they are echoed (and ^X clears them from the line).
  KnownBoundary = false;
  ProbesSinceBoundary = 0;
  TerminalSeen = PassHeard = HostAnswerHeard = false;
  OpenProbing = true;
  bool ok = ProbePass(tm);
  OpenProbing = false;
  const bool heard = PassHeard || TerminalSeen;
  if (!ok && heard && !HostAnswerHeard && !ProbeAbandoned.load() && !FStopRequested.load()) {
    // It talks, but not in frames: terminal mode wants the switch-on.
    if (SwitchOn()) ok = ProbePass(tm);
  }
  if (!ok || FStopRequested.load()) {
    // A TNC that said nothing may be frozen at a boundary: it gets whole
    // probe frames only, so it is at one again when it comes back.
    if (!heard) CompleteProbeFrame();
    return false;
  }
  t->Drain();
  return true;
}

void TTNC3HostmodeBase::CompleteProbeFrame() {
  const int rest = (kProbeFrameBytes - ProbesSinceBoundary % kProbeFrameBytes) % kProbeFrameBytes;
  if (rest == 0) return;
  if (WriteBytes(std::string(static_cast<size_t>(rest), kProbe)) == rest) ProbesSinceBoundary += rest;
}

uint32_t TTNC3HostmodeBase::SilentProbeWaitMs() const {
  const uint32_t answer = AnswerTimeoutMs();
  return answer > kSilentProbeWaitMs ? answer : kSilentProbeWaitMs;
}

int TTNC3HostmodeBase::ProbeUntilInvalid(const TProbeTimings& tm) {
  // Probes inside a long frame go unanswered until it is complete, so they
  // go fast; but a TNC that has given nothing back for an answer time-out
  // is silent, and gets one probe per slow wait until it speaks again.
  const bool silentAtStart =
      !OpenProbing && ProbeFromSilence && Clock().NowMs() - LastRxTick.load() >= AnswerTimeoutMs();
  bool fast = !silentAtStart;
  int slowProbes = 0;
  int echoes = 0;
  int unheard = 0;  // fast probes of an open that drew nothing at all
  bool heard = false;
  const int slowLimit = OpenProbing ? kOpenSlowProbes : kSilentProbesPerPass;
  for (int i = 0; i < kProbesPerPass; ++i) {
    if (FStopRequested.load()) {
      ProbeAbandoned.store(true);
      return -1;
    }
    if (!fast && slowProbes++ >= slowLimit) return 0;
    // The next probe only when this one stayed unanswered.
    std::string answer;
    const int got = ProbeAndListen(fast ? tm.ProbeWaitMs : SilentProbeWaitMs(), tm.ProbeWaitMs, answer);
    if (got != 0) return got;
    if (answer.empty()) {
      if (OpenProbing && fast && !heard && ++unheard >= kOpenFastProbes) {
        fast = false;
        slowProbes = 0;
      }
      continue;
    }
    // It speaks: whatever frame it is in may need many more probes.
    heard = true;
    fast = true;
    slowProbes = 0;
    // Echoed probes are no answers: terminal mode wants the switch-on.
    if (!OnlyEcho(answer))
      echoes = 0;
    else if (++echoes >= kEchoAnswersForTerminal)
      return 2;
  }
  return 0;
}

int TTNC3HostmodeBase::WaitQuiet(uint32_t quietMs, uint32_t limitMs) {
  const uint64_t start = Clock().NowMs();
  uint64_t quietSince = start;
  while (Clock().NowMs() - quietSince < quietMs) {
    if (FStopRequested.load()) {
      ProbeAbandoned.store(true);
      return -1;
    }
    if (Clock().NowMs() - start >= limitMs) return 0;
    uint8_t b[256];
    const int n = ReadSome(b, sizeof(b), quietMs);
    if (n < 0) return -1;
    if (n > 0) quietSince = Clock().NowMs();
  }
  return 1;
}

int TTNC3HostmodeBase::ProbeAndListen(uint32_t waitMs, uint32_t restMs, std::string& answer) {
  if (WriteBytes(std::string(1, kProbe)) != 1) return -1;
  ++ProbesSinceBoundary;
  answer.clear();
  // An answer that started is read to its end.
  uint64_t deadline = Clock().NowMs() + waitMs;
  while (Clock().NowMs() < deadline) {
    if (FStopRequested.load()) {
      ProbeAbandoned.store(true);
      return -1;
    }
    uint8_t b[64];
    const int n = ReadSome(b, sizeof(b), static_cast<uint32_t>(deadline - Clock().NowMs()));
    if (n < 0) return -1;
    if (n == 0) continue;
    PassHeard = true;
    if (answer.size() < 1024) answer.append(reinterpret_cast<const char*>(b), static_cast<size_t>(n));
    if (HoldsInvalid(answer)) {
      HostAnswerHeard = true;
      if (AnswersAForeignFrame(answer)) ForeignBytesSeen = true;
      return 1;
    }
    deadline = Clock().NowMs() + restMs;
  }
  return 0;
}

int TTNC3HostmodeBase::AlignByPatientProbes(const TProbeTimings& tm) {
  // The fast probes went on while the TNC's answer was on its way, so it
  // may hold the first bytes of another probe frame: a check frame sent
  // now would be read from the middle of it, its code byte as that of a
  // frame on channel 1 (information, on air to a linked station). Single
  // probes, each given time for its answer, finish that frame; the first
  // answer then belongs to the last probe, and nothing follows it.
  for (int i = 0; i < kProbeFrameBytes; ++i) {
    if (FStopRequested.load()) {
      ProbeAbandoned.store(true);
      return -1;
    }
    std::string answer;
    const int got = ProbeAndListen(kPatientProbeWaitMs, tm.ProbeWaitMs, answer);
    if (got != 0) return got;
    if (!answer.empty()) return 0;  // not the answer to a probe frame
  }
  return 0;
}

int TTNC3HostmodeBase::BoundaryConfirmed() {
  if (WriteFrame(0, 1, "JHOST1") != 9) return -1;
  std::string answer;
  const uint64_t start = Clock().NowMs();
  uint64_t trailFrom = 0;
  for (;;) {
    if (FStopRequested.load()) {
      ProbeAbandoned.store(true);
      return -1;
    }
    const uint64_t now = Clock().NowMs();
    if (trailFrom == 0 && now - start >= kConfirmWindowMs) break;
    if (trailFrom != 0 && now - trailFrom >= kConfirmTrailMs) break;
    uint8_t b[64];
    const int n = ReadSome(b, sizeof(b), 5);
    if (n < 0) return -1;
    if (n == 0) continue;
    answer.append(reinterpret_cast<const char*>(b), static_cast<size_t>(n));
    if (answer.size() > 2) return 0;
    if (answer.size() == 2) trailFrom = Clock().NowMs();  // nothing may follow
  }
  return answer == std::string(2, '\0') ? 1 : 0;
}

bool TTNC3HostmodeBase::ProbePass(const TProbeTimings& tm) {
  ProbeAbandoned.store(false);
  for (int check = 0; check < kBoundaryChecks; ++check) {
    const int found = ProbeUntilInvalid(tm);
    if (found == 2) TerminalSeen = true;
    if (found != 1) return false;
    // From a known boundary every five probes make one frame: the rest of
    // an unfinished one is sent, so the check below does not run into it
    // (it would be information, sent on the air on a linked channel).
    if (KnownBoundary) {
      for (int k = ProbesSinceBoundary % 5; k != 0 && k < 5; ++k) {
        if (!PauseMs(tm.ProbeWaitMs) || WriteBytes(std::string(1, kProbe)) != 1) return false;
        ++ProbesSinceBoundary;
      }
    }
    // An early INVALID may answer a probe of a backlog the TNC is still
    // working through: only a quiet line shows where it stands.
    if (WaitQuiet(tm.QuietMs, kSettleLimitMs) < 0) return false;
    if (!KnownBoundary) {
      const int aligned = AlignByPatientProbes(tm);
      if (aligned < 0) return false;
      if (aligned == 0) continue;
    }
    const int r = BoundaryConfirmed();
    if (r < 0) return false;
    if (r > 0) return true;
    KnownBoundary = false;
  }
  return false;
}

bool TTNC3HostmodeBase::ReopenLine(const std::shared_ptr<ITransport>& t) {
  // Like the AGWPE driver's reconnect: a pulled serial line (a USB or
  // Bluetooth TNC) comes back as a new device, a node's socket as a new
  // connection; only a new open reaches the TNC.
  t->Close();
  if (FStopRequested.load() || !t->Open()) return false;
  LineFailed.store(false);
  Rx.Reset();
  return true;
}

void TTNC3HostmodeBase::Resync() {
  auto t = GetTransport();
  if (FStopRequested.load() || FResyncing.load() || !t) return;
  FResyncing.store(true);
  struct TClear {
    std::atomic<bool>& F;
    ~TClear() { F.store(false); }
  } clear{FResyncing};

  Attempts.fetch_add(1);
  // A link that stays lost is told once, not at every attempt.
  const bool told = FailedAttempts > 0;
  if (!told) DoDebug("=== RESYNC gestartet ===");
  // The queue is kept: every block that went out was written whole (one
  // whose write was cut was taken off and named), and what waits goes
  // out, in order, once host mode is back.
  ClearOwed();
  RepollChannel = -1;
  DataWaiting.clear();
  bool reopened = false;
  if (LineFailed.load() || !t->IsOpen()) {
    if (!ReopenLine(t)) {
      if (FStopRequested.load()) return;
      ++FailedAttempts;
      FInHostmode.store(false);
      NextResyncTime.store(Clock().NowMs() + kResyncRetryMs);
      if (!told) {
        DoDebug("Verbindung zum TNC verloren \xE2\x80\x93 neuer Versuch alle 5 s");
        PostResyncResult(false);
      } else {
        FLastResyncOK.store(false);
      }
      return;
    }
    reopened = true;
    KnownBoundary = false;
    ProbesSinceBoundary = 0;
    SilentAttempts = 0;
  }
  t->Drain();
  ProbeAbandoned.store(false);
  const TProbeTimings tm;
  bool ok = false;
  // A TNC that talks text is in terminal mode, where anything may go out
  // over the air: the switch-on goes first, not probes.
  const bool terminal = TerminalSuspected;
  TerminalSuspected = false;
  TerminalSeen = PassHeard = HostAnswerHeard = false;
  // After a silent attempt without the switch-on the probes it sent are
  // still counted from the same boundary.
  if (!reopened && !(KnownBoundary && SilentAttempts > 0)) {
    KnownBoundary = LossByTimeout;
    ProbesSinceBoundary = 0;
  }
  LossByTimeout = false;
  // Only a TNC that left whole frames unanswered is taken for silent; one
  // that talked out of turn, or a resync the operator asked for, is probed
  // at full speed. A line opened anew is probed as at the open.
  ProbeFromSilence = !reopened && (KnownBoundary || SilentAttempts > 0);
  OpenProbing = reopened;
  if (!terminal) ok = ProbePass(tm);
  bool silent = false;
  if (!ok && !ProbeAbandoned.load() && !FStopRequested.load() && !LineFailed.load()) {
    silent = !terminal && !TerminalSeen && !PassHeard;
    // A TNC that answered in host mode is only probed again, later.
    if (!HostAnswerHeard && (reopened || !silent || ++SilentAttempts % kSilentAttemptsPerSwitchOn == 0)) {
      KnownBoundary = false;
      if (SwitchOn()) ok = ProbePass(tm);
      silent = silent && !PassHeard && !TerminalSeen;
    }
  }
  OpenProbing = false;
  if (FStopRequested.load()) {
    // Abandoned for Close: the probes left the framing unknown, so Close
    // must not try to leave host mode through it. Counted from a known
    // boundary, the probe frame begun is finished: a probe left behind
    // would make the next switch-on a frame of information to the station
    // linked on channel 1.
    if (KnownBoundary) CompleteProbeFrame();
    FInHostmode.store(false);
    return;
  }
  const bool lineGone = LineFailed.load();
  if (lineGone) {
    // The descriptor can never answer: closed now, opened again at the
    // next attempt.
    t->Close();
    ok = false;
    silent = false;
  } else {
    t->Drain();
  }
  if (ok || !silent) KnownBoundary = false;
  if (ok) {
    FInHostmode.store(true);
    LossCount.store(0);
    NextResyncTime.store(0);
    Rx.Reset();
    for (auto& h : MonitorHeader) h.clear();
    SilentAttempts = 0;
    FailedAttempts = 0;
    // A TNC that had to be switched on again has restarted: its call tells
    // the session, which sets it up anew. One behind a line that was gone
    // and that ran on in host mode is set up anew too (what it went
    // through meanwhile is not known), but it did not restart. It may have
    // lost its links: every polled channel is asked, and links that are
    // gone are reported ended.
    RestartFound = TerminalSeen;
    LineBack = reopened && !TerminalSeen;
    OwnCallQueryDue = true;
    QueueStateQueries();
    const uint64_t now = Clock().NowMs();
    LastRxTick.store(now);
    LastFrameTick.store(now);
    // The bytes that broke the framing came from no restarted TNC (its echo
    // would have shown) and from no line that went away: someone else.
    if (ForeignBytesSeen && !TerminalSeen && !reopened && !ForeignBytesTold) {
      const std::string note = t->ForeignBytesNote();
      ForeignBytesTold = !note.empty();
      if (ForeignBytesTold) DoDebug(note);
    }
    ForeignBytesSeen = false;
    DoDebug("Resync erfolgreich");
    PostResyncResult(true);
    WakeWorker();
  } else {
    ++FailedAttempts;
    FInHostmode.store(false);
    // A TNC that went quiet (switched off) explains what came before.
    if (silent || lineGone) ForeignBytesSeen = false;
    // A silent TNC was waited for already (each such attempt lasts
    // seconds): the slow probing goes on. Anything else waits.
    NextResyncTime.store(Clock().NowMs() + (silent && !reopened ? 1 : kResyncRetryMs));
    if (!told) {
      // The failure itself is told by the window (OnResync); only a reason
      // it cannot know is logged.
      if (lineGone) DoDebug("Leitung zum TNC getrennt \xE2\x80\x93 neuer Versuch alle 5 s");
      PostResyncResult(false);
    } else {
      FLastResyncOK.store(false);
    }
  }
}

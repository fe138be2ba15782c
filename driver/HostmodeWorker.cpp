// Worker loop, link-loss detection, resynchronisation and the probe
// procedure of TTNC3HostmodeBase.
#include "driver/uHostmodeTypes.h"

#include <charconv>
#include <exception>

namespace {

constexpr uint32_t kIdlePauseMs = 5;
// On a line that can wait for input, an idle turn waits for it instead of
// sleeping: received bytes are read at once, and an idle link wakes the
// worker less often. A block queued meanwhile waits at most this long.
constexpr int kIdleWaitMs = 20;
constexpr uint64_t kRxSilenceMs = 5000;
constexpr uint64_t kFrameSilenceMs = 6000;
constexpr int kSilentTurnsForLoss = 2;
constexpr uint64_t kResyncRetryMs = 5000;
constexpr int kProbesPerPass = 20;
constexpr char kProbe = 0x01;
// Probe frames are 5 bytes: a TNC at a frame boundary answers one of the
// first five probes.
constexpr int kProbesBeforeFlush = 5;
// A frame to the TNC is at most 3 + 256 bytes; this many probe bytes finish
// any frame the TNC may be in the middle of, whatever it has seen so far.
constexpr size_t kFrameFlushProbes = 260;
// After such a flush the TNC answers a run of probe frames; wait until the
// line has been quiet this long (at most the limit) before probing again.
constexpr uint32_t kSettleQuietMs = 300;
constexpr uint32_t kSettleLimitMs = 10000;

std::string AppendMs(std::string s, uint64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof(buf), v);
  s.append(buf, r.ptr);
  return s;
}

bool HoldsInvalid(const std::string& answer) {
  std::string u = answer;
  for (char& c : u)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return u.find("INVALID") != std::string::npos;
}

}  // namespace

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
      if (HasTxBlocks()) SendNextBlock();

      auto t = GetTransport();
      const int n = (t && t->IsOpen()) ? t->Read(buf, sizeof(buf)) : -1;
      if (n < 0) {
        // Reported once per loss; a line that stays broken is retried by
        // the resync timer instead of on every turn.
        if (FInHostmode.exchange(false)) {
          DoDebug("Lesefehler, Resync wird ausgelöst");
          RequestResync();
        } else {
          Clock().SleepMs(kIdlePauseMs);
        }
      } else if (n == 0) {
        if (HasTxBlocks() || t->WaitReadable(kIdleWaitMs) < 0) Clock().SleepMs(kIdlePauseMs);
      } else {
        ParseReceived(buf, static_cast<size_t>(n));
        LastRxTick.store(Clock().NowMs());
      }

      now = Clock().NowMs();
      if (FPollingEnabled.load() && FInHostmode.load() && !FResyncing.load() && !FPollingPaused.load() &&
          now - LastPollTick.load() >= PollInterval.load()) {
        LastPollTick.store(now);
        Poll();
      }

      if (FInHostmode.load() && !FResyncing.load()) {
        const uint64_t rx = now - LastRxTick.load();
        const uint64_t valid = now - LastFrameTick.load();
        if (rx > kRxSilenceMs || valid > kFrameSilenceMs) {
          if (LossCount.fetch_add(1) + 1 >= kSilentTurnsForLoss) {
            DoDebug(AppendMs(AppendMs("Hostmode-Verlust (rx=", rx) + "ms, valid=", valid) + "ms)");
            FInHostmode.store(false);
            LossCount.store(0);
            FResyncRequested.store(true);
          }
        } else {
          LossCount.store(0);
        }
      }
    } catch (const std::exception& e) {
      DoDebug(std::string("Exception in Execute: ") + e.what());
    } catch (...) {
      DoDebug("Exception in Execute: unbekannter Fehler");
    }
  }
}

void TTNC3HostmodeBase::RequestResync() {
  if (FStopRequested.load() || FResyncing.load() || !FActive.load()) return;
  auto t = GetTransport();
  if (!t || !t->IsOpen()) return;
  FResyncRequested.store(true);
}

void TTNC3HostmodeBase::WriteSwitchOn() { WriteBytes(std::string("\x11\x18\x1bJHOST1\r")); }

bool TTNC3HostmodeBase::SwitchOnAndProbe(const TProbeTimings& tm) {
  auto t = GetTransport();
  if (!t) return false;
  t->Drain();
  WriteSwitchOn();
  if (!PauseMs(500)) return false;
  const bool ok = ProbePass(tm);
  if (!ok || FStopRequested.load()) return false;
  t->Drain();
  return true;
}

bool TTNC3HostmodeBase::ProbePass(const TProbeTimings& tm) {
  ProbeAbandoned.store(false);
  auto t = GetTransport();
  if (!t) return false;

  // 1: the TNC answered "INVALID"; 0: no such answer; -1: stopped or the
  // line failed, so further probing is pointless.
  auto probeOnce = [&]() -> int {
    if (FStopRequested.load()) {
      ProbeAbandoned.store(true);
      return -1;
    }
    if (WriteBytes(std::string(1, kProbe)) != 1) return -1;
    if (!PauseMs(tm.ProbeWaitMs)) {
      ProbeAbandoned.store(true);
      return -1;
    }
    std::string answer;
    const uint64_t deadline = Clock().NowMs() + tm.ReadWindowMs;
    for (;;) {
      if (FStopRequested.load()) {
        ProbeAbandoned.store(true);
        return -1;
      }
      uint8_t b = 0;
      const int n = t->Read(&b, 1);
      if (n == 1) {
        if (b == 0) break;
        if (answer.size() < 1024) answer.push_back(static_cast<char>(b));
        continue;
      }
      if (n < 0) return -1;
      if (Clock().NowMs() >= deadline) break;
      Clock().SleepMs(10);
    }
    return HoldsInvalid(answer) ? 1 : 0;
  };

  // A TNC at a frame boundary answers by the fifth probe. Silence then
  // means it is not in host mode, or it sits inside a long frame (it was
  // already in host mode, and the switch-on bytes became the head of a
  // frame). Finish any such frame once, let the answers pass, and go on
  // probing: a few more single probes realign.
  bool flushed = false;
  auto flush = [&]() -> bool {
    flushed = true;
    if (WriteBytes(std::string(kFrameFlushProbes, kProbe)) != static_cast<int>(kFrameFlushProbes)) return false;
    const uint64_t settleEnd = Clock().NowMs() + kSettleLimitMs;
    uint64_t quietSince = Clock().NowMs();
    while (Clock().NowMs() - quietSince < kSettleQuietMs && Clock().NowMs() < settleEnd) {
      if (FStopRequested.load()) {
        ProbeAbandoned.store(true);
        return false;
      }
      uint8_t sink[256];
      const int n = t->Read(sink, sizeof(sink));
      if (n < 0) return false;
      if (n > 0)
        quietSince = Clock().NowMs();
      else
        Clock().SleepMs(10);
    }
    return true;
  };

  for (int i = 1; i <= kProbesPerPass; ++i) {
    const int r = probeOnce();
    if (r != 0) return r > 0;
    if (tm.GapMs && !PauseMs(tm.GapMs)) {
      ProbeAbandoned.store(true);
      return false;
    }
    if (i == kProbesBeforeFlush && !flushed && !flush()) return false;
  }
  return false;
}

void TTNC3HostmodeBase::Resync() {
  auto t = GetTransport();
  if (FStopRequested.load() || FResyncing.load() || !t || !t->IsOpen()) return;
  FResyncing.store(true);
  struct TClear {
    std::atomic<bool>& F;
    ~TClear() { F.store(false); }
  } clear{FResyncing};

  DoDebug("=== RESYNC gestartet ===");
  ClearTxQueue();
  t->Drain();
  bool ok = ProbePass({100, 500, 0});
  if (!ok && !ProbeAbandoned.load() && !FStopRequested.load()) {
    t->Drain();
    WriteSwitchOn();
    if (PauseMs(500)) {
      t->Drain();
      ok = ProbePass({30, 200, 0});
    }
  }
  if (FStopRequested.load()) {
    // Abandoned for Close: the probes left the framing unknown, so Close
    // must not try to leave host mode through it.
    FInHostmode.store(false);
    return;
  }
  // No top-up probes: the answer already proved a frame boundary, and more
  // probe bytes would leave the TNC in the middle of a frame.
  t->Drain();
  if (ok) {
    FInHostmode.store(true);
    LossCount.store(0);
    NextResyncTime.store(0);
    // Channel statuses are kept: links that survived must still be able
    // to report their end.
    Rx.Reset();
    const uint64_t now = Clock().NowMs();
    LastRxTick.store(now);
    LastFrameTick.store(now);
    DoDebug("Resync erfolgreich");
  } else {
    DoDebug("Resync fehlgeschlagen");
    FInHostmode.store(false);
    NextResyncTime.store(Clock().NowMs() + kResyncRetryMs);
  }
  PostResyncResult(ok);
}

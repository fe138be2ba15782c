// The AGWPE driver's worker loop: sending, reading, connect and disconnect
// time-outs, the periodic outstanding-frames query, resync and reconnect.
#include "driver/AgwpeConnectNotice.h"
#include "driver/uDireWolfAGWPE.h"

#include <exception>

namespace {

constexpr uint64_t kReconnectDelayMs = 5000;
constexpr uint64_t kHeardWindowMs = 5000;
constexpr uint64_t kConnectTimeoutMs = 35000;
constexpr uint64_t kConnectReportSecs = 20;
constexpr uint64_t kDisconnectTimeoutMs = 5000;
constexpr uint64_t kOutstandingPollMs = 30000;
constexpr uint32_t kDownPauseMs = 100;
// Blocks go out at least this far apart, and without a wake signal (a fake
// line or clock in the tests) an idle turn pauses this long.
constexpr uint32_t kIdlePauseMs = 10;
// Everything that makes work for the worker signals it; this bound only
// keeps a missed case from stalling it for long.
constexpr uint64_t kIdleWaitLimitMs = 2000;

// The worker reads `now` before a block it sends may store a later start:
// such a start counts as no time passed, never as a wrapped huge span.
uint64_t Since(uint64_t now, uint64_t start) { return now > start ? now - start : 0; }

}  // namespace

void TTNC3HostmodeAGWPE::Execute() {
  uint8_t buf[1024];
  uint64_t prevNow = Clock().NowMs();
  while (!StopRequested()) {
    try {
      if (HeardPending && prevNow - HeardRequestTime > kHeardWindowMs) HeardPending = false;
      TryReconnect(Clock().NowMs());
      if (!Active()) {
        if (!IdleWait(nullptr, MsUntil(Clock().NowMs(), ReconnectDue(Clock().NowMs())))) Clock().SleepMs(kDownPauseMs);
        prevNow = Clock().NowMs();
        continue;
      }
      const uint64_t now = Clock().NowMs();
      prevNow = now;
      // A wake-up for the next queued block must not shorten the spacing.
      if (HasTxBlocks() && InHostmode() && (!RealTimeClock() || Since(now, LastBlockTick) >= kIdlePauseMs)) {
        SendNextBlock();
        LastBlockTick = Clock().NowMs();
      }

      auto t = GetTransport();
      if (EventBacklog()) {
        // The window has not taken in what waits: the server's further
        // frames stay with TCP, whose window closes, until it has. Blocks
        // and time-outs go on.
        if (InHostmode()) RunChannelTimers(now);
        if (FResyncRequested.exchange(false)) {
          Resync();
          continue;
        }
        if (!IdleWait(nullptr, MsUntil(Clock().NowMs(), NextDue(Clock().NowMs())))) Clock().SleepMs(kIdlePauseMs);
        continue;
      }
      const int n = (t && t->IsOpen()) ? t->Read(buf, sizeof(buf)) : -1;
      if (n < 0) {
        LinkLost(now);
        continue;
      }
      if (n > 0) {
        ParseReceived(buf, static_cast<size_t>(n));
        LastRxTick.store(now);
        if (Parser.Broken()) {
          StreamBroken(now);
          continue;
        }
      }
      if (InHostmode()) RunChannelTimers(now);
      if (FResyncRequested.exchange(false)) {
        Resync();
        continue;
      }
      if (n == 0 && !IdleWait(t, MsUntil(Clock().NowMs(), NextDue(Clock().NowMs())))) Clock().SleepMs(kIdlePauseMs);
    } catch (const std::exception& e) {
      DoDebug(std::string("Exception in AGWPE.Execute: ") + e.what());
    } catch (...) {
      DoDebug("Exception in AGWPE.Execute: unbekannter Fehler");
    }
  }
}

void TTNC3HostmodeAGWPE::TryReconnect(uint64_t now) {
  if (Active() || ReconnectTime == 0 || now < ReconnectTime) return;
  if (!AutoReconnect.load() && !ResyncAttemptPending) return;
  DoDebug("AGWPE: Reconnect-Versuch...");
  ReconnectTime = 0;
  auto t = CreateTransport();
  // Published before the connect, so Close can interrupt it.
  SetTransport(t);
  Parser.Reset();
  const bool ok = t && !StopRequested() && t->Open() && EnterHostmode() && !StopRequested();
  if (ok) {
    FActive.store(true);
    FInHostmode.store(true);
    const uint64_t at = Clock().NowMs();
    LastRxTick.store(at);
    LastFrameTick.store(at);
    DoDebug("AGWPE: Reconnect erfolgreich");
    QueueEvent(etStatus, 0, "*** TNC wiederverbunden ***");
  } else {
    if (t) t->Close();
    SetTransport(nullptr);
    FActive.store(false);
    FInHostmode.store(false);
    ReconnectTime = now + kReconnectDelayMs;
  }
  if (ResyncAttemptPending) {
    ResyncAttemptPending = false;
    PostResyncResult(ok);
  }
}

void TTNC3HostmodeAGWPE::LinkLost(uint64_t now) {
  DoDebug("TCP-Verbindung zu AGWPE verloren");
  FInHostmode.store(false);
  FActive.store(false);
  ReconnectTime = now + kReconnectDelayMs;
  if (auto t = GetTransport()) t->Close();
  SetTransport(nullptr);
  Parser.Reset();
  QueueEvent(etStatus, 0, "*** TNC-Verbindung verloren ***");
  // The server dropped every connection with the link: the owner must not
  // keep showing them, nor send queued data to them after the reconnect.
  DropForLostConnections();
  FreeAllSlotsWithEvents();
}

void TTNC3HostmodeAGWPE::StreamBroken(uint64_t now) {
  const std::string len = AgwDecimal(Parser.BadLength());
  DoDebug("AGWPE: Rahmen mit unm\xC3\xB6glicher L\xC3\xA4nge " + len + " empfangen");
  // Only a new connection finds the start of a frame again.
  QueueEvent(etStatus, 0,
             "*** AGWPE-Datenstrom gest\xC3\xB6rt (L\xC3\xA4nge " + len + ") \xE2\x80\x93 Verbindung wird neu aufgebaut ***");
  LinkLost(now);
}

uint64_t TTNC3HostmodeAGWPE::ReconnectDue(uint64_t now) const {
  const bool retrying = ReconnectTime != 0 && (AutoReconnect.load() || ResyncAttemptPending);
  return retrying && ReconnectTime < now + kIdleWaitLimitMs ? ReconnectTime : now + kIdleWaitLimitMs;
}

uint64_t TTNC3HostmodeAGWPE::NextDue(uint64_t now) const {
  uint64_t due = now + kIdleWaitLimitMs;
  auto earlier = [&due](uint64_t at) { due = at < due ? at : due; };
  if (HasTxBlocks()) earlier(LastBlockTick + kIdlePauseMs);
  if (HeardPending) earlier(HeardRequestTime + kHeardWindowMs + 1);
  if (!InHostmode()) return due;
  for (int ch = 1; ch < kChannelTableSize; ++ch) {
    const TAGWChannel& slot = Channels[ch];
    if (!slot.InUse) continue;
    if (slot.State == 1 && ConnectStart[ch] != 0) {
      // The next progress report (every 20 s) and the time-out.
      const uint64_t secs = Since(now, ConnectStart[ch]) / 1000;
      earlier(ConnectStart[ch] + (secs / kConnectReportSecs + 1) * kConnectReportSecs * 1000);
      earlier(ConnectStart[ch] + kConnectTimeoutMs + 1);
    }
    if (slot.State == 3 && DisconnectStart[ch] != 0) earlier(DisconnectStart[ch] + kDisconnectTimeoutMs + 1);
    if (ConnectionOutstanding[ch].load() > 0) earlier(LastConnectionQuery[ch] + 1000);
  }
  earlier(LastOutstandingPoll + kOutstandingPollMs);
  return due;
}

void TTNC3HostmodeAGWPE::RunChannelTimers(uint64_t now) {
  for (int ch = 1; ch < kChannelTableSize; ++ch) {
    TAGWChannel& slot = Channels[ch];
    if (!slot.InUse || slot.State != 1 || ConnectStart[ch] == 0) continue;
    const uint64_t secs = Since(now, ConnectStart[ch]) / 1000;
    if (secs != 0 && secs % kConnectReportSecs == 0 && LastConnectReport[ch] != secs) {
      LastConnectReport[ch] = secs;
      QueueEvent(etStatus, ch,
                 "*** Verbindungsaufbau mit " + slot.RemoteCall + " l\xC3\xA4uft (" +
                     AgwDecimal(static_cast<long long>(secs)) + " s)... ***");
    }
  }
  for (int ch = 1; ch < kChannelTableSize; ++ch) {
    TAGWChannel& slot = Channels[ch];
    if (!slot.InUse || slot.State != 1 || ConnectStart[ch] == 0 || Since(now, ConnectStart[ch]) <= kConnectTimeoutMs)
      continue;
    WriteAGWFrame('d', slot.Port, slot.LocalCall, slot.RemoteCall, "", kAGWPidText);
    slot.State = 3;
    // A server may never confirm an attempt it gave up (direwolf does
    // not): free the channel like any other disconnect after 5 s.
    DisconnectStart[ch] = now;
    ConnectStart[ch] = 0;
    LastConnectReport[ch] = 0;
    QueueEvent(etStatus, ch, AgwpeConnectGivenUpNotice(slot.RemoteCall, kConnectTimeoutMs / 1000));
  }
  for (int ch = 1; ch < kChannelTableSize; ++ch) {
    const TAGWChannel& slot = Channels[ch];
    if (!slot.InUse || slot.State != 3 || DisconnectStart[ch] == 0 || Since(now, DisconnectStart[ch]) <= kDisconnectTimeoutMs)
      continue;
    FreeSlot(ch, true);
    QueueEvent(etStatus, ch, "*** Kanal " + AgwDecimal(ch) + " getrennt ***");
  }
  // A connection with frames still at the server is asked again until they
  // are out, so a paced sender sees the count fall.
  for (int ch = 1; ch < kChannelTableSize; ++ch) {
    if (Channels[ch].InUse && ConnectionOutstanding[ch].load() > 0 && Since(now, LastConnectionQuery[ch]) >= 1000)
      AskConnectionOutstanding(ch, now);
  }
  if (Since(now, LastOutstandingPoll) >= kOutstandingPollMs) {
    LastOutstandingPoll = now;
    WriteAGWFrame('y', 0, "", "", "", 0);
  }
}

void TTNC3HostmodeAGWPE::Resync() {
  if (StopRequested()) return;
  const uint64_t now = Clock().NowMs();
  FResyncing.store(true);
  DoDebug("=== AGWPE Resync: TCP-Reconnect ===");
  DropForLostConnections();
  FreeAllSlotsWithEvents();
  ResetChannels();
  if (auto t = GetTransport()) t->Close();
  SetTransport(nullptr);
  Parser.Reset();
  FActive.store(false);
  FInHostmode.store(false);
  ReconnectTime = now + kReconnectDelayMs;
  // The outcome is that of the reconnect that follows (TryReconnect).
  ResyncAttemptPending = true;
  FResyncing.store(false);
}

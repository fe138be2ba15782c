// The links of TTNC3HostmodeBase's channels: each channel's link number,
// advanced by every connect and every end, what it holds back while a
// link is in setup or being found out, what an end takes off and names,
// and the reading of the link texts a TNC held through an outage.
#include "driver/LinkStatusText.h"
#include "driver/uHostmodeTypes.h"

#include <charconv>

namespace {

std::string Decimal(size_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof(buf), v);
  return std::string(buf, r.ptr);
}

}  // namespace

uint64_t TTNC3HostmodeBase::ChannelLink(int channel) const {
  if (channel < 1 || channel >= kChannelTableSize) return 0;
  std::lock_guard<std::mutex> lock(TxLock);
  return SeenLink[channel];
}

void TTNC3HostmodeBase::AdvanceLink(int channel, TLinkPhase phase, std::string station, bool byTnc) {
  TLinkSlot& l = Links[channel];
  TTxNotSent report;
  report.Channel = channel;
  report.ConnectionEnded = !byTnc;
  report.SetupFailed = !byTnc && l.Phase == lpSetup;
  report.Station = l.Station;
  if (l.Phase == lpSetup) l.FailedSetup = l.Number;
  ++l.Number;
  l.Phase = phase;
  l.Station = std::move(station);
  TypedOpen[channel] = false;
  TypedCut[channel] = false;
  if (TxQueue.TakeStale(channel, l.Number, report)) RecordNotSent(std::move(report), true);
}

bool TTNC3HostmodeBase::StaleLink(int channel, uint64_t link) const { return link != Links[channel].Number; }

TTxHold TTNC3HostmodeBase::HoldOf(const TTxBlock& b) const {
  if (b.Channel < 1 || b.Channel >= kChannelTableSize) return TTxHold::Send;
  const TLinkSlot& l = Links[b.Channel];
  if (l.Settling) return TTxHold::Channel;
  // The TNC would keep it and throw it away if the connect fails.
  if (b.Kind == 0 && l.Phase == lpSetup) return TTxHold::Block;
  return TTxHold::Send;
}

void TTNC3HostmodeBase::NoteLinkUp(int channel, const std::string& station) {
  if (channel < 1 || channel >= kChannelTableSize) return;
  {
    std::lock_guard<std::mutex> lock(TxLock);
    TLinkSlot& l = Links[channel];
    if (l.Phase == lpSetup) {
      // Our connect is answered: what waited for it goes now.
      l.Phase = lpUp;
      l.Station = StationOf(station);
    } else if (l.Phase != lpUp || !SameStation(l.Station, station)) {
      AdvanceLink(channel, lpUp, StationOf(station));
    }
  }
  TxChanged.notify_all();
  WakeWorker();
}

void TTNC3HostmodeBase::NoteLinkEnd(int channel, bool byTnc) {
  if (channel < 1 || channel >= kChannelTableSize) return;
  {
    std::lock_guard<std::mutex> lock(TxLock);
    if (Links[channel].Phase != lpFree) AdvanceLink(channel, lpFree, std::string(), byTnc);
  }
  TxChanged.notify_all();
}

void TTNC3HostmodeBase::UpdateChannelStatus(int channel, const TChannelStatus& status) {
  if (status.Connected)
    LinkUp(channel, status);
  else
    LinkEnded(channel);
}

void TTNC3HostmodeBase::LinkUp(int channel, const TChannelStatus& status) {
  if (FStopRequested.load() || FDestroying.load() || channel < 1 || channel >= kChannelTableSize) return;
  TChannelStatus st = status;
  st.Connected = true;
  st.RemoteCall = StationOf(status.RemoteCall);
  if (st.LinkState < 4) st.LinkState = 4;
  std::string leaving;
  {
    std::lock_guard<std::mutex> lock(TxLock);
    const TLinkSlot& l = Links[channel];
    if (l.Phase == lpUp && SameStation(l.Station, st.RemoteCall)) return;
    if (l.Phase == lpUp) leaving = l.Station;
  }
  // Another station on the channel: the link to the one before has
  // ended, and nothing that waited for it may reach the new one.
  if (!leaving.empty()) LinkEnded(channel, leaving);
  NoteLinkUp(channel, st.RemoteCall);
  {
    std::lock_guard<std::mutex> lock(StatusLock);
    ChannelStatus[channel] = st;
  }
  QueueChannelStatusEvent(etChannelStatus, channel, st);
  QueueEvent(etConnect, channel, st.RemoteCall);
}

void TTNC3HostmodeBase::LinkEnded(int channel, const std::string& leaving, bool byTnc) {
  if (FStopRequested.load() || FDestroying.load() || channel < 1 || channel >= kChannelTableSize) return;
  TLinkPhase phase = lpFree;
  {
    std::lock_guard<std::mutex> lock(TxLock);
    phase = Links[channel].Phase;
  }
  if (phase == lpFree) return;
  // What waited for it is named before the end is told.
  NoteLinkEnd(channel, byTnc);
  {
    std::lock_guard<std::mutex> lock(StatusLock);
    ChannelStatus[channel] = TChannelStatus{};
  }
  QueueChannelStatusEvent(etChannelStatus, channel, TChannelStatus{});
  // A connect that was never answered was no link: nothing ended.
  if (phase == lpUp) QueueEvent(etDisconnect, channel, leaving);
}

void TTNC3HostmodeBase::ApplyStateAnswer(int channel, const TChannelStatus& st, bool setup, int texts) {
  if (channel < 1 || channel >= kChannelTableSize) return;
  if (QuietStateQueries) {
    LinkFoundAtOpen[channel] = st.Connected;
    FreeAtOpen[channel] = !st.Connected;
    {
      // Links outlive a restart of the program: one found is the link the
      // window starts with.
      std::lock_guard<std::mutex> lock(TxLock);
      TLinkSlot& l = Links[channel];
      if (st.Connected && (l.Phase != lpUp || !SameStation(l.Station, st.RemoteCall)))
        AdvanceLink(channel, lpUp, st.RemoteCall);
      SeenLink[channel] = l.Number;
      l.Settling = false;
    }
    SetStatusQuietly(channel, st);
    WakeWorker();
    return;
  }
  FreeAtOpen[channel] = false;
  // The texts the TNC held until now tell how the link came to be what
  // the answer found; they are read before it counts.
  TReplay& r = Replays[channel];
  r = TReplay{};
  r.Active = true;
  r.TextsLeft = texts;
  r.Truth = st;
  r.TruthSetup = setup;
  {
    std::lock_guard<std::mutex> lock(TxLock);
    r.Own = Links[channel].Phase != lpFree;
    Links[channel].Settling = true;
  }
  if (texts == 0) FinishReplay(channel);
}

void TTNC3HostmodeBase::ReplayLinkText(int channel, bool end, const std::string& station) {
  TReplay& r = Replays[channel];
  if (r.TextsLeft > 0) --r.TextsLeft;
  if (r.Own) {
    TLinkPhase phase;
    std::string own;
    {
      std::lock_guard<std::mutex> lock(TxLock);
      phase = Links[channel].Phase;
      own = Links[channel].Station;
    }
    if (end) {
      // The window's link ended here: what its station sent before is its
      // own (delivered already), what waited for it is named.
      LinkEnded(channel);
      r.Own = false;
      r.Shadow.clear();
    } else if (phase == lpSetup) {
      // Our connect was answered meanwhile.
      LinkUp(channel, TChannelStatus{true, station, 4});
    } else if (!SameStation(own, station)) {
      LinkEnded(channel, own);
      r.Own = false;
      r.Shadow = station;
    }
  } else {
    // A station that came (and perhaps went) while the TNC was out of
    // reach: no news, unless it is still there once the texts are read.
    r.Shadow = end ? std::string() : station;
    // Not knowing how many texts wait, the one that brings the station
    // found is taken for the last.
    if (r.TextsLeft < 0 && !end && r.Truth.Connected && SameStation(station, r.Truth.RemoteCall)) r.TextsLeft = 0;
  }
  if (r.TextsLeft == 0) FinishReplay(channel);
}

void TTNC3HostmodeBase::FinishReplay(int channel) {
  TReplay r = Replays[channel];
  Replays[channel] = TReplay{};
  TLinkPhase phase;
  std::string own;
  {
    std::lock_guard<std::mutex> lock(TxLock);
    phase = Links[channel].Phase;
    own = Links[channel].Station;
  }
  const TChannelStatus& t = r.Truth;
  // A TNC that restarted lost its links itself: what waited is named for
  // the fault of the line, not as a station's end.
  const bool byTnc = TerminalSeen;
  if (phase == lpUp) {
    // Still the window's link when the state is the same station's; any
    // other state ends it (the TNC lost the texts of the change).
    if (!t.Connected || !SameStation(own, t.RemoteCall)) {
      LinkEnded(channel, t.Connected ? own : std::string(), byTnc);
      if (t.Connected) LinkUp(channel, t);
    }
  } else if (phase == lpSetup) {
    if (t.Connected)
      LinkUp(channel, t);
    else if (!r.TruthSetup)
      LinkEnded(channel, std::string(), byTnc);
  } else if (t.Connected) {
    // The station found: the channel's link now.
    LinkUp(channel, t);
  }
  if (r.Dropped > 0)
    DoDebug("Kanal " + Decimal(static_cast<size_t>(channel)) + ": " + Decimal(r.Dropped) +
            " Bytes einer Station verworfen, die w\xC3\xA4hrend der St\xC3\xB6rung kam und ging" +
            (r.Shadow.empty() ? std::string() : " (" + r.Shadow + ")"));
  {
    std::lock_guard<std::mutex> lock(TxLock);
    Links[channel].Settling = false;
  }
  TxChanged.notify_all();
  WakeWorker();
}

#pragma once
// The AutoBin reception of every channel: a header in a received piece
// starts it, the following pieces fill the file, the CRC decides at the
// end. A received file never replaces an existing one; its partial data go
// when the CRC fails, a write fails, the operator stops it, the station
// disconnects, nothing arrives for 180 s or the program ends. A failure is
// named with the file, the channel and the reason in German, and the
// station gets "#ABORT#" and a line saying why. GUI thread only.
#include "common/Clock.h"
#include "common/StationStoreBudget.h"
#include "transfer/core/AutoBinPort.h"
#include "transfer/core/AutoBinState.h"

#include <cstdint>
#include <string>
#include <vector>

// What ProcessAutoBinRx did with a piece: Taken means the dispatch ends
// here for it. A header behind the station's own text is not taken yet:
// HeaderAt tells where it begins, so that the text in front goes on as an
// ordinary piece first and the rest is offered again.
struct TAutoBinRxResult {
  bool Taken = false;
  size_t HeaderAt = 0;
};

class TAutoBinReceiver {
public:
  static constexpr int64_t kSizeLimit = 5242880;
  static constexpr uint64_t kSilenceMs = 180000;
  static constexpr size_t kWriteBlock = 65536;

  // folder: where received files go (AutoBinDir).
  TAutoBinReceiver(IAutoBinPort& port, IClock& clock, int32_t channelCount, std::string folder);
  ~TAutoBinReceiver();

  void SetChannelCount(int32_t count);
  int32_t ChannelCount() const { return static_cast<int32_t>(Receives.size()); }
  void SetFolder(std::string folder) { Folder = std::move(folder); }
  // Asked before a station's file is created; none: nothing is asked.
  void SetStoreGate(IStationStoreGate* gate) { Gate = gate; }

  // channel: the driver's (1 = first connection).
  TAutoBinRxResult ProcessAutoBinRx(int32_t channel, const std::string& data);
  void StartAutoBinReceive(int32_t channel, const std::string& name, int64_t size, uint16_t crc, bool sendOk);
  void ReceiveAutoBinData(int32_t channel, const std::string& data);
  // index 0-based: the operator's Stop.
  void AbortAutoBinReceive(int32_t index);

  // Poll tick: a reception that got nothing for 180 s ends.
  void Tick();
  // The station on channel (driver's) disconnected: its reception ends.
  void ConnectionEnded(int32_t channel);
  // The link was closed: every reception ends (nothing more can arrive).
  void LinkClosed();
  // The program ends: every reception still running is cut and named in
  // its channel (what came of what was announced). tellStation: the link
  // can still carry "#ABORT#" and the reason to the station; otherwise the
  // channel says the station was not told, and why when notToldWhy says.
  void ProgramEnding(bool tellStation, const std::string& notToldWhy = {});

  bool AnyReceiving() const;
  const TAutobinReceive& Receive(int32_t index) const { return Receives[index]; }

private:
  bool Valid(int32_t index) const { return index >= 0 && index < ChannelCount(); }
  void Finish(int32_t channel);
  void Fail(int32_t channel, const std::string& error);
  // "#ABORT#", then the reason in a line of its own: a peer that knows only
  // the bare line still finds it.
  void AbortToStation(int32_t channel, const std::string& why);
  // Ends a reception without the station: partial data removed, reason
  // in the monitor.
  void EndSilently(int32_t index, const std::string& why);
  // The file of a reception that did not end well is gone: its share of
  // the station's budget comes back.
  void GiveBack(TAutobinReceive& r);

  IAutoBinPort& Port;
  IClock& Clock;
  std::vector<TAutobinReceive> Receives;
  std::string Folder;
  IStationStoreGate* Gate = nullptr;
};

#pragma once
// Who gets a piece of connected data a station sent (HandleChannelData), in
// this order: a running AutoBin send (answers), an AutoBin reception, the
// 7PLUS receiver, a write-mode capture, a bridged channel, the click, the
// channel terminal, the remote command interpreter, a pending RTT
// measurement. Several stages can end the chain. GUI thread only.
#include "common/Clock.h"
#include "terminal/core/window/ChannelOutput.h"
#include "terminal/core/session/DispatchStages.h"
#include "terminal/core/window/VantrelleState.h"
#include "terminal/core/session/WriteCapture.h"

#include <functional>
#include <string>

class TReceivedData {
public:
  static constexpr size_t kBridgeBlock = 256;

  TReceivedData(TVantrelleState& state, TChannelOutput& output, TWriteCapture& capture, IClock& clock);

  // The later parts plug in here; the defaults pass everything on.
  IAutoBinStages* AutoBin;
  ISevenPlusStage* SevenPlus;
  IRemoteCommandStage* Remote;
  // Plays a sound file (full path); the program's player by default.
  std::function<void(const std::string& path)> PlaySound;

  // channel is the driver's (1 = first connection).
  void HandleChannelData(int32_t channel, const std::string& data);

  // A bridge relays a station's traffic under our call, so it holds only
  // while both stations recorded in BridgeCalls when it formed are still
  // connected on their channels; otherwise it is dissolved. indexes 0-based.
  bool BridgeStillValid(int32_t index, int32_t partner) const;
  void DissolveBridge(int32_t index);

private:
  void ForwardToBridge(int32_t channel, const std::string& text);
  void AnswerRtt(int32_t channel, const std::string& text);

  TVantrelleState& State;
  TChannelOutput& Output;
  TWriteCapture& Capture;
  IClock& Clock;
  TPassThroughStages Defaults;
};

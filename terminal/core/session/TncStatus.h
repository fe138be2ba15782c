#pragma once
// The TNC's status answers and the status bar: "@B" (free buffers), "L"
// (six numbers per connection channel), "M" (monitor mode); every other
// status text goes to the monitor pane. Also the channel captions, the
// resync result and the driver's log lines. GUI thread only.
#include "common/Clock.h"
#include "terminal/core/window/ChannelOutput.h"
#include "terminal/core/window/VantrelleState.h"
#include "terminal/core/window/VantrelleView.h"

#include <string>

// "Disconnected" .. "Reject Frame Sent + Both Busy" for 0..15, else
// "Unknown (n)".
std::string LinkStateName(int32_t state);

// The station of a connect text, its whole address ("(1) CONNECTED to
// call-2 via DIGI" gives "CALL-2"; "-0" is the same as none).
std::string ParseConnectText(const std::string& text);

// Not empty, and only the letters + - C F H I N S U.
bool IsMonitorModeText(const std::string& text);

class TTncStatus {
public:
  static constexpr uint64_t kBufferAnswerWindowMs = 3000;
  static constexpr TColor kGrey = 0x808080;

  TTncStatus(TVantrelleState& state, IVantrelleView& view, TChannelOutput& output, IClock& clock)
      : State(state), View(view), Output(output), Clock(clock) {}

  // Driver events (channel = driver channel).
  void HandleStatus(int32_t channel, const std::string& status);
  // The answer to one of the window's own queries ("@B", "L", "M"), known
  // as such by the driver however late it came: a number on channel 0 is
  // the buffer count; the rest as HandleStatus.
  void HandleQueryAnswer(int32_t channel, const std::string& answer);
  void HandleChannelStatus(int32_t channel, const TChannelStatus& status);
  void HandleResync(bool success);
  void HandleDebug(const std::string& msg);

  void ShowBufferCount(int32_t channel, int32_t count);
  // Panel 0: the call the TNC answered ("kein Rufzeichen" when it has none).
  void ShowOwnCall(const std::string& call);
  // index is 0-based.
  void ParseLinkAnswer(int32_t index, const std::string& text);
  void ShowLinkStatus(int32_t index);
  void UpdateChannelCaptions();

private:
  TVantrelleState& State;
  IVantrelleView& View;
  TChannelOutput& Output;
  IClock& Clock;
};

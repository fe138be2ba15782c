#pragma once
// The only ways text reaches the two panes: AddChannelText appends received
// or own text to a channel buffer, AddMonitorLine appends status and
// monitor lines. Both repair the text to UTF-8, break it into lines, wrap
// (80 and 120 code points), colour each line and keep the last 300 and 150
// lines. The buffer is the truth; the view only shows it.
#include "terminal/core/window/VantrelleState.h"
#include "terminal/core/window/VantrelleView.h"

#include <string>
#include <string_view>

class TChannelOutput {
public:
  static constexpr size_t kChannelLineLimit = 300;
  static constexpr size_t kMonitorLineLimit = 150;
  static constexpr size_t kChannelWidth = 80;
  static constexpr size_t kMonitorWidth = 120;

  TChannelOutput(TVantrelleState& state, IVantrelleView& view) : State(state), View(view) {}

  // channel is 0-based (TNC channel minus one). An index outside the
  // channels is reported as a monitor line: it may come from a station.
  void AddChannelText(int32_t channel, std::string_view text, TColor color);
  void AddMonitorLine(std::string_view text, TColor color);

  // Appends line to channel's buffer in pieces of at most width code points.
  void AddWrappedLines(int32_t channel, std::string_view line, TColor color, size_t width);

  // Empty the buffers (all, or one 0-based channel), partial lines too; the
  // colour stores and unread counts stay as they are.
  void ClearAllChannels();
  void ClearChannel(int32_t channel);

private:
  void AppendChannelLine(int32_t channel, std::string line, TColor color);
  void DeleteChannelLine(int32_t channel, int32_t index);
  void AppendMonitor(std::string line, TColor color);
  void EmptyChannel(int32_t channel);

  TVantrelleState& State;
  IVantrelleView& View;
};

#pragma once
// The operator's side of the channels: creating them, making one current,
// the window keys (F1..F10, F12) and the input line (Enter sends to the
// station, Esc toggles the TNC command mode marked by "* ").
#include "terminal/core/window/ChannelOutput.h"
#include "terminal/core/window/VantrelleState.h"
#include "terminal/core/window/VantrelleView.h"

#include <functional>

// Keys as the window hands them over, free of any toolkit.
enum class TWindowKey { Other, F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12, Enter, Escape };

class TChannelControl {
public:
  TChannelControl(TVantrelleState& state, IVantrelleView& view, TChannelOutput& output)
      : State(state), View(view), Output(output) {}

  // Runs after a channel became current (link status, AutoBin panel and
  // captions, each where the window shows it).
  std::function<void(int32_t channel)> OnChannelSelected;

  void CreateChannels();
  void SelectChannel(int32_t channel);
  void ChannelButtonClick(int32_t tag) { SelectChannel(tag); }

  // F1..F10 select a channel; true when the key was consumed.
  bool FormKeyDown(TWindowKey key);
  // The monitor view switch: the channel pane collapses to 1 px or opens
  // to the stored height.
  void MonitorToggleClick();

  // Esc and Enter (shift = Shift held); true when consumed.
  bool InputKeyDown(TWindowKey key, bool shift);

private:
  void OpenCollapsedPane();
  void SendCommandLine();
  void SendTextLine();
  // Why a line typed for the driver channel would reach nobody (no driver
  // that takes it, no link on the channel); nullptr when it can go.
  const char* WhyNothingCarries(int32_t channel) const;

  TVantrelleState& State;
  IVantrelleView& View;
  TChannelOutput& Output;
};

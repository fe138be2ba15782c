/*
 * Copies the window's lasting fields into a settings object. The short form writes into the global
 * AppConfig and takes the clock state from the window state.
 */
#include "terminal/core/window/WindowSettings.h"

#include "terminal/core/config/uAppConfig.h"

void StoreWindowSettings(const TVantrelleState& state, const TWindowGeometry& g, int32_t paneHeight,
                         bool echoChecked, bool remoteChecked) {
  StoreWindowSettings(AppConfig, state, g, paneHeight, echoChecked, remoteChecked, state.ShowClock);
}

void StoreWindowSettings(TAppConfig& config, const TVantrelleState& state, const TWindowGeometry& g,
                         int32_t paneHeight, bool echoChecked, bool remoteChecked, bool clockShown) {
  config.FensterPos = {g.Left, g.Top, g.Width, g.Height};
  auto& t = config.Terminal;
  t.SplitterHeight = paneHeight;
  t.LastChannel = state.CurrentChannel;
  t.LastConnectCall = state.LastConnectCall;
  t.LastConnectVia = state.LastConnectVia;
  t.BeaconCall = state.BeaconCall;
  t.BeaconText = state.BeaconText;
  t.BeaconInterval = state.BeaconInterval;
  // The clock comes from the argument, not from state.ShowClock, so a copy can be given a clock
  // state of its own.
  t.ShowClock = clockShown;
  t.Echo = echoChecked;
  t.RemoteEnabled = remoteChecked;
}

#include "terminal/core/window/WindowSettings.h"

#include "terminal/core/config/uAppConfig.h"

void StoreWindowSettings(const TVantrelleState& state, const TWindowGeometry& g, int32_t paneHeight,
                         bool echoChecked, bool remoteChecked) {
  AppConfig.FensterPos = {g.Left, g.Top, g.Width, g.Height};
  auto& t = AppConfig.Terminal;
  t.SplitterHeight = paneHeight;
  t.LastChannel = state.CurrentChannel;
  t.LastConnectCall = state.LastConnectCall;
  t.LastConnectVia = state.LastConnectVia;
  t.BeaconCall = state.BeaconCall;
  t.BeaconText = state.BeaconText;
  t.BeaconInterval = state.BeaconInterval;
  t.ShowClock = state.ShowClock;
  t.Echo = echoChecked;
  t.RemoteEnabled = remoteChecked;
}

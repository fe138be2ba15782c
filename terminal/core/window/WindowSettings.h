#pragma once
// What the window keeps in the settings when it closes.
#include "terminal/core/window/VantrelleState.h"

#include <cstdint>

struct TWindowGeometry {
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
};
struct TAppConfig;

// The window's fields that outlive the run go into AppConfig. paneHeight is
// the channel pane's height at close, 1 when it is collapsed.
void StoreWindowSettings(const TVantrelleState& state, const TWindowGeometry& geometry, int32_t paneHeight,
                         bool echoChecked, bool remoteChecked);
// The same into config, the clock's state given (the running window's
// settings stay as they are: the periodic save writes a copy).
void StoreWindowSettings(TAppConfig& config, const TVantrelleState& state, const TWindowGeometry& geometry,
                         int32_t paneHeight, bool echoChecked, bool remoteChecked, bool clockShown);

#pragma once
// The background rule of the run-time dialogs: a theme colour with each of
// red, green and blue moved by delta (60 for the beacon dialog, 50 for the
// unproto and connect dialogs), clamped to 0..255.
#include "terminal/core/window/ThemeColors.h"

#include <cstdint>

// Only the three colour bytes count: a marker above them (a line without
// a colour of its own) is no colour to brighten.
TColor BrightenColor(TColor color, int32_t delta);

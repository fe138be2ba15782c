/*
 * Brightens a colour by adding delta to each of its three low bytes, clamping each to 0..255.
 */
#include "terminal/core/connect/DialogColors.h"

#include <algorithm>

TColor BrightenColor(TColor color, int32_t delta) {
  TColor out = 0;
  // Shifts 0, 8 and 16 take the three colour bytes; bits above them are never copied, so any
  // marker is dropped.
  for (int shift = 0; shift <= 16; shift += 8) {
    const int32_t c = static_cast<int32_t>((color >> shift) & 0xFF) + delta;
    out |= static_cast<TColor>(std::clamp(c, 0, 255)) << shift;
  }
  return out;
}

#include "terminal/core/window/InputHintColor.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kMinContrast = 3.0;
// How far the hint lies from the background towards the text.
constexpr double kTextShare = 0.6;

int Channel(TColor c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

double Linear(int v) {
  const double s = v / 255.0;
  return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
}

double Luminance(TColor c) {
  return 0.2126 * Linear(Channel(c, 0)) + 0.7152 * Linear(Channel(c, 8)) + 0.0722 * Linear(Channel(c, 16));
}

TColor Mix(TColor from, TColor to, double share) {
  TColor out = 0;
  for (int shift : {0, 8, 16}) {
    const double v = Channel(from, shift) + share * (Channel(to, shift) - Channel(from, shift));
    out |= static_cast<TColor>(std::clamp(static_cast<int>(std::lround(v)), 0, 255)) << shift;
  }
  return out;
}

}  // namespace

double ContrastRatio(TColor a, TColor b) {
  const double la = Luminance(a);
  const double lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TColor InputHintColor(TColor text, TColor back) {
  const TColor hint = Mix(back, text, kTextShare);
  if (ContrastRatio(hint, back) >= kMinContrast) return hint;
  // A theme whose own text is faint on its background: move the hint
  // towards black or white, whichever stands out more, until it reads.
  const TColor extreme = ContrastRatio(0x000000, back) >= ContrastRatio(0xFFFFFF, back) ? 0x000000 : 0xFFFFFF;
  for (int step = 1; step <= 20; ++step) {
    const TColor candidate = Mix(hint, extreme, step / 20.0);
    if (ContrastRatio(candidate, back) >= kMinContrast) return candidate;
  }
  return extreme;
}

/*
 * Gives the logo panel its caption for each step 0..5, the time and date taken from now, and moves
 * the state's step on through that cycle.
 */
#include "terminal/core/window/LogoCaption.h"

namespace {
std::string TwoDigits(int v) {
  std::string s = std::to_string(v);
  return s.size() < 2 ? "0" + s : s;
}
}  // namespace

std::string LogoCaption(int32_t step, const TLocalTime& now) {
  switch (step) {
    case 0: return "Vantrelle 1.03b";
    case 1:
    // Steps 1 and 4 both show the time, zero-padded, so 9:05 gives "09:05 Uhr".
    case 4: return TwoDigits(now.Hour) + ":" + TwoDigits(now.Minute) + " Uhr";
    case 2: return "PR-Terminal";
    case 3: return "73 de Vantrelle";
    case 5: return TwoDigits(now.Day) + "." + TwoDigits(now.Month) + "." + std::to_string(now.Year);
    default: return "Vantrelle";
  }
}

std::string NextLogoCaption(TVantrelleState& state, const TLocalTime& now) {
  // Any step of 5 or more wraps to 0; a step below 0 just moves up by one and, until it reaches
  // 0..5, gets the default caption.
  state.LogoStep = state.LogoStep >= 5 ? 0 : state.LogoStep + 1;
  return LogoCaption(state.LogoStep, now);
}

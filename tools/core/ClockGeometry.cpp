/*
 * Computes the clock panel's points and text colour. HandEnds turns a time into hand angles, and
 * DialPoint turns an angle and radius into a point around the centre, rounded by RoundHalfEven.
 * DialAngle gives mark angles, and ContrastColor picks the text colour from luminance.
 */
#include "tools/core/ClockGeometry.h"

#include <cmath>
#include <numbers>

int RoundHalfEven(double v) {
  const double f = std::floor(v);
  const double diff = v - f;
  double r = f;
  if (diff > 0.5) r = f + 1;
  else if (diff == 0.5) r = std::fmod(f, 2.0) == 0 ? f : f + 1;
  return static_cast<int>(r);
}

TClockPoint DialPoint(double angle, double radius) {
  return {RoundHalfEven(std::cos(angle) * radius + ClockGeometry::CenterX),
          RoundHalfEven(std::sin(angle) * radius + ClockGeometry::CenterY)};
}

double DialAngle(int step, int steps) {
  return (step * (360.0 / steps) - 90.0) * std::numbers::pi / 180.0;
}

THandEnds HandEnds(int hours, int minutes, int seconds) {
  using namespace ClockGeometry;
  constexpr double pi = std::numbers::pi;
  THandEnds e;
  e.Second = DialPoint(seconds * pi / 30 - pi / 2, SecondHand);
  e.Minute = DialPoint(minutes * pi / 30 - pi / 2, MinuteHand);
  // At 3:30 this is 90 + 15 - 90 = 15 degrees.
  e.Hour = DialPoint((hours * 30 + minutes * 0.5 - 90) * pi / 180, HourHand);
  return e;
}

bool InCloseArea(int x, int y) { return x >= 155 && x <= 175 && y >= 0 && y <= 20; }

uint32_t ContrastColor(uint32_t rgb) {
  const uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  // The weights sum to 1000, so white gives 255 (navy) and black gives 0 (grey).
  const uint32_t luminance = (299 * r + 587 * g + 114 * b) / 1000;
  return luminance <= 128 ? 0x808080u : 0x000080u;
}

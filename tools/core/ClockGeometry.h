#pragma once
// The clock panel's geometry: a 175 x 210 panel with the dial centred at
// (88, 88). Angles are measured clockwise from 3 o'clock on screen (y grows
// downwards), so a dial position p of n steps lies at p * 360/n - 90
// degrees. Points are rounded to the nearest integer, ties to even.
#include <cstdint>

struct TClockPoint {
  int X = 0, Y = 0;
  bool operator==(const TClockPoint&) const = default;
};

namespace ClockGeometry {
inline constexpr int PanelWidth = 175, PanelHeight = 210;
inline constexpr int CenterX = 88, CenterY = 88;
inline constexpr int DiscRadius = 75, MarkRadius = 70, NumeralRadius = 60;
inline constexpr double SecondHand = 60, MinuteHand = 52.5, HourHand = 35;
// Date line below the dial starts at CenterY + DateOffset.
inline constexpr int DateOffset = 78;
}  // namespace ClockGeometry

// Nearest integer, ties to the even neighbour (35.5 -> 36, 140.5 -> 140).
int RoundHalfEven(double v);

// The point at radius r in the direction of angle (radians).
TClockPoint DialPoint(double angle, double radius);

// The angle (radians) of dial position `step` of `steps`.
double DialAngle(int step, int steps);

struct THandEnds {
  TClockPoint Second, Minute, Hour;
};
// End points of the three hands for a time of day (hours 0..23). The minute
// hand moves by whole minutes, the hour hand by half degrees per minute.
THandEnds HandEnds(int hours, int minutes, int seconds);

// The close box: x 155..175, y 0..20, both inclusive.
bool InCloseArea(int x, int y);

// The date and time text colour on a background colour (RGB 0xRRGGBB):
// grey on backgrounds with a luminance up to 128, navy above.
uint32_t ContrastColor(uint32_t rgb);

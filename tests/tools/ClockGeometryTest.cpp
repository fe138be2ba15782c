// The clock's hands, marks and text colour against values worked out by
// hand from the dial's definition (centre 88, 88; y grows downwards).
#include "tools/core/ClockGeometry.h"

#include <gtest/gtest.h>

TEST(ClockGeometry, HandEndPointsAtFixedTimes) {
  struct TCase {
    int H, M, S;
    TClockPoint Second, Minute, Hour;
  };
  const TCase cases[] = {
      // Straight up; 88 - 52.5 = 35.5 goes to the even 36.
      {12, 0, 0, {88, 28}, {88, 36}, {88, 53}},
      {0, 0, 0, {88, 28}, {88, 36}, {88, 53}},
      {3, 0, 0, {88, 28}, {88, 36}, {123, 88}},
      // 45 s at 180 degrees; 30 min straight down, 88 + 52.5 = 140.5 -> 140;
      // hour at 9 * 30 + 15 - 90 = 195 degrees: (88 - 33.81, 88 - 9.06).
      {9, 30, 45, {28, 88}, {88, 140}, {54, 79}},
      // 15:30 lies halfway between 3 and 4: 375 degrees, as 15.
      {15, 30, 0, {88, 28}, {88, 140}, {122, 97}},
  };
  for (const TCase& t : cases) {
    const THandEnds e = HandEnds(t.H, t.M, t.S);
    EXPECT_EQ(e.Second, t.Second) << t.H << ":" << t.M << ":" << t.S;
    EXPECT_EQ(e.Minute, t.Minute) << t.H << ":" << t.M << ":" << t.S;
    EXPECT_EQ(e.Hour, t.Hour) << t.H << ":" << t.M << ":" << t.S;
  }
}

TEST(ClockGeometry, MarksAndNumeralsSitOnTheirCircles) {
  EXPECT_EQ(DialPoint(DialAngle(12, 12), 60), (TClockPoint{88, 28}));
  EXPECT_EQ(DialPoint(DialAngle(3, 12), 60), (TClockPoint{148, 88}));
  EXPECT_EQ(DialPoint(DialAngle(0, 12), 70), (TClockPoint{88, 18}));
  EXPECT_EQ(DialPoint(DialAngle(6, 12), 70), (TClockPoint{88, 158}));
  EXPECT_EQ(DialPoint(DialAngle(9, 12), 70), (TClockPoint{18, 88}));
}

TEST(ClockGeometry, RoundingTiesGoToEven) {
  EXPECT_EQ(RoundHalfEven(35.5), 36);
  EXPECT_EQ(RoundHalfEven(140.5), 140);
  EXPECT_EQ(RoundHalfEven(0.5), 0);
  EXPECT_EQ(RoundHalfEven(1.5), 2);
  EXPECT_EQ(RoundHalfEven(-0.5), 0);
  EXPECT_EQ(RoundHalfEven(-1.5), -2);
  EXPECT_EQ(RoundHalfEven(2.4999), 2);
  EXPECT_EQ(RoundHalfEven(2.5001), 3);
}

TEST(ClockGeometry, TextColourAndCloseArea) {
  EXPECT_EQ(ContrastColor(0x808080), 0x808080u);  // luminance 128: grey
  EXPECT_EQ(ContrastColor(0x818181), 0x000080u);  // 129: navy
  EXPECT_EQ(ContrastColor(0x000000), 0x808080u);
  EXPECT_EQ(ContrastColor(0xFFFFFF), 0x000080u);
  EXPECT_TRUE(InCloseArea(155, 0));
  EXPECT_TRUE(InCloseArea(175, 20));
  EXPECT_FALSE(InCloseArea(154, 10));
  EXPECT_FALSE(InCloseArea(160, 21));
}

// Numbers typed into the QTH window and the numbers it shows.
#include "tools/core/DecimalText.h"
#include "DecimalCommaLocale.h"

#include <gtest/gtest.h>

// Accepts an optional sign and digits with at most one point, needing at least one digit, with
// blanks or tabs around. Commas, inf, nan, hex, exponents and inner blanks are rejected, and then
// v keeps -12345.
TEST(QthInput, OnlyPlainDecimalsWithAPointAreNumbers) {
  struct TCase {
    const char* Text;
    bool Ok;
    double Value;
  };
  const TCase cases[] = {
      {"48.79559", true, 48.79559}, {" 9.21837 ", true, 9.21837}, {"-90", true, -90},
      {"+180", true, 180},          {".5", true, 0.5},            {"5.", true, 5},
      {"\t12\t", true, 12},         {"48,79559", false, 0},       {"inf", false, 0},
      {"-inf", false, 0},           {"nan", false, 0},            {"NAN", false, 0},
      {"0x1p3", false, 0},          {"0x10", false, 0},           {"1e5", false, 0},
      {"", false, 0},               {" ", false, 0},              {".", false, 0},
      {"-", false, 0},              {"1.2.3", false, 0},          {"--1", false, 0},
      {"12abc", false, 0},          {"1 2", false, 0},
  };
  for (const TCase& t : cases) {
    double v = -12345;
    EXPECT_EQ(ParsePlainDecimal(t.Text, v), t.Ok) << t.Text;
    if (t.Ok) {
      EXPECT_DOUBLE_EQ(v, t.Value) << t.Text;
    }
    else EXPECT_EQ(v, -12345) << t.Text;
  }
}

// With LC_NUMERIC set to a decimal comma, parsing and both formatters must still use a point.
// FormatFixed5 keeps the sign of -0.000001 after rounding. FormatGeneral15's 15 significant digits
// show 0.1 + 0.2 as 0.3, and 1e21 switches to exponent form.
TEST(QthInput, NumbersAreShownWithAPointWhateverTheLocale) {
  TDecimalCommaLocale comma;
  ASSERT_TRUE(comma.Ok());
  double v = 0;
  EXPECT_TRUE(ParsePlainDecimal("48.5", v));
  EXPECT_EQ(v, 48.5);
  EXPECT_EQ(FormatFixed5(48.79557293654216), "48.79557");
  EXPECT_EQ(FormatFixed5(9.21822925064771), "9.21823");
  EXPECT_EQ(FormatFixed5(-0.000001), "-0.00000");
  EXPECT_EQ(FormatGeneral15(22.97), "22.97");
  EXPECT_EQ(FormatGeneral15(0.1 + 0.2), "0.3");
  EXPECT_EQ(FormatGeneral15(1e21), "1e+21");
}

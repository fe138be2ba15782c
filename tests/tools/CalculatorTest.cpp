// The calculator engine fed key by key as the window's buttons do.
#include "tools/core/calculatorunit.h"

#include <gtest/gtest.h>
#include <sstream>
#include <vector>

namespace {

// Keys separated by blanks; the display after the last one.
std::string Press(TCalculator& c, const std::string& keys) {
  std::istringstream in(keys);
  std::string k;
  while (in >> k) c.ProcessKey(k);
  return c.GetDisplay();
}

struct TCase {
  const char* Keys;
  const char* Display;
};

}  // namespace

TEST(Calculator, KeySequencesGiveTheirDisplays) {
  const std::vector<TCase> cases{
      {"", "0"},
      {"5 + 3 =", "8"},
      {"5 + 3 = =", "8"},
      {"5 =", "5"},
      {"5 = 7 +", "7"},
      {"5 = 7 + 2 =", "9"},
      {"2 + 3 * 4 =", "20"},
      {"2 + 3 \xC3\x97 4 =", "20"},
      {"5 + 3 *", "8"},
      {"1 / 3 =", "0.333333333333333"},
      {"1 / 3 = * 3 =", "0.999999999999999"},
      {"1 \xC3\xB7 3 =", "0.333333333333333"},
      {"2 0 0 + 1 0 %", "20"},
      {"2 0 0 + 1 0 % =", "40"},
      {"AC 5 0 %", "0"},
      {". 5", ".5"},
      {". 5 + 1 =", "1.5"},
      {". 5 .", ".5"},
      {"1 . 2 . 3", "1.23"},
      {"1 2 3 \xE2\x86\x90", "12"},
      {"7 \xE2\x86\x90", "0"},
      {"5 + 3 = \xE2\x86\x90", "8"},
      {"5 + 3 = C", "8"},
      {"5 + 3 = AC", "0"},
      {"9 9 9 9 9 9 9 9 * 9 9 9 9 9 9 9 9 * 9 9 9 9 9 9 9 9 =", "9.9999997e+23"},
      {"x 5 ?", "5"},
      // Mended: "." after a result with a "." starts a new number.
      {"1 / 4 = .", "."},
      {"1 / 4 = . 5 + 1 =", "1.5"},
      // Mended: a second operator replaces the pending one.
      {"7 + - 2 =", "5"},
      {"7 * + 2 =", "9"},
      {"5 + 3 = + * 2 =", "16"},
      // Mended: no negative zero.
      {"0 - 0 =", "0"},
      {"0 - 0 * 5 =", "0"},
      // Mended: division by zero, and the key after it starts afresh.
      {"5 / 0 =", "Fehler"},
      {"5 / 0 +", "Fehler"},
      {"5 / 0 = 3", "3"},
      {"5 / 0 = 3 + 4 =", "7"},
      {"5 / 0 = +", "0"},
      {"5 / 0 = C", "0"},
      {"5 / 0 = AC 2 + 2 =", "4"},
  };
  for (const TCase& t : cases) {
    TCalculator c;
    EXPECT_EQ(Press(c, t.Keys), t.Display) << "keys: " << t.Keys;
  }
}

TEST(Calculator, ALoneDotAsOperandFailsThatKeyAndLeavesTheFieldsAlone) {
  TCalculator c;
  Press(c, ". + 5");
  const TCalculator before = c;
  EXPECT_THROW(c.ProcessKey("="), ECalculatorError);
  EXPECT_EQ(c.Display, before.Display);
  EXPECT_EQ(c.Entry, before.Entry);
  EXPECT_EQ(c.Accumulator, before.Accumulator);
  EXPECT_EQ(c.Operation, before.Operation);
  EXPECT_EQ(c.GetDisplay(), "5");
  c.ProcessKey("AC");
  EXPECT_EQ(Press(c, "2 + 2 ="), "4");
}

TEST(Calculator, AllClearIsTheInitialState) {
  TCalculator c;
  Press(c, "2 + 3 * 4 % 5 /");
  c.ProcessKey("AC");
  EXPECT_EQ(c.Display, "0");
  EXPECT_EQ(c.Entry, "0");
  EXPECT_EQ(c.Accumulator, "0");
  EXPECT_FALSE(c.ShowResult);
  EXPECT_EQ(c.Operation, TCalculatorOperation::None);
}

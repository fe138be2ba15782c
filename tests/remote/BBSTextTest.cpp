/*
 * Checks the text helpers the BBS relies on: splitting and joining lines, trimming, uppercasing,
 * strict integer parsing, the rules for calls, board names and user-file calls, and reading and
 * writing message dates.
 */
#include <gtest/gtest.h>

#include "remote/core/BBSDateTime.h"
#include "remote/core/BBSText.h"

namespace {

using Lines = std::vector<std::string>;

// CR, LF and CR LF each end a line, but LF followed by CR counts as two breaks. A trailing break
// adds no empty line, and empty input gives no lines.
TEST(BBSText, SplitLinesFollowsCrLfRules) {
  const struct {
    std::string In;
    Lines Out;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r", {"a"}},
      {"a\r\nb", {"a", "b"}},
      {"a\n\rb", {"a", "", "b"}},
      {"a\r\rb\n", {"a", "", "b"}},
      {"\n", {""}},
      {"a\n\n", {"a", ""}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BBSSplitLines(c.In), c.Out) << c.In;
    // The one-pass form gives what splitting and joining give.
    EXPECT_EQ(BBSNormalizeLines(c.In), BBSJoinLines(c.Out)) << c.In;
  }
  // Joining ends every line with LF, the last one included.
  EXPECT_EQ(BBSJoinLines({"a", "", "b"}), "a\n\nb\n");
}

TEST(BBSText, TrimUpperAndNumbers) {
  // Trimming strips control bytes as well as blanks from both ends.
  EXPECT_EQ(BBSTrim(std::string("\x01 \tab c\x1f ", 8)), "ab c");
  // Only ASCII letters are uppercased; a byte above 127 stays as it is.
  EXPECT_EQ(BBSUpper("n0call-5 \xE4x"), "N0CALL-5 \xE4X");
  EXPECT_EQ(BBSParseInt("42"), 42);
  EXPECT_EQ(BBSParseInt("-7"), -7);
  EXPECT_EQ(BBSParseInt("+7"), 7);
  // Parsing is strict: it takes no blanks, no trailing text, no hex prefix, no doubled sign and no
  // value as large as 99999999999.
  for (const char* bad : {"", "+", "4 2", " 42", "42x", "0x10", "99999999999", "++1"})
    EXPECT_FALSE(BBSParseInt(bad).has_value()) << bad;
}

TEST(BBSText, CallBoardAndNameRules) {
  EXPECT_TRUE(IsValidCall("DL1ABC"));
  EXPECT_TRUE(IsValidCall("n0c"));
  // A plain call is at most six letters or digits, in either case, with no SSID.
  for (const char* bad : {"", "DL1ABCD", "DL1-5", "DL 1", "D/1"}) EXPECT_FALSE(IsValidCall(bad)) << bad;
  EXPECT_TRUE(IsValidBoardName("ABCDEFGHIJ"));
  EXPECT_FALSE(IsValidBoardName("ABCDEFGHIJK"));
  EXPECT_FALSE(IsValidBoardName(""));
  // NormalizeName uppercases and drops every character that is not a letter or digit, so '---'
  // comes out empty.
  EXPECT_EQ(NormalizeName("n0call-5 >"), "N0CALL5");
  EXPECT_EQ(NormalizeName("---"), "");
}

TEST(BBSText, UserFileCallsRejectPathsAndOddBytes) {
  // A user-file call is uppercase letters and digits with an optional SSID of at most two digits;
  // anything else is refused.
  for (const char* ok : {"DL1ABC", "DL1ABC-15", "A", "N0CALL-1"}) EXPECT_TRUE(IsUserFileCall(ok)) << ok;
  for (const char* bad : {"", "..", "../x", "a/b", "DL1ABC-150", ".usr", "DL1 ABC", "DL1ABC\n",
                          "dl1abc", "A.B", "\xC4"})
    EXPECT_FALSE(IsUserFileCall(bad)) << bad;
}

TEST(BBSDateTime, ParseMessageDateCases) {
  // Day and month need two digits each and seconds are optional. Other separators are accepted, as
  // the third case shows. The calendar is checked, leap days included.
  const struct {
    const char* In;
    bool Ok;
    int Y, Mo, D, H, Mi, S;
  } cases[] = {
      {"05.03.2025 14:07", true, 2025, 3, 5, 14, 7, 0},
      {"05.03.2025 14:07:09", true, 2025, 3, 5, 14, 7, 9},
      {"05-03-2025 14.07.09", true, 2025, 3, 5, 14, 7, 9},
      {"29.02.2024 00:00:00", true, 2024, 2, 29, 0, 0, 0},
      {"5.3.2025 14:07", false, 0, 0, 0, 0, 0, 0},
      {"31.02.2025 10:00:00", false, 0, 0, 0, 0, 0, 0},
      {"29.02.2023 10:00:00", false, 0, 0, 0, 0, 0, 0},
      {"01.13.2025 10:00:00", false, 0, 0, 0, 0, 0, 0},
      {"01.01.1899 10:00:00", false, 0, 0, 0, 0, 0, 0},
      {"01.01.2025 24:00:00", false, 0, 0, 0, 0, 0, 0},
      {"01.01.2025 10:60:00", false, 0, 0, 0, 0, 0, 0},
      {"01.01.2025 10:00:60", false, 0, 0, 0, 0, 0, 0},
      {"xx.01.2025 10:00:00", false, 0, 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    // d starts at 99.0, so the test can see that a failed parse sets it to 0.0.
    TDateTime d = 99.0;
    EXPECT_EQ(ParseMessageDate(c.In, d), c.Ok) << c.In;
    if (c.Ok) {
      EXPECT_EQ(d, EncodeBBSDateTime(c.Y, c.Mo, c.D, c.H, c.Mi, c.S)) << c.In;
    } else {
      EXPECT_EQ(d, 0.0) << c.In;
    }
  }
}

TEST(BBSDateTime, FormatsAreFixedDigits) {
  const TDateTime d = EncodeBBSDateTime(2025, 3, 5, 4, 7, 9);
  EXPECT_EQ(FormatMessageDate(d), "05.03.2025 04:07:09");
  EXPECT_EQ(FormatShortDateTime(d), "05.03.25 04:07");
  // A TDateTime of 0.0 formats as its zero point; subtracting 30.0 moves back 30 days.
  EXPECT_EQ(FormatMessageDate(0.0), "30.12.1899 00:00:00");
  EXPECT_EQ(FormatMessageDate(EncodeBBSDateTime(2025, 3, 5, 23, 59, 59) - 30.0), "03.02.2025 23:59:59");
  TDateTime back = 0.0;
  // Formatting and then parsing gives back the same value.
  ASSERT_TRUE(ParseMessageDate(FormatMessageDate(d), back));
  EXPECT_EQ(back, d);
}

}  // namespace

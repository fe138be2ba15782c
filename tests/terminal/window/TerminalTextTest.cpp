#include "terminal/core/window/TerminalText.h"

#include <gtest/gtest.h>

namespace {

TEST(TerminalTextTest, InvalidUtf8IsReadAsCodePage850Or437) {
  EXPECT_EQ(EnsureUtf8("Gr\xC3\xBC\xC3\x9F"), "Grüß");  // valid passes unchanged
  EXPECT_EQ(EnsureUtf8("\x84\x94\x81"), "äöü");
  EXPECT_EQ(EnsureUtf8("\x84\x94\x81?"), "äöü?");  // the "?" selects 437, same umlauts
  // Where the pages differ: 0xD5 is dotless i in 850 and a box corner in 437.
  EXPECT_EQ(EnsureUtf8("\xD5"), "\xC4\xB1");
  EXPECT_EQ(EnsureUtf8("\xD5?"), "\xE2\x95\x92?");
  EXPECT_EQ(EnsureUtf8(std::string("a\0b\xE1", 4)), std::string("a\0b\xC3\x9F", 5));
  // Valid sequences beside a stray byte stay what they are.
  EXPECT_EQ(EnsureUtf8("\xC3\xBC und \x81"), "ü und ü");
  EXPECT_EQ(EnsureUtf8("\xE2\x82\xAC\xD5?"), "€\xE2\x95\x92?");
}

TEST(TerminalTextTest, LineBreaksAtCrLfCrAndLf) {
  struct Case {
    std::string Text;
    std::vector<std::string> Lines;
  };
  const Case cases[] = {
      {"", {}},
      {"abc", {"abc"}},
      {"abc\r", {"abc"}},
      {"\r\n", {""}},
      {"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
      {"a\n\rb", {"a", "", "b"}},  // LF CR is two breaks
      {"a\r\r", {"a", ""}},
      {"\n\n", {"", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitLines(c.Text), c.Lines) << testing::PrintToString(c.Text);
}

TEST(TerminalTextTest, CodePointsAndSubTexts) {
  EXPECT_EQ(CodePointCount("aä€😀"), 4u);
  EXPECT_EQ(CodePointPrefixBytes("aä€😀", 2), 3u);
  EXPECT_EQ(CodePointPrefixBytes("ab", 5), 2u);
  EXPECT_EQ(FindSubText("fm X to Y pid CF", "pid CF"), 11);
  EXPECT_EQ(FindSubText("fm X to Y", "pid CF"), 0);
  EXPECT_EQ(FindSubText("abc", ""), 0);
  EXPECT_EQ(FindSubText("ab", "abc"), 0);
}

TEST(TerminalTextTest, JsonSafeTextReplacesWhatJsonCannotCarry) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    std::string In, Out;
  };
  const Case cases[] = {
      {"plain äö € 😀", "plain äö € 😀"},
      {"a\xED\xA0\x80z", "a" + fffd + fffd + fffd + "z"},  // surrogate, byte by byte
      {"a\xE0\x80\x80z", "a" + fffd + fffd + fffd + "z"},  // overlong
      {"\xC0\xAF", fffd + fffd},
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // above U+10FFFF
      {"\xE2\x80", fffd},                              // cut short at the end
      {"\x84", fffd},
  };
  for (const auto& c : cases) {
    const std::string out = ToJsonSafeUtf8(c.In);
    EXPECT_EQ(out, c.Out) << testing::PrintToString(c.In);
    EXPECT_TRUE(IsValidUtf8(out));
  }
}

}  // namespace

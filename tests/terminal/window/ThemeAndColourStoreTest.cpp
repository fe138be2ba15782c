/*
 * Checks the theme table and the per-line colour store. A theme name picks its colour set only
 * when it matches a table entry exactly after blanks at both ends are trimmed, and case counts.
 * Any other name gives the standard set. The highlighter keeps background and foreground arrays of
 * the same length, indexed by line, and line numbers shift when a line is deleted.
 */
#include "terminal/core/window/TerminalHighlighter.h"
#include "terminal/core/window/ThemeColors.h"

#include <gtest/gtest.h>

namespace {

TEST(ThemeColorsTest, NamesPickTheirColumnExactly) {
  EXPECT_EQ(ThemeColorsFor("Pastell").ColorChannelBack, 0xFF0000u);
  EXPECT_EQ(ThemeColorsFor("Pastell").ColorMonitorBack, 0xFFFF00u);
  EXPECT_EQ(ThemeColorsFor("Terminal").ColorRxText, 0x00C0FFu);
  EXPECT_EQ(ThemeColorsFor("Nord").ColorLogText, 0xB0A89Fu);
  EXPECT_EQ(ThemeColorsFor("Amber").ColorMonitorInfo, 0x0080FFu);
  const TThemeColors standard = ThemeColorsFor("Standard (VN)");
  EXPECT_EQ(standard.ColorChannelBack, 0xC0C0C0u);
  EXPECT_EQ(standard.ColorMonitorBack, 0x800000u);
  EXPECT_EQ(standard.ColorInputBack, 0xF0CAA6u);
  // Lower case, an empty name, a prefix, blanks only and a blank inside the name all miss the
  // table and give the standard colours; only blanks at the ends are trimmed, as the next loop
  // shows.
  for (const char* other : {"terminal", "", "Standard", "  ", "Da rk"}) {
    EXPECT_EQ(ThemeColorsFor(other).ColorChannelBack, standard.ColorChannelBack) << other;
    EXPECT_EQ(ThemeColorsFor(other).ColorSuccessText, standard.ColorSuccessText) << other;
  }
  // A blank at either end, as a hand-edited settings.ini easily has, is no
  // part of the name.
  for (const char* padded : {"Dark ", " Dark", "\tDark  "}) {
    EXPECT_EQ(ThemeColorsFor(padded), ThemeColorsFor("Dark")) << padded;
    EXPECT_EQ(TrimmedThemeName(padded), "Dark") << padded;
  }
  ASSERT_EQ(ThemeNames().size(), 8u);
  EXPECT_EQ(ThemeNames().front(), "Standard (VN)");
  // Each other listed theme must differ from the standard in at least one of these two colours, so
  // a table entry that quietly falls back to the standard is caught.
  for (const auto& name : ThemeNames()) {
    if (name == "Standard (VN)") continue;
    EXPECT_NE(ThemeColorsFor(name).ColorChannelBack == standard.ColorChannelBack &&
                  ThemeColorsFor(name).ColorRxText == standard.ColorRxText,
              true)
        << name << " falls back to the standard colours";
  }
}

TEST(TerminalHighlighterTest, StoresColoursPerLineAndMovesThemUp) {
  TTerminalHighlighter h;
  h.DefaultBackground = 0xAAAAAA;
  h.DefaultForeground = 0x111111;
  h.SetLineColors(5, 1, 2);
  ASSERT_EQ(h.Back().size(), 6u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(h.GetLineBackground(i), kNoColor);
    EXPECT_EQ(h.LineColors(i).Back, 0xAAAAAAu);  // painted in the defaults
    EXPECT_EQ(h.LineColors(i).Fore, 0x111111u);
  }
  EXPECT_EQ(h.LineColors(5).Fore, 2u);
  EXPECT_EQ(h.GetLineForeground(99), kNoColor);

  TTerminalHighlighter g;
  g.SetLineColors(0, 10, 11);
  g.SetLineColors(1, 20, 21);
  g.SetLineColors(2, 30, 31);
  g.DeleteLine(0);
  EXPECT_EQ(g.GetLineBackground(0), 20u);
  EXPECT_EQ(g.GetLineForeground(1), 31u);
  EXPECT_EQ(g.GetLineBackground(2), kNoColor);
  g.DeleteLine(7);   // beyond the end: nothing
  g.DeleteLine(-1);  // and before it
  EXPECT_EQ(g.Back().size(), 2u);
}

TEST(TerminalHighlighterTest, NegativeIndexWritesNothing) {
  TTerminalHighlighter h;
  // A negative index, however large, writes nothing and does not grow the arrays.
  h.SetLineColors(-1, 1, 2);
  h.SetLineColors(-100000, 1, 2);
  EXPECT_TRUE(h.Back().empty());
  EXPECT_TRUE(h.Fore().empty());
  EXPECT_EQ(h.GetLineBackground(-1), kNoColor);
}

}  // namespace

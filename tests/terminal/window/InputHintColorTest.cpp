// The input line's hint colour: fainter than the text, but readable.
#include "terminal/core/window/InputHintColor.h"
#include "terminal/core/window/ThemeColors.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

TEST(InputHintColor, ContrastRatioOfKnownPairs) {
  EXPECT_NEAR(ContrastRatio(0x000000, 0xFFFFFF), 21.0, 1e-9);
  EXPECT_NEAR(ContrastRatio(0xFFFFFF, 0x000000), 21.0, 1e-9);
  EXPECT_NEAR(ContrastRatio(0x123456, 0x123456), 1.0, 1e-9);
  // Pure green is far lighter than pure blue (0xBBGGRR).
  EXPECT_GT(ContrastRatio(0x00FF00, 0x000000), ContrastRatio(0xFF0000, 0x000000));
}

TEST(InputHintColor, ReadableButFainterThanTheTextInEveryThemeAndOddPair) {
  struct TCase {
    std::string Name;
    TColor Text, Back;
  };
  std::vector<TCase> cases;
  // Pastell's input text itself is below 3:1 on its background.
  for (const char* name : {"Standard (VN)", "Terminal", "Nord", "Cold", "Dark", "Light", "Amber", "Pastell"}) {
    const TThemeColors t = ThemeColorsFor(name);
    cases.push_back({name, t.ColorInputText, t.ColorInputBack});
  }
  // Text that hardly differs from its background, and none at all.
  cases.push_back({"grey on grey", 0x808080, 0x707070});
  cases.push_back({"white on white", 0xFFFFFF, 0xFFFFFF});
  cases.push_back({"black on black", 0x000000, 0x000000});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TColor hint = InputHintColor(c.Text, c.Back);
    EXPECT_GE(ContrastRatio(hint, c.Back), 3.0);
    // Where the text reads well, the hint stays visibly fainter than it.
    if (ContrastRatio(c.Text, c.Back) >= 4.5) {
      EXPECT_LT(ContrastRatio(hint, c.Back), ContrastRatio(c.Text, c.Back));
    }
  }
}

}  // namespace

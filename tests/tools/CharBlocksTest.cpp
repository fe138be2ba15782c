// The character table's blocks, tile texts and filter without widgets.
#include "tools/core/CharBlocks.h"

#include <gtest/gtest.h>

namespace {
// Counts the block's codes whose tile matches the search, lowering the search once so that "kein"
// and "KEIN" give the same count.
int Matches(const TBlockRec& b, const std::string& search) {
  int n = 0;
  const std::string lower = AsciiLower(search);
  // First and Last are both inclusive, so a block of 32..127 yields 96 tiles.
  for (int32_t c = b.First; c <= b.Last; ++c) {
    n += TileMatches(lower, TileText(c, b.IsUnicode), c, TileHint(c, b.IsUnicode)) ? 1 : 0;
  }
  return n;
}
}  // namespace

TEST(CharBlocks, TableTextsAndHints) {
  // The tests below pick blocks by position: index 0 is ASCII and index 2 is the 128-code box
  // block.
  ASSERT_EQ(CharBlockTable.size(), 16u);
  EXPECT_STREQ(CharBlockTable[0].Name, "ASCII (32\xE2\x80\x93" "127)");
  EXPECT_EQ(CharBlockTable[0].Last - CharBlockTable[0].First + 1, 96);
  EXPECT_EQ(BlockLoadedStatus(CharBlockTable[0]), "Block \"ASCII (32\xE2\x80\x93" "127)\" geladen \xE2\x80\x93 96 Zeichen");
  EXPECT_EQ(TileHint(0x2500, true), "U+2500 (9472)  (kein Name)");
  EXPECT_EQ(TileHint(0x41, false), "ASCII 65 (Hex: 41)");
  EXPECT_EQ(TileText(0x41, false), "A");
  EXPECT_EQ(TileText(0x2500, true), "\xE2\x94\x80");
  // Bytes above 127 are their Latin-1 characters in UTF-8.
  EXPECT_EQ(TileText(0xC4, false), "\xC3\x84");
  // Control codes above 127 still map to Latin-1, so 0x80 becomes the two bytes C2 80.
  EXPECT_EQ(TileText(0x80, false), "\xC2\x80");
  EXPECT_EQ(TileHint(0xC4, false), "ASCII 196 (Hex: C4)  Latin-1 U+00C4, als UTF-8");
  EXPECT_EQ(CharDetailText("\xE2\x94\x80", 0x2500),
            "Zeichen: \"\xE2\x94\x80\"\r\nCode: 9472 (dez)  2500 (hex)  U+2500\r\nName: (kein Name)\r\n"
            "UTF-8: $E2 $94 $80");
  EXPECT_EQ(CharDetailText("A", 65), "Zeichen: \"A\"\r\nCode: 65 (dez)  41 (hex)  U+0041\r\nName: (kein Name)\r\nUTF-8: $41");
  EXPECT_EQ(CharInfoText("A", 65), "Zeichen: A\r\nDezimal: 65\r\nHexadezimal: 41\r\nUnicode: U+0041\r\nName: (kein Name)");
}

TEST(CharBlocks, SearchFindsByCharacterCodeAndHint) {
  const TBlockRec& ascii = CharBlockTable[0];
  const TBlockRec& box = CharBlockTable[2];
  EXPECT_EQ(Matches(box, "2502"), 1);
  // None of the box block's codes has a name, so "(kein Name)" in every hint matches all 128.
  EXPECT_EQ(Matches(box, "kein"), 128);
  EXPECT_EQ(Matches(box, "KEIN"), 128);
  EXPECT_EQ(Matches(ascii, "a"), 96);  // every hint says ASCII
  // ASCII hints carry no "U+" text, since only codes above 127 add the Latin-1 part.
  EXPECT_EQ(Matches(ascii, "u+"), 0);
  EXPECT_EQ(Matches(ascii, "Hex: 7"), 16);  // 0x70..0x7F
  EXPECT_EQ(Matches(box, "u+25"), 128);
  EXPECT_EQ(Matches(box, "\xE2\x94\x82"), 1);  // the character itself
  EXPECT_EQ(SearchStatus("2502", 1), "Suche: \"2502\" \xE2\x80\x93 1 Treffer");
  // An empty search reports the shown count instead of a search line.
  EXPECT_EQ(SearchStatus("", 128), "128 Zeichen angezeigt");
}

#pragma once
// The character table's blocks and the texts of its tiles. Every text is
// UTF-8. The byte blocks show bytes 32..127 as themselves and 128..255 as
// the Latin-1 characters U+0080..U+00FF: the program's text is UTF-8, where
// a lone byte above 127 is no character at all.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

struct TBlockRec {
  const char* Name;
  int32_t First;
  int32_t Last;  // inclusive
  bool IsUnicode;
};

// The sixteen blocks in the order of the tree.
extern const std::array<TBlockRec, 16> CharBlockTable;

// The tile's text: the UTF-8 form of the code point (byte blocks: see
// above).
std::string TileText(int32_t code, bool isUnicode);
// "U+2500 (9472)  (kein Name)", or for the byte blocks "ASCII 65 (Hex: 41)"
// (above 127 with the Latin-1 note).
std::string TileHint(int32_t code, bool isUnicode);
// No name table is shipped: always "(kein Name)".
std::string CharName(int32_t code);

// The details pane and the right-click box.
std::string CharDetailText(const std::string& text, int32_t code);
std::string CharInfoText(const std::string& text, int32_t code);

// ASCII letters lower-cased, every other byte kept.
std::string AsciiLower(std::string_view s);
// The filter: the lower-cased search text occurs in the lower-cased tile
// text, in the code in decimal, or in the lower-cased hint.
bool TileMatches(const std::string& lowerSearch, const std::string& text, int32_t code, const std::string& hint);

// "Block \"...\" geladen – N Zeichen" and the two filter status lines.
std::string BlockLoadedStatus(const TBlockRec& block);
std::string SearchStatus(const std::string& search, int visible);

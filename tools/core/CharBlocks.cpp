/*
 * Produces the character table's texts: the block list, tile text, hover hints, the detail and
 * info panes, filter matching and status lines. A block's codes First..Last become tiles. TileText
 * encodes each code as UTF-8, TileHint describes it, and TileMatches tests a search text,
 * lower-cased beforehand with AsciiLower, against those texts. Format writes into 256 bytes, so
 * longer results are cut.
 */
#include "tools/core/CharBlocks.h"

#include <algorithm>
#include <cstdio>

const std::array<TBlockRec, 16> CharBlockTable{{
    {"ASCII (32\xE2\x80\x93" "127)", 0x20, 0x7F, false},
    {"Erweitert (128\xE2\x80\x93" "255)", 0x80, 0xFF, false},
    {"Box Drawing", 0x2500, 0x257F, true},
    {"Block Elements", 0x2580, 0x259F, true},
    {"Pfeile", 0x2190, 0x21FF, true},
    {"Mathematische Operat.", 0x2200, 0x22FF, true},
    {"Hoch-/Tiefgestellt", 0x2070, 0x209F, true},
    {"Br\xC3\xBC" "che & Zahlen", 0x2150, 0x218F, true},
    {"R\xC3\xB6mische Zahlen", 0x2160, 0x2180, true},
    {"W\xC3\xA4hrungssymbole", 0x20A0, 0x20CF, true},
    {"Geometrische Formen", 0x25A0, 0x25FF, true},
    {"Verschiedene Symbole", 0x2600, 0x26FF, true},
    {"Lateinisch erweitert", 0x100, 0x17F, true},
    {"Griechisch", 0x370, 0x3FF, true},
    {"Kyrillisch", 0x400, 0x4FF, true},
    {"Dingbats / Sterne", 0x2700, 0x27BF, true},
}};

namespace {

// The length follows the range: one byte below 0x80, two below 0x800, three below 0x10000, else
// four. For example, 0x2500 gives E2 94 80.
std::string Utf8(int32_t cp) {
  std::string s;
  const auto c = static_cast<uint32_t>(cp);
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

// The tile's code is a plain number: no outside text reaches a format.
template <class... A>
std::string Format(const char* fmt, A... args) {
  char buf[256];
  const int n = std::snprintf(buf, sizeof buf, fmt, args...);
  // snprintf returns the length it wanted. Clamping it to 255 keeps the string inside buf, and an
  // error gives an empty string.
  return std::string(buf, n < 0 ? 0 : static_cast<size_t>(std::min<int>(n, sizeof buf - 1)));
}

}  // namespace

// Byte-block codes 128..255 take Utf8's two-byte branch, so 233 becomes C3 A9.
std::string TileText(int32_t code, bool /*isUnicode*/) {
  // Bytes 128..255 as Latin-1 are the code points of the same number.
  return Utf8(code);
}

std::string CharName(int32_t) { return "(kein Name)"; }

std::string TileHint(int32_t code, bool isUnicode) {
  // %04X pads to at least four digits: 0x2500 gives "U+2500 (9472)  " followed by the name.
  if (isUnicode) return Format("U+%04X (%d)  ", code, code) + CharName(code);
  std::string hint = Format("ASCII %d (Hex: %X)", code, code);
  // For example, 233 gives "ASCII 233 (Hex: E9)  Latin-1 U+00E9, als UTF-8".
  if (code > 127) hint += Format("  Latin-1 U+%04X, als UTF-8", code);
  return hint;
}

std::string CharDetailText(const std::string& text, int32_t code) {
  std::string bytes;
  // Each byte becomes "$XX ", and the last space is then removed, so "A" gives "$41". Empty text
  // gives an empty list.
  for (unsigned char c : text) bytes += Format("$%02X ", c);
  if (!bytes.empty()) bytes.pop_back();
  return "Zeichen: \"" + text + "\"\r\n" + Format("Code: %d (dez)  %X (hex)  U+%04X", code, code, code) +
         "\r\nName: " + CharName(code) + "\r\nUTF-8: " + bytes;
}

std::string CharInfoText(const std::string& text, int32_t code) {
  return "Zeichen: " + text + "\r\n" + Format("Dezimal: %d\r\nHexadezimal: %X\r\nUnicode: U+%04X", code, code, code) +
         "\r\nName: " + CharName(code);
}

std::string AsciiLower(std::string_view s) {
  std::string r(s);
  for (char& c : r) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return r;
}

// Only the decimal code is compared directly; a hex search matches through the hint's hex part.
bool TileMatches(const std::string& lowerSearch, const std::string& text, int32_t code, const std::string& hint) {
  return AsciiLower(text).find(lowerSearch) != std::string::npos ||
         std::to_string(code).find(lowerSearch) != std::string::npos ||
         AsciiLower(hint).find(lowerSearch) != std::string::npos;
}

// The count includes both ends: the ASCII block 0x20..0x7F gives 96.
std::string BlockLoadedStatus(const TBlockRec& block) {
  return std::string("Block \"") + block.Name + "\" geladen \xE2\x80\x93 " +
         std::to_string(block.Last - block.First + 1) + " Zeichen";
}

std::string SearchStatus(const std::string& search, int visible) {
  // With no search text the count is of shown tiles; otherwise it is reported as hits.
  if (search.empty()) return std::to_string(visible) + " Zeichen angezeigt";
  return "Suche: \"" + search + "\" \xE2\x80\x93 " + std::to_string(visible) + " Treffer";
}

#pragma once
// 7PLUS v2.2 line coding: the code tables, the checksum step, the three kinds
// of check characters and the 69-byte code line that carries 62 file bytes.
// No state besides the constant tables, which exist at compile time.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

inline constexpr std::size_t SevenPlusLineLength = 69;  // every 7PLUS line, without line end
inline constexpr std::size_t SevenPlusLineData = 62;    // file bytes per code line
inline constexpr int SevenPlusMaxLineNumber = 511;      // code line numbers are 9 bits wide

using TSevenPlusLine = std::array<char, SevenPlusLineLength>;

struct TSevenPlusCodeTables {
  std::array<uint8_t, 216> Chars{};  // base-216 digit -> code character
  std::array<uint8_t, 256> Values{}; // byte -> digit, 255 for a byte outside the code
};

// The 216 code characters: 0x21..0xFC without "*", 0x7F, 0x91 and 0x93.
constexpr TSevenPlusCodeTables BuildCodeTables() {
  TSevenPlusCodeTables t;
  for (auto& v : t.Values) v = 255;
  int n = 0;
  for (int b = 0x21; b <= 0xFC; ++b) {
    if (b == 0x2A || b == 0x7F || b == 0x91 || b == 0x93) continue;
    t.Chars[n] = static_cast<uint8_t>(b);
    t.Values[b] = static_cast<uint8_t>(n);
    ++n;
  }
  return t;
}

// CRC-16-CCITT table (polynomial 0x1021, most significant bit first).
constexpr std::array<uint16_t, 256> BuildCrcTable() {
  std::array<uint16_t, 256> t{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned r = i << 8;
    for (int k = 0; k < 8; ++k) r = (r & 0x8000) ? ((r << 1) ^ 0x1021) : (r << 1);
    t[i] = static_cast<uint16_t>(r & 0xFFFF);
  }
  return t;
}

inline constexpr TSevenPlusCodeTables SevenPlusTables = BuildCodeTables();
inline constexpr const std::array<uint8_t, 216>& SevenPlusCodeChars = SevenPlusTables.Chars;
inline constexpr const std::array<uint8_t, 256>& SevenPlusCodeValues = SevenPlusTables.Values;
inline constexpr std::array<uint16_t, 256> SevenPlusCrcTable = BuildCrcTable();

// The 7PLUS checksum step. The byte enters at the low end of the register,
// so this is not the usual table-driven CRC update and gives other values.
constexpr uint16_t CrcStep(uint16_t crc, uint8_t b) {
  return static_cast<uint16_t>(SevenPlusCrcTable[crc >> 8] ^ (((crc << 8) | b) & 0xFFFF));
}

// 14-bit check of the data bytes 0..63 of a code line.
uint16_t DataCrc14(const char* line);

// Line check in bytes 67 and 68, over bytes 66 down to 0. Every line kind has it.
void SetLineCrc(char* line);
bool CheckLineCrc(std::string_view line);

// The check character of a header, extended-name or footer line: it follows
// the marker 0xB0 0xB1 at i by four bytes and covers bytes 0..i+3. Writing
// sets it (returns 1, or 0 when there is no marker); testing returns 1 for a
// match and 0 otherwise.
int HeaderCheckChar(char* line, bool write);
int HeaderCheckChar(std::string_view line);

// Encodes up to 62 data bytes (missing ones count as 0) with the low 9 bits
// of lineNumber into a complete 69-byte code line at out.
void EncodeCodeLine(const char* data, std::size_t len, uint32_t lineNumber, char* out);
TSevenPlusLine EncodeCodeLine(std::string_view data, uint32_t lineNumber);
// The same for count consecutive lines over len bytes (62 per line, the last
// padded), numbered from firstNumber; line k goes to out + k * stride. Two
// lines are checksummed side by side, which nearly halves the time.
void EncodeCodeLines(const char* data, std::size_t len, uint32_t firstNumber, std::size_t count,
                     char* out, std::size_t stride);

// The line number (0..615) and data check held in bytes 64..66. False when
// one of those bytes is not a code character (the fields are then computed
// with 255 for it and mean nothing).
bool DecodeLineNumber(std::string_view line, uint32_t& lineNumber, uint32_t& check);

// Decodes a 69-byte code line into 62 bytes at data. False when the line has
// another length, a byte outside the code in 0..66, or a failing data check.
// The line check is not tested: the data check already covers the data.
bool DecodeCodeLine(std::string_view line, char* data, uint32_t& lineNumber);

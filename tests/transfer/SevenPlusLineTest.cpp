/*
 * Tests the 7plus line coding. It covers the table of 216 code characters and its reverse map, the
 * CCITT CRC table and step, and the 14-bit data check. It also covers code lines that carry 62
 * data bytes with a 9-bit line number, and the header check character. Line copies an encoded line
 * into a string so that single bytes can be damaged and decoded again. The looping tests run
 * all-0xFF and all-zero input first, then random input from a fixed seed, so any failure repeats.
 */
#include "transfer/core/SevenPlusLine.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {
std::string Line(const TSevenPlusLine& l) { return std::string(l.data(), l.size()); }
}  // namespace

TEST(SevenPlusLine, TablesHoldTheCodeSetAndTheCcittCrc) {
  // The code set runs from 0x21 to 0xFC. Blanks, '*', CR, LF, DEL and some other bytes lie outside
  // it and map to 255.
  EXPECT_EQ(SevenPlusCodeChars.front(), 0x21);
  EXPECT_EQ(SevenPlusCodeChars.back(), 0xFC);
  for (int b : {0x00, 0x20, 0x2A, 0x7F, 0x91, 0x93, 0xFD, 0xFF, 0x0A, 0x0D})
    EXPECT_EQ(SevenPlusCodeValues[b], 255) << b;
  // Every digit 0..215 maps to its character and back.
  for (int d = 0; d < 216; ++d) EXPECT_EQ(SevenPlusCodeValues[SevenPlusCodeChars[d]], d);
  // Entry 1 is the polynomial 0x1021 itself, and "abc" stepped from 0 gives 0x1EE4.
  EXPECT_EQ(SevenPlusCrcTable[1], 0x1021);
  EXPECT_EQ(SevenPlusCrcTable[0x80], 0x9188);
  EXPECT_EQ(SevenPlusCrcTable[255], 0x1EF0);
  uint16_t crc = 0;
  for (char c : std::string("abc")) crc = CrcStep(crc, static_cast<uint8_t>(c));
  EXPECT_EQ(crc, 0x1EE4);
}

// The data check is worked out eight bytes at a time; it must equal the
// step run byte by byte over any 64 bytes.
TEST(SevenPlusLine, DataCheckEqualsTheByteByByteStep) {
  std::mt19937 rng(11);
  std::string line(SevenPlusLineLength, '\0');
  for (int round = 0; round < 5000; ++round) {
    for (char& c : line) c = static_cast<char>(rng());
    if (round == 0) line.assign(SevenPlusLineLength, '\xFF');
    if (round == 1) line.assign(SevenPlusLineLength, '\0');
    uint16_t crc = 0;
    for (int i = 0; i < 64; ++i) crc = CrcStep(crc, static_cast<uint8_t>(line[i]));
    // The data check is the low 14 bits of that CRC; ASSERT stops at the first mismatching round
    // and reports it.
    ASSERT_EQ(DataCrc14(line.data()), crc & 0x3FFF) << round;
  }
}

TEST(SevenPlusLine, CodeLinesRoundTripWithTheirNumbers) {
  std::mt19937 rng(7);
  char out[SevenPlusLineData];
  // Numbers 0..511 cover the whole 9-bit range.
  for (uint32_t number = 0; number <= 511; ++number) {
    std::string data(SevenPlusLineData, '\0');
    for (char& c : data) c = static_cast<char>(rng());
    if (number == 0) data.assign(SevenPlusLineData, '\xFF');
    if (number == 1) data.assign(SevenPlusLineData, '\0');
    const TSevenPlusLine line = EncodeCodeLine(data, number);
    // Every byte of the encoded line must be a code character, so the line can travel as text.
    for (char c : line) ASSERT_NE(SevenPlusCodeValues[static_cast<uint8_t>(c)], 255);
    EXPECT_TRUE(CheckLineCrc(Line(line)));
    uint32_t got = 999;
    ASSERT_TRUE(DecodeCodeLine(Line(line), out, got)) << number;
    EXPECT_EQ(got, number);
    EXPECT_EQ(std::string(out, SevenPlusLineData), data);
  }
}

TEST(SevenPlusLine, ShortDataIsPaddedAndLineNumbersKeepNineBits) {
  char out[SevenPlusLineData];
  uint32_t number = 0;
  ASSERT_TRUE(DecodeCodeLine(Line(EncodeCodeLine("hello", 3)), out, number));
  EXPECT_EQ(std::string(out, SevenPlusLineData), std::string("hello") + std::string(57, '\0'));
  // Number 512 needs a tenth bit, which is dropped, so it decodes as 0.
  ASSERT_TRUE(DecodeCodeLine(Line(EncodeCodeLine("x", 512)), out, number));
  EXPECT_EQ(number, 0u);
}

TEST(SevenPlusLine, DamageIsDetectedWhereItMatters) {
  const std::string good = Line(EncodeCodeLine("The quick brown fox jumps over the lazy dog", 42));
  char out[SevenPlusLineData];
  uint32_t number = 0;

  // The line check is not part of decoding: only the data check decides.
  std::string lineCheckChanged = good;
  // Toggling between '!' and '#' always changes byte 67, one of the line-check bytes.
  lineCheckChanged[67] = lineCheckChanged[67] == '!' ? '#' : '!';
  EXPECT_TRUE(DecodeCodeLine(lineCheckChanged, out, number));
  EXPECT_FALSE(CheckLineCrc(lineCheckChanged));

  // Stepping a digit by one modulo 216 keeps the byte inside the code set, so only the checks can
  // notice the change.
  for (std::size_t pos : {0u, 17u, 63u, 64u, 66u}) {
    std::string bad = good;
    const int digit = SevenPlusCodeValues[static_cast<uint8_t>(bad[pos])];
    bad[pos] = static_cast<char>(SevenPlusCodeChars[(digit + 1) % 216]);
    EXPECT_FALSE(DecodeCodeLine(bad, out, number)) << "code char changed at " << pos;
    EXPECT_FALSE(CheckLineCrc(bad)) << pos;
  }
  // A byte outside the code set anywhere in 0..66 makes the line corrupt,
  // the line-number field included (it could otherwise exceed 615).
  for (std::size_t pos : {0u, 40u, 63u, 64u, 65u, 66u}) {
    for (char c : {' ', '*', '\x7F', '\xFF'}) {
      std::string bad = good;
      bad[pos] = c;
      EXPECT_FALSE(DecodeCodeLine(bad, out, number)) << pos << " " << int(c);
    }
  }
  // Lines of 68 or 70 bytes are refused.
  EXPECT_FALSE(DecodeCodeLine(good.substr(0, 68), out, number));
  EXPECT_FALSE(DecodeCodeLine(good + "!", out, number));
}

TEST(SevenPlusLine, HeaderCheckCharFollowsTheMarker) {
  TSevenPlusLine line;
  line.fill('a');
  line[62] = '\xB0';
  line[63] = '\xB1';
  line[64] = '\xB2';
  line[65] = '*';
  // With the flag set, the pointer form writes the check character and returns 1. The string_view
  // form then confirms it, and changing byte 10 afterwards breaks the match.
  EXPECT_EQ(HeaderCheckChar(line.data(), true), 1);
  EXPECT_EQ(HeaderCheckChar(std::string_view(line.data(), line.size())), 1);
  line[10] = 'b';
  EXPECT_EQ(HeaderCheckChar(std::string_view(line.data(), line.size())), 0);

  // A marker so late that the check character would lie past the line is no
  // marker at all: nothing is read or written outside the 69 bytes.
  TSevenPlusLine late;
  late.fill('a');
  late[67] = '\xB0';
  late[68] = '\xB1';
  EXPECT_EQ(HeaderCheckChar(late.data(), true), 0);
  EXPECT_EQ(HeaderCheckChar(std::string_view(late.data(), late.size())), 0);
  TSevenPlusLine none;
  none.fill('a');
  EXPECT_EQ(HeaderCheckChar(none.data(), true), 0);
}

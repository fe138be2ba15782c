/*
 * Tests the 7plus framing lines: building and parsing the 69-byte header, the extended-name and
 * footer lines, the hex reader, DOS 8.3 short names with their part file names, and DOS
 * timestamps. The builders write into a TSevenPlusLine, and the helpers here copy it into a string
 * so fields can be compared by offset. A parser test that changes a field reseals the line first,
 * so any refusal comes from the field rule and not from a failed check. Unsealed changes are
 * tested separately and must fail too. Builders that cannot fit their text throw ESevenPlusError,
 * and the whole message is compared.
 */
#include "transfer/core/SevenPlusFrame.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// Returns every byte of the built header, including the marker and the check characters, so tests
// can index any offset.
std::string Header(int32_t part, int32_t parts, const std::string& shortName, int32_t size,
                   int32_t blockSize, int32_t lines, bool ext) {
  TSevenPlusLine l;
  BuildHeaderLine(l.data(), part, parts, shortName, size, blockSize, lines, ext);
  return std::string(l.data(), l.size());
}

std::string Footer(const std::string& shortName, int32_t part, int32_t parts, int64_t stamp) {
  TSevenPlusLine l;
  BuildFooterLine(l.data(), shortName, part, parts, stamp);
  return std::string(l.data(), l.size());
}

// Rewrites the text of a framing line and makes its checks hold again, to
// test the parser's field rules apart from its checksums.
std::string Resealed(std::string line, std::size_t pos, char c) {
  line[pos] = c;
  // The line check is set last so it is computed over the final bytes, including the freshly
  // written header check.
  HeaderCheckChar(line.data(), true);
  SetLineCrc(line.data());
  return line;
}

// Runs f and returns the ESevenPlusError message, or "(no error)" when nothing throws, so a
// missing throw shows up as a plain string mismatch.
std::string ThrowMessage(auto&& f) {
  try {
    f();
  } catch (const ESevenPlusError& e) {
    return e.what();
  }
  return "(no error)";
}

}  // namespace

TEST(SevenPlusFrame, HeaderLayoutAndParse) {
  // A block size of 138 * 64 = 8832 is written as four hex digits, 2280. The line count 138
  // becomes three hex digits, 08A, while the file size stays decimal with seven digits, 0020000.
  const std::string h = Header(2, 3, "REPORT.TXT  ", 20000, 138 * 64, 138, true);
  EXPECT_EQ(h.substr(0, 62), " go_7+. 002 of 003 REPORT.TXT   0020000 2280 08A (7PLUS v2.2) ");
  // Bytes 62..64 are the marker, and byte 65 is '*' when an extended name line follows.
  EXPECT_EQ(h.substr(62, 4), "\xB0\xB1\xB2*");
  THeaderFields f;
  ASSERT_TRUE(ParseHeaderLine(h, f));
  EXPECT_EQ(f.PartNumber, 2);
  EXPECT_EQ(f.PartCount, 3);
  EXPECT_EQ(f.ShortName, "REPORT.TXT  ");
  EXPECT_EQ(f.FileSize, 20000);
  EXPECT_EQ(f.BlockSize, 0x2280);
  EXPECT_EQ(f.LineCount, 138);
  EXPECT_TRUE(f.HasExtName);
  EXPECT_TRUE(f.Valid);

  // For the last part, 47 lines of 64 bytes give a block size of 3008, which is hex 0BC0 at
  // offsets 40..43.
  EXPECT_EQ(Header(3, 3, "REPORT.TXT  ", 20000, 47 * 64, 138, true).substr(40, 4), "0BC0");
  // Without an extended name the kind byte is 0xDB, as the classic program writes it.
  const std::string plain = Header(1, 1, "ONE.BIN     ", 1, 64, 1, false);
  EXPECT_EQ(plain[65], '\xDB');
  ASSERT_TRUE(ParseHeaderLine(plain, f));
  EXPECT_FALSE(f.HasExtName);

  // Four-digit part numbers widen the text to 64 characters, so the builder throws rather than
  // shifting every later field.
  EXPECT_EQ(ThrowMessage([] { Header(1000, 1000, "A.B         ", 1, 64, 1, true); }),
            "header text length 64 != 62: "
            "\" go_7+. 1000 of 1000 A.B          0000001 0040 001 (7PLUS v2.2) \"");
}

TEST(SevenPlusFrame, HeaderParseRefusals) {
  const std::string good = Header(2, 3, "REPORT.TXT  ", 20000, 0x2280, 138, true);
  THeaderFields f;
  // Offset 59 is the minor version digit of "v2.2"; changing it to 1 still parses.
  EXPECT_TRUE(ParseHeaderLine(Resealed(good, 59, '1'), f)) << "any minor version";
  struct {
    std::size_t pos;
    char c;
    const char* why;
  } refusals[] = {
      {18, 'x', "blank after the part count"}, {0, 'x', "start mark"},
      {9, 'x', "part number"},                 {12, 'x', "\" of \""},
      {31, 'x', "blank after the name"},       {35, '-', "file size"},
      {41, 'G', "block size"},                 {46, 'z', "line count"},
      {59, 'x', "version digit"},              {60, 'x', "version bracket"},
      {64, 'x', "marker"},
  };
  // Each entry rewrites one byte and reseals the line, so only the field rule at that offset can
  // refuse it.
  for (const auto& r : refusals)
    EXPECT_FALSE(ParseHeaderLine(Resealed(good, r.pos, r.c), f)) << r.why;
  // A refused parse leaves Valid false.
  EXPECT_FALSE(f.Valid);
  for (std::size_t pos = 0; pos <= 65; ++pos) {
    std::string bad = good;
    // Toggling between Q and R makes sure the byte always changes, even where it already held Q.
    bad[pos] = bad[pos] == 'Q' ? 'R' : 'Q';
    EXPECT_FALSE(ParseHeaderLine(bad, f)) << "unsealed change at " << pos;
  }
  // A line one byte short of 69 is refused.
  EXPECT_FALSE(ParseHeaderLine(good.substr(0, 68), f));
}

TEST(SevenPlusFrame, ExtendedNameLine) {
  TSevenPlusLine l;
  BuildExtNameLine(l.data(), "report.txt");
  std::string line(l.data(), l.size());
  // The name sits after a slash, and the rest of the 62 text bytes are filled with slashes.
  EXPECT_EQ(line.substr(0, 62), "/report.txt" + std::string(51, '/'));
  std::string name;
  ASSERT_TRUE(ParseExtNameLine(line, name));
  EXPECT_EQ(name, "report.txt");

  const std::string sixty(60, 'n');
  BuildExtNameLine(l.data(), sixty);
  line.assign(l.data(), l.size());
  // 60 characters is the longest name: it fills offsets 1..60 and leaves one closing slash at 61.
  EXPECT_EQ(line.substr(1, 60), sixty);
  EXPECT_EQ(line[61], '/');
  ASSERT_TRUE(ParseExtNameLine(line, name));
  EXPECT_EQ(name, sixty);

  EXPECT_EQ(ThrowMessage([&] { BuildExtNameLine(l.data(), std::string(61, 'n')); }),
            "extended filename too long: \"" + std::string(61, 'n') + "\"");
  // The byte is changed without resealing, so the line's check refuses it.
  line[5] = 'X';
  EXPECT_FALSE(ParseExtNameLine(line, name));
}

TEST(SevenPlusFrame, FooterLayoutAndTimeStamps) {
  const std::string f = Footer("REPORT.TXT  ", 2, 3, 0x58B16DAF);
  // The footer names the part file (REPORT.P02/03) and the stamp in hex, padded with blanks to 62
  // bytes; its kind byte is 0xDB.
  EXPECT_EQ(f.substr(0, 62), " stop_7+. (REPORT.P02/03) [58B16DAF]" + std::string(26, ' '));
  EXPECT_EQ(f[65], '\xDB');
  // A one-part file gets .7PL with no count. Part numbers are two hex digits, so 10 of 12 gives
  // P0A/0C, and the stamp is written without leading zeros.
  EXPECT_EQ(Footer("ONE.BIN     ", 1, 1, 0x1A).substr(0, 24), " stop_7+. (ONE.7PL) [1A]");
  EXPECT_EQ(Footer("BIG.DAT     ", 10, 12, 1).substr(0, 26), " stop_7+. (BIG.P0A/0C) [1]");

  uint64_t stamp = 0;
  bool has = true;
  ASSERT_TRUE(ParseFooterLine(f, stamp, has));
  EXPECT_TRUE(has);
  EXPECT_EQ(stamp, 0x58B16DAFu);

  const std::string footer = f;
  auto withText = [&](const std::string& text) {
    std::string l = footer;
    l.replace(0, 62, text + std::string(62 - text.size(), ' '));
    // Writing a blank at offset 0, where one already is, only reseals the line.
    return Resealed(l, 0, ' ');
  };
  // A missing, empty, non-hex or unclosed stamp still parses as a footer, but reports no stamp
  // with value 0. Hex digits are read in either case.
  struct {
    const char* text;
    bool has;
    uint64_t value;
  } cases[] = {
      {" stop_7+. (A.7PL)", false, 0},     {" stop_7+. (A.7PL) []", false, 0},
      {" stop_7+. (A.7PL) [1A2b]", true, 0x1A2B}, {" stop_7+. (A.7PL) [12G]", false, 0},
      {" stop_7+. (A.7PL) [12", false, 0},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(ParseFooterLine(withText(c.text), stamp, has)) << c.text;
    EXPECT_EQ(has, c.has) << c.text;
    EXPECT_EQ(stamp, c.value) << c.text;
  }
  // A wrong start mark is refused even when sealed.
  EXPECT_FALSE(ParseFooterLine(withText(" stop_7-. (A.7PL)"), stamp, has));
  std::string bad = f;
  bad[30] = 'X';
  EXPECT_FALSE(ParseFooterLine(bad, stamp, has));

  const std::string longName(50, 'A');
  // The text " stop_7+. (" plus 50 A's plus ".7PL) [58B16DAF]" is 11 + 50 + 6 + 10 = 77 bytes,
  // more than the 62 text bytes, so the builder throws.
  EXPECT_EQ(ThrowMessage([&] { Footer(longName, 1, 1, 0x58B16DAF); }),
            "footer prefix too long (77): \" stop_7+. (" + longName + ".7PL) [58B16DAF]\"");
}

TEST(SevenPlusFrame, ParseHex) {
  uint64_t v = 0;
  EXPECT_TRUE(ParseHex("58B16DAF", v));
  EXPECT_EQ(v, 0x58B16DAFu);
  EXPECT_TRUE(ParseHex("ff", v));
  EXPECT_EQ(v, 0xFFu);
  // Only bare hex digits are accepted: an empty string, blanks, a sign or a 0x prefix all fail.
  for (const char* bad : {"", " 1", "1 ", "0x1", "-1", "g"}) EXPECT_FALSE(ParseHex(bad, v)) << bad;
}

TEST(SevenPlusFrame, DosShortNamesAndPartFileNames) {
  struct {
    const char* name;
    const char* shortName;
    const char* base;
  } cases[] = {
      {"report.txt", "REPORT.TXT  ", "report"},
      {"my file.jpeg", "MY_FILE.JPE ", "my_file"},
      {"Report.final.txt", "REPORT_F.TXT", "report_f"},
      {"/home/op/README", "README      ", "readme"},
      {"C:\\DOS\\GAME.EXE", "GAME.EXE    ", "game"},
      {"a+b=c;d.t[x", "A_B_C_D.T_X ", "a_b_c_d"},
      {"longer than eight.c", "LONGER_T.C  ", "longer_t"},
      {"caf\xC3\xA9.txt", "CAF__.TXT   ", "caf__"},
      {"trail.", "TRAIL       ", "trail"},
      {"keep-#$%!_.x", "KEEP-#$%.X  ", "keep-#$%"},
  };
  // Short names are upper-cased 8.3 padded with blanks to 12 bytes. The path is dropped, each byte
  // outside the allowed set becomes '_' (the two UTF-8 bytes of é give two), dots before the last
  // one become '_', a trailing dot vanishes, and the base is cut to 8 and the extension to 3.
  // BaseFileName is the lower-cased short base.
  for (const auto& c : cases) {
    EXPECT_EQ(MakeShortFileName(c.name), c.shortName) << c.name;
    EXPECT_EQ(BaseFileName(c.name), c.base) << c.name;
  }
  EXPECT_EQ(StripPath("a/b\\c.txt"), "c.txt");
  // A single part is named .7pl; otherwise the name is .p plus the part number as two lower-case
  // hex digits.
  EXPECT_EQ(SevenPlusPartFileName("report", 1, 1), "report.7pl");
  EXPECT_EQ(SevenPlusPartFileName("report", 2, 3), "report.p02");
  EXPECT_EQ(SevenPlusPartFileName("big", 10, 12), "big.p0a");
}

TEST(SevenPlusFrame, DosTimestamps) {
  TLocalTime t;
  t.Year = 2024;
  t.Month = 5;
  t.Day = 17;
  t.Hour = 13;
  t.Minute = 45;
  t.Second = 30;
  // 2024-05-17 13:45:30 packs the date (44<<9)|(5<<5)|17 = 0x58B1 into the high half and the time
  // (13<<11)|(45<<5)|(30/2) = 0x6DAF into the low half.
  EXPECT_EQ(SevenPlusDosTimestamp(t), 0x58B16DAFu);
  t.Year = 1970;
  // The date half 0x0021 is year offset 0, month 1, day 1, with the time half zero.
  EXPECT_EQ(SevenPlusDosTimestamp(t), 0x00210000u) << "clamped to 1980-01-01";

  // A file's modification time is packed in local time, as DOS kept it.
  const char* oldTz = std::getenv("TZ");
  const std::string saved = oldTz ? oldTz : "";
  // 1715953530 is 13:45:30 UTC on that day, so under UTC0 the stamp matches the one above.
  setenv("TZ", "UTC0", 1);
  tzset();
  EXPECT_EQ(SevenPlusFileTimestamp(1715953530), 0x58B16DAFu);
  // CET-1 is one hour ahead of UTC, so the instant an hour earlier reads as the same local time.
  setenv("TZ", "CET-1", 1);
  tzset();
  EXPECT_EQ(SevenPlusFileTimestamp(1715953530 - 3600), 0x58B16DAFu);
  // TZ is restored, or removed, so later tests see the environment they started with.
  if (oldTz) setenv("TZ", saved.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

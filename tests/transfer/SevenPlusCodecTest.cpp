/*
 * Tests the 7PLUS encoder and decoder three ways: against fixture files made by an earlier
 * program, on random round trips over many sizes and all three line separators, and on damaged,
 * reordered, repeated or surrounded input. Helpers build encode options with a fixed name and
 * timestamp, turn encoded parts into decoder inputs, capture decoder error texts, and replace or
 * drop single lines of a part text. Further tests pin the part sizing rules, show that the
 * streaming encoder and decoder give what the whole-file forms give, and check that complete parts
 * are picked out of surrounding text.
 */
#include "transfer/core/SevenPlus.h"
#include "tests/transfer/SevenPlusTestData.h"

#include "common/AtomicFile.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using SevenPlus::JoinLines;
using SevenPlus::SplitLines;

namespace {

// A fixed stamp makes the stop lines match the fixtures byte for byte. It appears in the stop line
// as eight hex digits, as the `EncoderOptions` test shows, and decoding must return it.
constexpr int64_t FixtureStamp = 0x58B16DAF;  // 2024-05-17 13:45:30

std::string Fixture(const std::string& name) { return SevenPlusFixture(name); }

// Default options with the given name and the fixed stamp; callers then change the separator, part
// list and other fields as needed.
TSevenPlusEncodeOptions Options(const std::string& name) {
  TSevenPlusEncodeOptions o = DefaultEncodeOptions();
  o.FileName = name;
  o.Timestamp = FixtureStamp;
  return o;
}

// Copies each part's name and data; the decoder puts that name in front of its errors, as in
// "report.p01: invalid 7PLUS header".
TSevenPlusDecodeInputArray Inputs(const TSevenPlusPartArray& parts) {
  TSevenPlusDecodeInputArray in;
  for (const auto& p : parts) in.push_back({p.FileName, p.Data});
  return in;
}

// Returns the exception text, or "(no error)" when decoding succeeds, so `EXPECT_EQ` shows a
// missed refusal as a plain mismatch. Other exception types are not caught here.
std::string DecodeError(const TSevenPlusDecodeInputArray& in) {
  try {
    SevenPlusDecode(in);
  } catch (const ESevenPlusError& e) {
    return e.what();
  }
  return "(no error)";
}

// Replaces line `index` (0 = header) of a part text with `replacement`.
std::string WithLine(const std::string& text, std::size_t index, const std::string& replacement,
                     const std::string& end = "\r\n") {
  // The replacement "\x01" marks a line to drop; it is skipped when joining, so the part loses
  // that line entirely. Every kept line gets `end`, so the result has uniform line ends even if
  // the input mixed them.
  TBytesArray lines = SplitLines(text);
  lines[index] = replacement;
  std::string out;
  for (const auto& l : lines)
    if (l != "\x01") out += l + end;
  return out;
}

std::string HeaderLine(int32_t part, int32_t parts, const std::string& shortName, int32_t size,
                       int32_t lines) {
  TSevenPlusLine l;
  // Builds a header with a chosen part number, part count, name, size and lines per part for the
  // refusal tests. `lines * 64` goes in as the seventh argument.
  BuildHeaderLine(l.data(), part, parts, shortName, size, lines * 64, lines, false);
  return std::string(l.data(), l.size());
}

// Each fixture pairs an input file with the part files made from it, in part order.
struct TFixture {
  const char* input;
  std::vector<const char*> parts;
};
const TFixture Fixtures[] = {
    {"report.txt", {"report.p01", "report.p02", "report.p03"}},
    {"one.bin", {"one.7pl"}},
    {"exact.bin", {"exact.7pl"}},
};

}  // namespace

// Every fixture set decodes to its input file, name and stamp, with no damaged lines.
TEST(SevenPlusCodec, DecodesTheClassicProgramsFilesByteForByte) {
  for (const auto& fx : Fixtures) {
    TSevenPlusDecodeInputArray in;
    for (const char* p : fx.parts) in.push_back({p, Fixture(p)});
    const TSevenPlusDecodeResult r = SevenPlusDecode(in);
    EXPECT_EQ(r.FileName, fx.input);
    EXPECT_TRUE(r.Data == Fixture(fx.input)) << fx.input;
    EXPECT_TRUE(r.HasTimestamp);
    EXPECT_EQ(r.Timestamp, FixtureStamp);
    EXPECT_EQ(r.Stats.CorruptLines, 0) << fx.input;
    EXPECT_EQ(r.Stats.MissingLines, 0) << fx.input;
    // One line carries 62 data bytes, so the line count is the size rounded up: 100 bytes gives
    // (100 + 61) / 62 = 2 lines.
    EXPECT_EQ(r.Stats.TotalLines, static_cast<int32_t>((r.Data.size() + 61) / 62));
  }
}

TEST(SevenPlusCodec, EncodesLikeTheClassicProgram) {
  for (const auto& fx : Fixtures) {
    TSevenPlusEncodeOptions o = Options(fx.input);
    // The fixtures use LF line ends, so the encoder is set to LF to match them byte for byte.
    o.LineSep = lsLF;
    const TSevenPlusPartArray parts = SevenPlusEncode(Fixture(fx.input), o);
    ASSERT_EQ(parts.size(), fx.parts.size()) << fx.input;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      EXPECT_EQ(parts[i].FileName, fx.parts[i]);
      // Lines are compared one at a time so a mismatch names its line; the whole-text check that
      // follows also covers the line ends.
      const TBytesArray want = SplitLines(Fixture(fx.parts[i]));
      const TBytesArray got = SplitLines(parts[i].Data);
      ASSERT_EQ(got.size(), want.size()) << fx.parts[i];
      for (std::size_t l = 0; l < want.size(); ++l)
        EXPECT_TRUE(got[l] == want[l]) << fx.parts[i] << " line " << l;
      EXPECT_TRUE(parts[i].Data == Fixture(fx.parts[i])) << fx.parts[i];
    }
  }
}

TEST(SevenPlusCodec, RandomRoundTripsOverManySizes) {
  // Sizes sit around the 62-byte line boundary (61 to 63, 123, 124), the default 8556-byte part
  // boundary (8555 to 8557, 17112, 17113) and 31744, which is 512 lines of 62 bytes.
  const std::size_t sizes[] = {1, 2, 61, 62, 63, 123, 124, 1000, 8555, 8556, 8557,
                               17112, 17113, 20000, 31744, 31745, 70001};
  uint32_t seed = 1;
  for (std::size_t n : sizes) {
    for (TSevenPlusLineSep sep : {lsCRLF, lsLF, lsCR}) {
      const std::string data = RandomBytes(n, seed++);
      TSevenPlusEncodeOptions o = Options("data.bin");
      o.LineSep = sep;
      const TSevenPlusPartArray parts = SevenPlusEncode(data, o);
      // With the default 8556 bytes per part, the part count is the size rounded up: 17113 gives
      // (17113 + 8555) / 8556 = 3, and 17112 gives 2.
      ASSERT_EQ(parts.size(), (n + 8555) / 8556) << n;
      const TSevenPlusDecodeResult r = SevenPlusDecode(Inputs(parts));
      EXPECT_TRUE(r.Data == data) << n << " sep " << sep;
      EXPECT_EQ(r.FileName, "data.bin");
      EXPECT_EQ(r.Stats.CorruptLines + r.Stats.MissingLines, 0);
    }
  }
}

TEST(SevenPlusCodec, PartSizingRules) {
  struct {
    int64_t size;
    int32_t maxPartBytes, partCount;
    int32_t lines, parts;
  } cases[] = {
      {1, 8556, 0, 1, 1},           {8556, 8556, 0, 138, 1},     {8557, 8556, 0, 138, 2},
      {20000, 8556, 0, 138, 3},     {31744, 0, 0, 512, 1},       {31745, 0, 0, 512, 2},
      {186, 8556, 3, 1, 3},         {100000, 50004, 0, 404, 4},  {20000, -5, 0, 138, 3},
      {100, 100, 0, 2, 1},          {2181780, 8556, 0, 138, 255}, {8094720, 40000, 0, 512, 255},
      {1000, 8556, 1000, 1, 17},
  };
  for (const auto& c : cases) {
    const TSevenPlusPartSizing s = SevenPlusPartSizing(c.size, c.maxPartBytes, c.partCount);
    EXPECT_EQ(s.LinesPerPart, c.lines) << c.size << "/" << c.maxPartBytes << "/" << c.partCount;
    EXPECT_EQ(s.Parts, c.parts) << c.size << "/" << c.maxPartBytes << "/" << c.partCount;
  }
  try {
    // One byte more than 255 full parts needs a 256th part and is refused.
    SevenPlusPartSizing(2181781, 8556, 0);
    ADD_FAILURE() << "no error";
  } catch (const ESevenPlusError& e) {
    EXPECT_STREQ(e.what(), "SevenPlusEncode: too many parts (256)");
  }
  try {
    SevenPlusEncode("", Options("empty"));
    ADD_FAILURE() << "no error";
  } catch (const ESevenPlusError& e) {
    EXPECT_STREQ(e.what(), "SevenPlusEncode: cannot encode zero-length file");
  }
  // The last part of several carries only the lines it needs.
  const TSevenPlusPartArray two = SevenPlusEncode(RandomBytes(8557, 3), Options("f.bin"));
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(SplitLines(two[1].Data).size(), 3u);
  EXPECT_EQ(SplitLines(two[1].Data)[0].substr(40, 8), "0040 08A");
}

TEST(SevenPlusCodec, EncoderOptions) {
  const std::string data = RandomBytes(20000, 11);
  TSevenPlusEncodeOptions o = Options("dir/report.txt");
  // Only part 2 is produced: 0 and 9 are not parts of a three-part file and give nothing. The
  // trailer follows the stop line as a last line.
  o.PartList = {2, 0, 9};
  o.Trailer = "73 de DL0XYZ";
  const TSevenPlusPartArray only = SevenPlusEncode(data, o);
  ASSERT_EQ(only.size(), 1u);
  EXPECT_EQ(only[0].FileName, "report.p02");
  TBytesArray lines = SplitLines(only[0].Data);
  EXPECT_EQ(lines.back(), "73 de DL0XYZ");
  EXPECT_EQ(lines[lines.size() - 2].substr(0, 36), " stop_7+. (REPORT.P02/03) [58B16DAF]");
  EXPECT_EQ(only[0].Data.substr(0, 62),
            " go_7+. 002 of 003 REPORT.TXT   0020000 2280 08A (7PLUS v2.2) ");
  // The default separator is CR LF, so the header line is 69 characters long and its line end
  // starts at position 69.
  EXPECT_EQ(only[0].Data.substr(69, 2), "\r\n");

  o = Options("plain.txt");
  // Without the extended name, header byte 65 differs and no name line follows the header. The
  // decoder then returns the upper-case short name.
  o.ExtendedName = false;
  const TSevenPlusPartArray plain = SevenPlusEncode(data, o);
  for (const auto& p : plain) {
    lines = SplitLines(p.Data);
    EXPECT_EQ(lines[0][65], '\xDB');
    EXPECT_NE(lines[1][0], '/');
  }
  const TSevenPlusDecodeResult r = SevenPlusDecode(Inputs(plain));
  EXPECT_EQ(r.FileName, "PLAIN.TXT");
  EXPECT_TRUE(r.Data == data);

  o = Options("x");
  o.Timestamp = 0;  // now, packed the DOS way: eight hex digits from 1980 on
  lines = SplitLines(SevenPlusEncode("x", o)[0].Data);
  EXPECT_EQ(lines.back().substr(0, 19), " stop_7+. (X.7PL) [");
  // The closing bracket at position 27 leaves exactly eight characters between the opening bracket
  // and it.
  EXPECT_EQ(lines.back()[27], ']');

}

TEST(SevenPlusCodec, LongNamesAreCutKeepingTheExtension) {
  // Sent names are at most 60 characters: the directory is dropped and the last extension kept.
  // For example, 70 n's plus ".tar.gz" becomes 57 n's plus ".gz", and "x." with 70 e's keeps 58
  // e's.
  const std::string n55(55, 'n');
  struct {
    std::string name, sent;
  } cases[] = {
      {std::string(60, 'n'), std::string(60, 'n')},
      {std::string(61, 'n'), std::string(60, 'n')},
      {"dir/" + n55 + "abcdef.txt", n55 + "a.txt"},
      {std::string(70, 'n') + ".tar.gz", std::string(57, 'n') + ".gz"},
      {"x." + std::string(70, 'e'), "x." + std::string(58, 'e')},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SevenPlusExtendedName(c.name), c.sent);
    const TSevenPlusPartArray parts = SevenPlusEncode("payload", Options(c.name));
    const TSevenPlusDecodeResult r = SevenPlusDecode(Inputs(parts));
    EXPECT_EQ(r.FileName, c.sent);
    EXPECT_EQ(r.Data, "payload");
  }
}

TEST(SevenPlusCodec, StreamFormsGiveWhatTheWholeFileFormsGive) {
  const std::string data = RandomBytes(40000, 71);
  TSevenPlusEncodeOptions o = Options("stream.bin");
  o.PartList = {1, 3, 5};
  const TSevenPlusPartArray whole = SevenPlusEncode(data, o);
  TSevenPlusPartArray streamed;
  std::vector<int64_t> reads;
  // The streaming encoder reads only the wanted parts: offsets 0, 2×8556 and 4×8556 are the starts
  // of parts 1, 3 and 5.
  SevenPlusEncodeStream(
      static_cast<int64_t>(data.size()),
      [&](int64_t off, char* buf, std::size_t len) {
        reads.push_back(off);
        data.copy(buf, len, static_cast<std::size_t>(off));
      },
      o, [&](const TSevenPlusPart& p) { streamed.push_back(p); });
  EXPECT_EQ(reads, (std::vector<int64_t>{0, 2 * 8556, 4 * 8556}));  // only the wanted parts
  ASSERT_EQ(streamed.size(), whole.size());
  for (std::size_t i = 0; i < whole.size(); ++i) {
    EXPECT_EQ(streamed[i].FileName, whole[i].FileName);
    EXPECT_TRUE(streamed[i].Data == whole[i].Data) << i;
  }

  // A reader failure ends the encoding with its error.
  EXPECT_THROW(SevenPlusEncodeStream(
                   10, [](int64_t, char*, std::size_t) { throw ESevenPlusError("read failed"); },
                   Options("x"), [](const TSevenPlusPart&) {}),
               ESevenPlusError);

  // The decoder hands the file out part by part, with a line lost too.
  const TSevenPlusPartArray parts = SevenPlusEncode(data, Options("stream.bin"));
  TSevenPlusDecodeInputArray in = Inputs(parts);
  // Index 9 is the ninth code line after the header of part 3, so its 62 bytes, starting 8×62 into
  // that part, decode as zeros.
  in[2].Data = WithLine(parts[2].Data, 9, "\x01");
  const TSevenPlusDecodeResult want = SevenPlusDecode(in);
  std::string got;
  std::vector<std::size_t> pieces;
  // The streaming decoder passes the file to the callback one part at a time and leaves `r.Data`
  // empty, while still counting the lost line.
  const TSevenPlusDecodeResult r = SevenPlusDecodeStream(in, [&](std::string_view b) {
    pieces.push_back(b.size());
    got.append(b);
  });
  EXPECT_TRUE(r.Data.empty());
  EXPECT_TRUE(got == want.Data);
  EXPECT_EQ(r.Stats.MissingLines, 1);
  // 40000 bytes is four full parts of 8556 (34224 bytes) plus a last piece of 5776.
  EXPECT_EQ(pieces, (std::vector<std::size_t>{8556, 8556, 8556, 8556, 40000 - 4 * 8556}));
  EXPECT_EQ(got.substr(2 * 8556 + 8 * 62, 62), std::string(62, '\0'));
}

TEST(SevenPlusCodec, CountsCorruptAndMissingLines) {
  const std::string data = RandomBytes(20000, 21);
  const TSevenPlusPartArray parts = SevenPlusEncode(data, Options("report.txt"));
  const TBytesArray p2 = SplitLines(parts[1].Data);

  {  // one changed data character: the line is corrupt and so missing
    std::string line = p2[5];
    // Switches position 10 between two characters so it always differs from the original.
    line[10] = line[10] == '!' ? '"' : '!';
    TSevenPlusDecodeInputArray in = Inputs(parts);
    in[1].Data = WithLine(parts[1].Data, 5, line);
    const TSevenPlusDecodeResult r = SevenPlusDecode(in);
    EXPECT_EQ(r.Stats.CorruptLines, 1);
    EXPECT_EQ(r.Stats.MissingLines, 1);
    // 20000 bytes need (20000 + 61) / 62 = 323 code lines in all.
    EXPECT_EQ(r.Stats.TotalLines, 323);
    // Index 5 of part 2 is that part's fifth code line, so 62 zero bytes start at 8556 + 4×62 and
    // everything around them is intact.
    EXPECT_EQ(r.Data.substr(0, 8556 + 4 * 62), data.substr(0, 8556 + 4 * 62));
    EXPECT_EQ(r.Data.substr(8556 + 4 * 62, 62), std::string(62, '\0'));
    EXPECT_EQ(r.Data.substr(8556 + 5 * 62), data.substr(8556 + 5 * 62));
  }
  {  // one deleted line
    TSevenPlusDecodeInputArray in = Inputs(parts);
    in[1].Data = WithLine(parts[1].Data, 7, "\x01");
    const TSevenPlusDecodeResult r = SevenPlusDecode(in);
    EXPECT_EQ(r.Stats.CorruptLines, 0);
    EXPECT_EQ(r.Stats.MissingLines, 1);
  }
  {  // a code line with a stray byte in its line-number field
    std::string line = p2[3];
    line[66] = ' ';
    TSevenPlusDecodeInputArray in = Inputs(parts);
    in[1].Data = WithLine(parts[1].Data, 3, line);
    const TSevenPlusDecodeResult r = SevenPlusDecode(in);
    EXPECT_EQ(r.Stats.CorruptLines, 1);
    EXPECT_EQ(r.Stats.MissingLines, 1);
  }
  {  // a damaged footer is no lost code line: the file is whole
    // A footer with one changed character, followed by trailing chat, still yields the whole file
    // with no lost lines.
    TSevenPlusDecodeInputArray in = Inputs(parts);
    const std::size_t last = SplitLines(parts[1].Data).size() - 1;
    std::string footer = p2[last];
    footer[20] = footer[20] == 'X' ? 'Y' : 'X';
    in[1].Data = WithLine(parts[1].Data, last, footer) + "73\r\n";
    const TSevenPlusDecodeResult r = SevenPlusDecode(in);
    EXPECT_TRUE(r.Data == data);
    EXPECT_EQ(r.Stats.CorruptLines + r.Stats.MissingLines, 0);
  }
  {  // a missing footer: the lines run to the end of the input
    TSevenPlusDecodeInputArray in = Inputs(parts);
    // Dropping the last line of part 3 removes its footer; the code lines are still all read.
    in[2].Data = WithLine(parts[2].Data, SplitLines(parts[2].Data).size() - 1, "\x01");
    const TSevenPlusDecodeResult r = SevenPlusDecode(in);
    EXPECT_TRUE(r.Data == data);
    EXPECT_EQ(r.Stats.CorruptLines + r.Stats.MissingLines, 0);
  }
}

TEST(SevenPlusCodec, InputsInAnyOrderAndForm) {
  const std::string data = RandomBytes(20000, 31);
  const TSevenPlusPartArray parts = SevenPlusEncode(data, Options("report.txt"));

  const TSevenPlusDecodeInputArray inOrder = Inputs(parts);
  // The parts are given in reverse order and still decode to the same file.
  const TSevenPlusDecodeInputArray reversed(inOrder.rbegin(), inOrder.rend());
  EXPECT_TRUE(SevenPlusDecode(reversed).Data == data);

  // Mixed line ends and text around the part are taken as they come.
  TSevenPlusDecodeInputArray mixed = Inputs(parts);
  TBytesArray lines = SplitLines(parts[0].Data);
  std::string text = "hello\r\nmessage before\n";
  const char* ends[] = {"\r\n", "\n", "\r"};
  // The line ends rotate through CR LF, LF and CR, and the part sits between chat lines.
  for (std::size_t i = 0; i < lines.size(); ++i) text += lines[i] + ends[i % 3];
  text += "73, bye\r\n";
  mixed[0].Data = text;
  TSevenPlusDecodeResult r = SevenPlusDecode(mixed);
  EXPECT_TRUE(r.Data == data);
  EXPECT_EQ(r.Stats.CorruptLines + r.Stats.MissingLines, 0);

  // A repeated part: the later copy counts, the damaged earlier one does not.
  TSevenPlusDecodeInputArray repeated = Inputs(parts);
  // An earlier copy of part 2 has a line of 69 '!' at index 4. The later whole copy is the one
  // used, so no corrupt line is counted.
  const std::string damaged = WithLine(parts[1].Data, 4, std::string(69, '!'));
  repeated.insert(repeated.begin() + 1, {"bad copy", damaged});
  r = SevenPlusDecode(repeated);
  EXPECT_TRUE(r.Data == data);
  EXPECT_EQ(r.Stats.CorruptLines, 0);
}

TEST(SevenPlusCodec, ExtendedNameLineProblems) {
  const std::string data = RandomBytes(300, 41);
  const TSevenPlusPartArray parts = SevenPlusEncode(data, Options("my long file name.data"));
  // The short part name is derived from the long name: spaces become underscores and the name is
  // cut to eight characters. The decoder restores the long name from the extended-name line.
  ASSERT_EQ(parts[0].FileName, "my_long_.7pl");
  EXPECT_EQ(SevenPlusDecode(Inputs(parts)).FileName, "my long file name.data");

  // A damaged extended-name line: the short name stands in, the data is whole.
  std::string ext = SplitLines(parts[0].Data)[1];
  // With the extended-name line damaged, the header's upper-case short name with a three-letter
  // extension is used instead.
  ext[3] = 'X';
  TSevenPlusDecodeResult r = SevenPlusDecode({{"p", WithLine(parts[0].Data, 1, ext)}});
  EXPECT_EQ(r.FileName, "MY_LONG_.DAT");
  EXPECT_TRUE(r.Data == data);
  EXPECT_EQ(r.Stats.CorruptLines + r.Stats.MissingLines, 0);

  // The extended-name line lost on the way: the first code line still counts.
  r = SevenPlusDecode({{"p", WithLine(parts[0].Data, 1, "\x01")}});
  EXPECT_EQ(r.FileName, "MY_LONG_.DAT");
  EXPECT_TRUE(r.Data == data);
  EXPECT_EQ(r.Stats.CorruptLines + r.Stats.MissingLines, 0);
}

TEST(SevenPlusCodec, RefusesInputsThatCannotBeTheFile) {
  const std::string data = RandomBytes(20000, 51);
  const TSevenPlusPartArray parts = SevenPlusEncode(data, Options("report.txt"));
  // The header name field is twelve characters, padded with spaces.
  const std::string name = "REPORT.TXT  ";
  auto withHeader = [&](std::size_t part, const std::string& header) {
    TSevenPlusDecodeInputArray in = Inputs(parts);
    in[part].Data = WithLine(parts[part].Data, 0, header);
    return in;
  };

  EXPECT_EQ(DecodeError({}), "SevenPlusDecode: no input parts");
  EXPECT_EQ(DecodeError({{"chat", "no 7plus here\r\n"}}), "chat: no valid 7PLUS header found");
  TSevenPlusDecodeInputArray two = Inputs(parts);
  two.erase(two.begin() + 1);
  EXPECT_EQ(DecodeError(two), "missing part 2 of 3");

  struct {
    std::size_t part;
    std::string header;
    std::string error;
  } cases[] = {
      {0, HeaderLine(1, 3, name, 20000, 0), "report.p01: invalid 7PLUS header"},
      {0, HeaderLine(1, 3, name, 20000, 513), "report.p01: invalid 7PLUS header"},
      {0, HeaderLine(1, 3, name, 0, 138), "report.p01: invalid 7PLUS header"},
      {0, HeaderLine(1, 0, name, 20000, 138), "report.p01: invalid 7PLUS header"},
      {0, HeaderLine(1, 3, name, 9999999, 138), "report.p01: invalid 7PLUS header"},
      {0, HeaderLine(1, 3, name, 17112, 138), "report.p01: invalid 7PLUS header"},
      {0, HeaderLine(1, 4, name, 20000, 138), "report.p01: invalid 7PLUS header"},
      {1, HeaderLine(2, 3, name, 20001, 138), "report.p02: header mismatch"},
      {1, HeaderLine(2, 3, name, 20000, 139), "report.p02: header mismatch"},
      {1, HeaderLine(2, 3, "OTHER.TXT   ", 20000, 138), "report.p02: header mismatch"},
      {1, HeaderLine(2, 2, name, 17000, 138), "report.p02: header mismatch"},
      {1, HeaderLine(0, 3, name, 20000, 138), "invalid part number 0"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DecodeError(withHeader(c.part, c.header)), c.error) << c.error;

  // A part count beyond what can exist never completes.
  TSevenPlusDecodeInputArray many = {{"p1", HeaderLine(1, 300, name, 2560000, 138)}};
  EXPECT_EQ(DecodeError(many), "missing part 2 of 300");
}

TEST(SevenPlusCodec, ExtractsCompletePartsFromText) {
  const TSevenPlusPartArray parts = SevenPlusEncode(RandomBytes(20000, 61), Options("report.txt"));
  std::string text = "chat\r\n" + parts[0].Data + "more chat\n" + parts[1].Data;
  // Only part 3's header follows, without its lines and footer, so it is not extracted as a
  // complete part.
  text += SplitLines(parts[2].Data)[0] + "\r\nunfinished\r\n";
  const TSevenPlusExtractedPartArray got = ExtractSevenPlusParts(text);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].FileName, "REPORT.TXT");
  EXPECT_EQ(got[0].PartNumber, 1);
  EXPECT_EQ(got[1].PartNumber, 2);
  EXPECT_EQ(got[1].PartCount, 3);
  EXPECT_TRUE(got[0].Data == parts[0].Data);
  EXPECT_TRUE(got[1].Data == parts[1].Data);
}

TEST(SevenPlusCodec, AHeaderEndsAPartWhoseFooterWasLost) {
  const TSevenPlusPartArray parts = SevenPlusEncode(RandomBytes(20000, 62), Options("report.txt"));
  // Part 1 cut mid-line (a log cut), then parts 2 and 3 intact.
  const std::string cut = parts[0].Data.substr(0, 71 * 40 + 30) + "\r\n";
  const TSevenPlusExtractedPartArray got = ExtractSevenPlusParts(cut + parts[1].Data + parts[2].Data);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].PartNumber, 2);
  EXPECT_EQ(got[1].PartNumber, 3);
  EXPECT_TRUE(got[0].Data == parts[1].Data);
  TSevenPlusDecodeInputArray in;
  for (const auto& p : got) in.push_back({p.FileName, p.Data});
  EXPECT_EQ(DecodeError(in), "missing part 1 of 3");
}

TEST(SevenPlusCodec, SplitAndJoinLines) {
  // CR LF counts as one break, while a lone CR or LF counts as one each. So "\n\n\r" after c gives
  // two empty lines, and the final unterminated "e" is kept.
  const TBytesArray lines = SplitLines("a\r\nb\rc\n\n\rd\r\n\re");
  EXPECT_EQ(lines, (TBytesArray{"a", "b", "c", "", "", "d", "", "e"}));
  EXPECT_TRUE(SplitLines("").empty());
  // A trailing line end produces no empty last line.
  EXPECT_EQ(SplitLines("x\r\n"), TBytesArray{"x"});
  // Takes two lines starting at index 1 and ends each with CR LF.
  EXPECT_EQ(JoinLines(lines, 1, 2), "b\r\nc\r\n");
}

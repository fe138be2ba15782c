// The wire elements: CRC, DOS date, header line, header reading, names.
#include "transfer/core/uAutoBin.h"

#include "tests/fakes/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <random>
#include <set>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

// The CRC exactly as a receiver computes it byte by byte.
uint16_t ReferenceCrc(const std::string& data) {
  // The table holds polynomial 0x1021. Each byte enters at the low end while the table entry of
  // the outgoing high byte is XORed in, so starting from zero the first two bytes pass through
  // unchanged: "A" gives 0x41 and "\r\n" gives 0x0D0A.
  uint16_t table[256];
  for (int i = 0; i < 256; ++i) {
    // The index starts in the high byte, and 32 bits leave room for the shifts; the cast below
    // keeps only the low 16 bits.
    uint32_t c = static_cast<uint32_t>(i) << 8;
    for (int b = 0; b < 8; ++b) c = (c & 0x8000) ? (c << 1) ^ 0x1021 : c << 1;
    table[i] = static_cast<uint16_t>(c);
  }
  uint16_t crc = 0;
  for (unsigned char b : data) crc = static_cast<uint16_t>((((crc << 8) | b) & 0xFFFF) ^ table[crc >> 8]);
  return crc;
}

// A failed ASSERT here returns from this helper only, so the calling test goes on.
void WriteFile(const std::string& path, const std::string& data) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
  ::close(fd);
}

// mktime reads the fields as local time, with tm_isdst -1 letting it pick daylight saving; utimes
// then sets both access and modification time to that instant.
void SetMtime(const std::string& path, int y, int mo, int d, int h, int mi, int s) {
  struct tm t {};
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_sec = s;
  t.tm_isdst = -1;
  const time_t when = mktime(&t);
  struct timeval tv[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(::utimes(path.c_str(), tv), 0);
}

}  // namespace

// Each case is checked through all three overloads, each seeded with 0.
TEST(AutoBinCrc, ExamplesAndAllForms) {
  struct {
    std::string data;
    uint16_t crc;
  } cases[] = {{"", 0}, {"A", 0x41}, {"abc", 7908}, {std::string(1, '\0'), 0}, {"\r\n", 0x0D0A}};
  for (const auto& c : cases) {
    EXPECT_EQ(AutoBinCrc16(0, c.data), c.crc) << c.data;
    const std::vector<uint8_t> bytes(c.data.begin(), c.data.end());
    EXPECT_EQ(AutoBinCrc16(0, bytes), c.crc);
    EXPECT_EQ(AutoBinCrc16(0, c.data.data(), c.data.size()), c.crc);
  }
}

TEST(AutoBinCrc, FastPathMatchesByteFormulaAndContinues) {
  std::mt19937 rng(7);
  std::string data(70000, '\0');
  for (auto& c : data) c = static_cast<char>(rng());
  // The lengths fall on both sides of 8 and 16 and go up to the whole buffer, each compared with
  // the byte-by-byte reference.
  for (size_t len : {2u, 3u, 7u, 8u, 9u, 17u, 1000u, 70000u}) {
    const std::string part = data.substr(0, len);
    ASSERT_EQ(AutoBinCrc16(0, part), ReferenceCrc(part)) << len;
  }
  // Any split into pieces (sizes 0..300, including 1) gives the same.
  uint16_t crc = 0;
  size_t pos = 0;
  while (pos < data.size()) {
    // rng() % 301 gives pieces of 0 to 300 bytes, capped at what remains. Passing the running crc
    // as the seed must continue the CRC exactly.
    const size_t n = std::min<size_t>(rng() % 301, data.size() - pos);
    crc = AutoBinCrc16(crc, data.data() + pos, n);
    pos += n;
  }
  EXPECT_EQ(crc, ReferenceCrc(data));
}

TEST(AutoBinCrc, StreamReadsFromOffsetZero) {
  TTempDir dir;
  std::string data(20000, 'x');
  data[12345] = 'y';
  WriteFile(dir.File("f"), data);
  const int fd = ::open(dir.File("f").c_str(), O_RDONLY);
  // The descriptor is left at 5000, yet the result must cover all 20000 bytes, so the stream CRC
  // has to read from the start of the file.
  ASSERT_EQ(::lseek(fd, 5000, SEEK_SET), 5000);
  bool ok = false;
  int64_t size = 0;
  EXPECT_EQ(AutoBinCrc16Stream(fd, &ok, &size), ReferenceCrc(data));
  EXPECT_TRUE(ok);
  EXPECT_EQ(size, 20000);
  ::close(fd);
}

TEST(AutoBinDate, DosDateTimeTable) {
  struct {
    TLocalTime t;
    uint32_t dos;
  } cases[] = {
      {{2024, 5, 17, 13, 45, 30}, 0x58B16DAF},
      {{1975, 3, 4, 10, 20, 31}, (0u << 25 | 3u << 21 | 4u << 16) | (10u << 11 | 20u << 5 | 15u)},
      {{2200, 1, 2, 0, 0, 0}, (127u << 25 | 1u << 21 | 2u << 16)},
      {{1980, 1, 1, 23, 59, 59}, (1u << 21 | 1u << 16) | (23u << 11 | 59u << 5 | 29u)},
  };
  for (const auto& c : cases) {
    // The DOS fields are year-1980 from bit 25, month from bit 21, day from bit 16, hour from bit
    // 11, minute from bit 5, and seconds halved. So 31 s becomes 15, and the years 1975 and 2200
    // clamp to 0 and 127.
    EXPECT_EQ(DateTimeToDosDateTime(DateTimeFromLocal(c.t)), c.dos) << c.t.Year;
  }
  // A missing file: -1.0, 1899-12-29 00:00, clamped to 1980-12-29.
  EXPECT_EQ(AutoBinFileDate("/nonexistent/for/sure"), -1.0);
  EXPECT_EQ(DateTimeToDosDateTime(-1.0), 0x019D0000u);
  // The date value counts days from 1899-12-30, with the time as the fraction, so noon on that day
  // is 0.5.
  EXPECT_EQ(DateTimeFromLocal({1899, 12, 30, 12, 0, 0}), 0.5);
}

TEST(AutoBinHeaderLine, BuiltFromTheFile) {
  TTempDir dir;
  WriteFile(dir.File("abc.txt"), "abc");
  SetMtime(dir.File("abc.txt"), 2024, 5, 17, 13, 45, 30);
  // Only the base name goes into the header, in upper case; "abc" carries its CRC 7908 and the
  // mtime as eight hex digits.
  EXPECT_EQ(BuildAutoBinHeader(dir.File("abc.txt")), "#BIN#3#|7908#$58B16DAF#ABC.TXT");

  WriteFile(dir.File("Report.final.txt"), "");
  SetMtime(dir.File("Report.final.txt"), 2024, 5, 17, 13, 45, 30);
  EXPECT_EQ(BuildAutoBinHeader(dir.File("Report.final.txt")), "#BIN#0#|0#$58B16DAF#REPORT.FINAL.TXT");
  // The date 0 is printed as eight zeros, and the UTF-8 bytes of the name stay as they are; only
  // the ASCII letter is raised.
  EXPECT_EQ(FormatAutoBinHeader(1, 0x41, 0, "\xC3\xA4z"), "#BIN#1#|65#$00000000#\xC3\xA4Z");

  // Missing, a folder, a link: no header.
  EXPECT_EQ(BuildAutoBinHeader(dir.File("missing")), "");
  EXPECT_EQ(BuildAutoBinHeader(dir.Path()), "");
  ASSERT_EQ(::symlink(dir.File("abc.txt").c_str(), dir.File("link").c_str()), 0);
  EXPECT_EQ(BuildAutoBinHeader(dir.File("link")), "");
}

TEST(AutoBinHeaderRead, Table) {
  // The candidate is capped at 200 characters and "#BIN#3#|1#$0#" is 13 of them, so the name keeps
  // 187 N and the other 63 begin the rest.
  const std::string longName(250, 'N');
  struct {
    std::string piece;
    bool found, valid;
    int64_t size;
    uint16_t crc;
    std::string name, rest;
  } cases[] = {
      {"\r#BIN#3#|7908#$58B16DAF#ABC.TXT\r", true, true, 3, 7908, "ABC.TXT", "\r"},
      {"x#BIN#  12 #|  99 #$0#a_b-c.d e", true, true, 12, 99, "a_b-c.d", " e"},
      {"#BIN#3#|7908#ABC.TXT", false, false, -1, 0, "", ""},          // no date field
      {"#BIN#3#|7908#$58B1", false, false, -1, 0, "", ""},            // split header
      {"#BIN#3#|abc#$0#F", true, true, 3, 0, "F", ""},                 // CRC not a number
      {"#BIN#3#|70000#$0#F", true, true, 3, 70000 & 0xFFFF, "F", ""},  // low 16 bits
      {"#BIN#x#|1#$0#F", true, false, -1, 1, "F", ""},                 // size not a number
      {"#BIN#0#|0#$0#F", true, true, 0, 0, "F", ""},                   // an empty file
      {"#BIN#-1#|0#$0#F", true, false, -1, 0, "F", ""},
      {"#BIN#3#|1#$0#", true, false, 3, 1, "", ""},
      {"#BIN#3#|1#$0#..\rabc", true, false, 3, 1, "..", "\rabc"},
      {"#BIN#3#|1#$0#.", true, false, 3, 1, ".", ""},
      {"#BIN#3#|1#$0#../../etc/passwd", true, false, 3, 1, "..", "/../etc/passwd"},
      {"#BIN#3#|1#$0#.profile", true, true, 3, 1, ".profile", ""},
      {"#BIN#3#|1#$0#" + longName, true, true, 3, 1, std::string(200 - 13, 'N'), std::string(250 - 187, 'N')},
      {"no header here", false, false, -1, 0, "", ""},
  };
  // A header is found once the date field and its "#" are present. The name ends at CR, space or
  // "/". A bad size, an empty name, "." or ".." leave it found but not valid. A CRC that is not a
  // number reads as 0 and stays valid.
  for (const auto& c : cases) {
    const TAutoBinHeader h = ReadAutoBinHeader(c.piece);
    EXPECT_EQ(h.Found, c.found) << c.piece;
    if (!h.Found) continue;
    EXPECT_EQ(h.Valid, c.valid) << c.piece;
    EXPECT_EQ(h.Size, c.size) << c.piece;
    EXPECT_EQ(h.Crc, c.crc) << c.piece;
    EXPECT_EQ(h.Name, c.name) << c.piece;
    // RestStart indexes into the whole piece, leading bytes included.
    EXPECT_EQ(c.piece.substr(h.RestStart), c.rest) << c.piece;
    EXPECT_LE(h.Candidate.size(), 200u);
  }
}

TEST(AutoBinNames, UniqueFileNameCandidates) {
  const TLocalTime now{2024, 5, 17, 13, 45, 30};
  std::set<std::string> taken = {"/d/FILE.TXT", "/d/FILE_1.TXT"};
  auto exists = [&](const std::string& p) { return taken.count(p) > 0; };
  // The suffix goes before the last dot: FILE.TXT and FILE_1.TXT are taken, so the result is
  // FILE_2.TXT.
  EXPECT_EQ(UniqueFileName("/d", "FILE.TXT", now, exists), "/d/FILE_2.TXT");
  EXPECT_EQ(UniqueFileName("/d/", "NEW.TXT", now, exists), "/d/NEW.TXT");
  taken = {"/d/.profile"};
  // A name whose only dot is the first character takes the suffix at its end.
  EXPECT_EQ(UniqueFileName("/d", ".profile", now, exists), "/d/.profile_1");
  taken = {"/d/a.tar.gz"};
  EXPECT_EQ(UniqueFileName("/d", "a.tar.gz", now, exists), "/d/a.tar_1.gz");
  auto all = [](const std::string&) { return true; };
  // When every numbered name exists, the stamp of now is used instead.
  EXPECT_EQ(UniqueFileName("/d", "F.TXT", now, all), "/d/F_20240517_134530.TXT");
  // Index 10001 yields the stamp followed by "_1".
  EXPECT_EQ(AutoBinNameCandidate("/d", "F.TXT", 10001, now), "/d/F_20240517_134530_1.TXT");
}

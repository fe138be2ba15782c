/*
 * Provides the AutoBin pieces of transfer: a table-driven 16-bit CRC, a
 * "#BIN#size#|crc#$dosdate#NAME" header written from one opened file and parsed back from received
 * text, conversion of file times through a day-count date-time into DOS date-time words, and the
 * numbered or time-stamped names tried when a target name is taken.
 */
#include "transfer/core/uAutoBin.h"

#include "common/UniqueFd.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Slicing tables: Tables[0] is the byte table of the polynomial, Tables[k]
// the effect of a byte followed by k zero bytes, so eight bytes cost eight
// look-ups and no dependency chain through the register.
struct TCrcTables {
  std::array<std::array<uint16_t, 256>, 8> T{};
  TCrcTables() {
    for (int i = 0; i < 256; ++i) {
      uint32_t c = static_cast<uint32_t>(i) << 8;
      // Each byte enters the top of the register and is clocked eight times with polynomial
      // 0x1021; the 32-bit c lets bits above 15 fall away at the cast.
      for (int b = 0; b < 8; ++b) c = (c & 0x8000) ? ((c << 1) ^ 0x1021) : (c << 1);
      T[0][i] = static_cast<uint16_t>(c);
    }
    for (int k = 1; k < 8; ++k)
      for (int i = 0; i < 256; ++i) {
        const uint16_t prev = T[k - 1][i];
        // Table k is table k-1 pushed through one more zero byte: shift left eight and fold the
        // byte that drops out back in through Tables[0].
        T[k][i] = static_cast<uint16_t>((prev << 8) ^ T[0][prev >> 8]);
      }
  }
};
const TCrcTables& Tables() {
  static const TCrcTables tables;
  return tables;
}

// The plain (message-first) CRC register over data.
uint16_t DirectCrc(uint16_t c, const uint8_t* p, size_t n) {
  const auto& T = Tables().T;
  while (n >= 8) {
    // The two register bytes meet the first two data bytes at the same table positions; bytes 2 to
    // 7 enter alone, each through the table for the count of bytes after it.
    c = T[7][(c >> 8) ^ p[0]] ^ T[6][(c & 0xFF) ^ p[1]] ^ T[5][p[2]] ^ T[4][p[3]] ^ T[3][p[4]] ^
        T[2][p[5]] ^ T[1][p[6]] ^ T[0][p[7]];
    p += 8;
    n -= 8;
  }
  while (n--) c = static_cast<uint16_t>((c << 8) ^ T[0][(c >> 8) ^ *p++]);
  return c;
}

}  // namespace

// The AutoBin register is the plain CRC of everything except the last two
// bytes, XORed with those two bytes as a big-endian word. Continuing from a
// register r is the same as starting from 0 with r's two bytes in front.
uint16_t AutoBinCrc16(uint16_t crc, const void* data, size_t count) {
  const auto* p = static_cast<const uint8_t*>(data);
  // Fewer than two bytes leave no trailing word to fold in, so each byte is shifted into the
  // register's low end and the byte shifted out goes through Tables[0].
  if (count < 2) {
    const auto& T = Tables().T;
    for (size_t i = 0; i < count; ++i)
      crc = static_cast<uint16_t>((((crc << 8) | p[i]) & 0xFFFF) ^ T[0][crc >> 8]);
    return crc;
  }
  const uint8_t lead[2] = {static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc & 0xFF)};
  uint16_t c = DirectCrc(0, lead, 2);
  c = DirectCrc(c, p, count - 2);
  return static_cast<uint16_t>(c ^ ((p[count - 2] << 8) | p[count - 1]));
}

uint16_t AutoBinCrc16(uint16_t crc, std::string_view data) { return AutoBinCrc16(crc, data.data(), data.size()); }

uint16_t AutoBinCrc16(uint16_t crc, const std::vector<uint8_t>& data) {
  return AutoBinCrc16(crc, data.data(), data.size());
}

uint16_t AutoBinCrc16Stream(int fd, bool* ok, int64_t* size) {
  uint16_t crc = 0;
  int64_t total = 0;
  bool good = true;
  char buf[8192];
  for (;;) {
    // Reads at offset total, so the descriptor's position is neither used nor moved and the CRC
    // always covers the file from offset 0.
    const ssize_t n = ::pread(fd, buf, sizeof buf, total);
    if (n < 0 && errno == EINTR) continue;
    // On a read error *ok is false, and the CRC and *size cover only what was read before it.
    if (n < 0) {
      good = false;
      break;
    }
    if (n == 0) break;
    crc = AutoBinCrc16(crc, buf, static_cast<size_t>(n));
    total += n;
  }
  if (ok) *ok = good;
  if (size) *size = total;
  return crc;
}

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date, and back.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // The year is shifted to start in March so the leap day ends it; an era is 400 years of 146097
  // days, and the negative branch rounds the division down.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}

constexpr int64_t kDaysTo1970 = 25569;  // 1899-12-30 .. 1970-01-01

double FromTimeT(time_t t) {
  struct tm lt {};
  if (!localtime_r(&t, &lt)) return -1.0;
  TLocalTime l;
  l.Year = lt.tm_year + 1900;
  l.Month = lt.tm_mon + 1;
  l.Day = lt.tm_mday;
  l.Hour = lt.tm_hour;
  l.Minute = lt.tm_min;
  l.Second = lt.tm_sec;
  return DateTimeFromLocal(l);
}

}  // namespace

double DateTimeFromLocal(const TLocalTime& t) {
  const int64_t days = DaysFromCivil(t.Year, static_cast<unsigned>(t.Month), static_cast<unsigned>(t.Day)) + kDaysTo1970;
  const double secs = t.Hour * 3600.0 + t.Minute * 60.0 + t.Second + t.Millisecond / 1000.0;
  return static_cast<double>(days) + secs / 86400.0;
}

double AutoBinFileDate(const std::string& fileName) {
  struct stat st {};
  // On failure -1.0, which DateTimeToDosDateTime reads as 1899-12-29 00:00 and turns into
  // 1980-12-29.
  if (::stat(fileName.c_str(), &st) != 0) return -1.0;
  return FromTimeT(st.st_mtime);
}

double AutoBinFileDateFd(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return -1.0;
  return FromTimeT(st.st_mtime);
}

uint32_t DateTimeToDosDateTime(double value) {
  // Negative date-times count days back from 1899-12-30 with the time of
  // day as the absolute fraction, so -1.0 is 1899-12-29 00:00.
  const double whole = std::trunc(value);
  double frac = std::fabs(value - whole);
  // The 1e-6 keeps a fraction such as 0.5 from flooring just below its second; 86400 can come only
  // from that rounding and is held to 23:59:59.
  int64_t secs = static_cast<int64_t>(std::floor(frac * 86400.0 + 1e-6));
  if (secs >= 86400) secs = 86399;
  int64_t y;
  unsigned m, d;
  CivilFromDays(static_cast<int64_t>(whole) - kDaysTo1970, y, m, d);
  // Only the year is clamped to the 7-bit range 1980 to 2107; month and day stay as computed.
  if (y < 1980) y = 1980;
  if (y > 2107) y = 2107;
  const uint32_t date = (static_cast<uint32_t>(y - 1980) << 9) | (m << 5) | d;
  const uint32_t hour = static_cast<uint32_t>(secs / 3600), minute = static_cast<uint32_t>(secs / 60 % 60),
                 second = static_cast<uint32_t>(secs % 60);
  const uint32_t time = (hour << 11) | (minute << 5) | (second / 2);
  // Example: 25569.5 is 1970-01-01 12:00:00; the year clamps to 1980, so date = (1 << 5) | 1 = 33
  // and time = 12 << 11 = 24576, giving 0x00216000.
  return (date << 16) | (time & 0xFFFF);
}

std::string FormatAutoBinHeader(int64_t size, uint16_t crc, uint32_t dosDate, std::string_view name) {
  static const char hex[] = "0123456789ABCDEF";
  // Example: size 10, crc 4660, dosDate 0x12345678 and name "a.txt" give
  // "#BIN#10#|4660#$12345678#A.TXT"; only a to z are upper-cased.
  std::string out = "#BIN#" + std::to_string(size) + "#|" + std::to_string(crc) + "#$";
  for (int shift = 28; shift >= 0; shift -= 4) out.push_back(hex[(dosDate >> shift) & 0xF]);
  out.push_back('#');
  for (char c : name) out.push_back((c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c);
  return out;
}

std::string BuildAutoBinHeader(const std::string& fileName) {
  // O_NOFOLLOW refuses a link at the path, O_NONBLOCK keeps a FIFO from blocking, and the fstat
  // check refuses anything but a regular file; every failure gives an empty header.
  TUniqueFd fd(::open(fileName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!fd) return {};
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  bool ok = false;
  int64_t size = 0;
  const uint16_t crc = AutoBinCrc16Stream(fd.Get(), &ok, &size);
  if (!ok) return {};
  const auto slash = fileName.find_last_of('/');
  const std::string name = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
  return FormatAutoBinHeader(size, crc, DateTimeToDosDateTime(AutoBinFileDateFd(fd.Get())), name);
}

namespace {

std::string_view TrimLow(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= 32) s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32) s.remove_suffix(1);
  return s;
}

template <typename T>
bool ParseDecimal(std::string_view s, T& out) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool NameByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
         c == '-';
}

}  // namespace

TAutoBinHeader ReadAutoBinHeader(std::string_view piece) {
  TAutoBinHeader h;
  const size_t start = piece.find("#BIN#");
  if (start == std::string_view::npos) return h;
  // Fields past kAutoBinCandidateMax bytes from the tag are not found; Start and Candidate are set
  // even when parsing stops early.
  const std::string_view cand = piece.substr(start, kAutoBinCandidateMax);
  h.Start = start;
  h.Candidate = std::string(cand);
  const size_t p1 = cand.find('#', 5);
  if (p1 == std::string_view::npos) return h;
  const size_t p2 = cand.find('#', p1 + 1);
  if (p2 == std::string_view::npos) return h;
  const size_t p3 = cand.find('#', p2 + 1);
  if (p3 == std::string_view::npos) return h;
  // The text between the second and third "#", the DOS date, is not parsed.
  h.Found = true;

  size_t e = p3 + 1;
  while (e < cand.size() && NameByte(cand[e])) ++e;
  h.Name = std::string(cand.substr(p3 + 1, e - p3 - 1));
  h.RestStart = start + e;

  int64_t size = -1;
  // A size that is missing, non-numeric, overflowing or followed by other text becomes -1 and
  // makes the header invalid.
  if (!ParseDecimal(TrimLow(cand.substr(5, p1 - 5)), size)) size = -1;
  h.Size = size;
  // The byte right after the first "#" (the "|") is skipped unseen.
  const size_t crcFrom = std::min(p1 + 2, p2);
  int32_t crc = 0;
  if (!ParseDecimal(TrimLow(cand.substr(crcFrom, p2 - crcFrom)), crc)) crc = 0;
  // A CRC that does not parse counts as 0; one that does is cut to 16 bits, so "-1" gives 65535
  // and "70000" gives 4464.
  h.Crc = static_cast<uint16_t>(static_cast<uint32_t>(crc) & 0xFFFF);

  // An empty name also counts as only dots, so a header without a name is never valid.
  const bool onlyDots = h.Name.find_first_not_of('.') == std::string::npos;
  h.Valid = h.Size >= 0 && !onlyDots;  // an empty file is a file
  return h;
}

std::string AutoBinNameCandidate(const std::string& dir, const std::string& name, int n, const TLocalTime& now) {
  std::string prefix = dir;
  if (prefix.empty() || prefix.back() != '/') prefix.push_back('/');
  if (n == 0) return prefix + name;
  const size_t dot = name.rfind('.');
  // A dot at position 0 is no extension: ".cfg" with n = 1 gives ".cfg_1", while "a.tar.gz" gives
  // "a.tar_1.gz".
  const bool hasExt = dot != std::string::npos && dot != 0;
  const std::string base = hasExt ? name.substr(0, dot) : name;
  const std::string ext = hasExt ? name.substr(dot) : std::string();
  if (n <= kAutoBinLastNumbered) return prefix + base + "_" + std::to_string(n) + ext;
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d_%02d%02d%02d", now.Year, now.Month, now.Day, now.Hour, now.Minute,
                now.Second);
  std::string out = prefix + base + "_" + stamp;
  if (n > kAutoBinLastNumbered + 1) out += "_" + std::to_string(n - kAutoBinLastNumbered - 1);
  return out + ext;
}

std::string UniqueFileName(const std::string& dir, const std::string& name, const TLocalTime& now,
                           const std::function<bool(const std::string&)>& exists) {
  // Once every numbered candidate exists, the time-stamped name is returned unchecked.
  for (int n = 0; n <= kAutoBinLastNumbered; ++n) {
    std::string c = AutoBinNameCandidate(dir, name, n, now);
    if (!exists(c)) return c;
  }
  return AutoBinNameCandidate(dir, name, kAutoBinLastNumbered + 1, now);
}

std::string UniqueFileName(const std::string& dir, const std::string& name) {
  return UniqueFileName(dir, name, TSystemClock().LocalNow(), [](const std::string& p) {
    struct stat st {};
    // lstat, so a link at a name counts as taken even when its target is missing.
    return ::lstat(p.c_str(), &st) == 0;
  });
}

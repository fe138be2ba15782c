/*
 * Builds and parses the three 69-byte framing lines of a 7PLUS part (header, extended-name and
 * footer), makes the DOS short name and part-file names, and packs footer time stamps. Each build
 * function assembles exactly 62 bytes of text, then FinishFramingLine adds the marker, kind byte,
 * header check character and line checksum. Each parse function checks the fixed field positions
 * and those same two checks, answering false instead of throwing. Names pass through DosNameChar
 * byte by byte, and time stamps hold the date in the high 16 bits.
 */
#include "transfer/core/SevenPlusFrame.h"

#include <charconv>
#include <cstring>

namespace {

constexpr std::string_view Marker = "\xB0\xB1\xB2";
constexpr std::string_view HeaderStart = " go_7+.";
constexpr std::string_view FooterStart = " stop_7+.";
constexpr std::size_t TextLength = 62;

// printf "%.Nd": at least width digits, a minus sign in front when negative.
std::string Decimal(int64_t v, int width) {
  char buf[24];
  const bool neg = v < 0;
  // Negating in unsigned arithmetic keeps the most negative int64_t from overflowing; 24 bytes
  // hold its 20 digits.
  const uint64_t mag = neg ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, mag);
  (void)ec;
  std::string digits(buf, end);
  // The sign stays outside the width, as with printf: Decimal(7, 3) gives "007" and Decimal(-5, 3)
  // gives "-005".
  if (static_cast<int>(digits.size()) < width) digits.insert(0, width - digits.size(), '0');
  return neg ? "-" + digits : digits;
}

// Upper-case hex with at least width digits.
std::string Hex(uint64_t v, int width) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string s;
  // A do-while, so that zero still yields one digit "0" before padding.
  do {
    s.insert(s.begin(), digits[v & 0xF]);
    v >>= 4;
  } while (v != 0);
  if (static_cast<int>(s.size()) < width) s.insert(0, width - s.size(), '0');
  return s;
}

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

// Bytes 62..68 of every framing line: marker, kind, check character, line check.
void FinishFramingLine(char* line, std::string_view text, char kind) {
  std::memcpy(line, text.data(), TextLength);
  std::memcpy(line + 62, Marker.data(), Marker.size());
  line[65] = kind;
  // The check character must be written before SetLineCrc, because the line checksum covers bytes
  // 0..66 and so includes it.
  line[66] = 0;
  HeaderCheckChar(line, true);
  SetLineCrc(line);
}

bool FramingChecksHold(std::string_view line) {
  return HeaderCheckChar(line) == 1 && CheckLineCrc(line);
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Only digits of the given base may follow trimming, so a sign or an inner blank fails even where
// from_chars would accept it. Blank-padded fields such as " 12" pass.
bool ParseField(std::string_view text, int base, int32_t& value) {
  text = Trim(text);
  if (text.empty()) return false;
  for (char c : text) {
    const bool ok = base == 10 ? (c >= '0' && c <= '9')
                               : ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') ||
                                  (c >= 'a' && c <= 'f'));
    if (!ok) return false;
  }
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return ec == std::errc() && p == text.data() + text.size();
}

// The DOS 8.3 rule: blanks, the characters DOS refuses in a name and bytes
// outside printable ASCII become "_". Other stations' decoders rely on it.
char DosNameChar(char c) {
  const auto b = static_cast<unsigned char>(c);
  // 32 is the blank, so blanks and all control bytes become "_".
  if (b <= 32 || b > 126) return '_';
  if (std::string_view("<>=,';:*?&[]{}|^()/.\"~+@").find(c) != std::string_view::npos) return '_';
  return c;
}

std::string DosName(std::string_view s, std::size_t maxLen, bool upper) {
  std::string r;
  // The name is cut to maxLen before mapping, so the replacements never change its length.
  for (char c : s.substr(0, maxLen)) {
    char d = DosNameChar(c);
    if (upper && d >= 'a' && d <= 'z') d = static_cast<char>(d - 'a' + 'A');
    if (!upper && d >= 'A' && d <= 'Z') d = static_cast<char>(d - 'A' + 'a');
    r += d;
  }
  return r;
}

}  // namespace

void BuildHeaderLine(char* line, int32_t partNumber, int32_t partCount, std::string_view shortName,
                     int32_t fileSize, int32_t blockSize, int32_t lineCount, bool hasExtName) {
  // The pieces add up to 8+3+4+3+1+12+1+7+1+4+1+3+14 = 62 bytes when shortName has 12 bytes and
  // every number fits its width. These are the offsets ParseHeaderLine reads.
  std::string text = " go_7+. ";
  text += Decimal(partNumber, 3);
  text += " of ";
  text += Decimal(partCount, 3);
  text += ' ';
  text += shortName;
  text += ' ';
  text += Decimal(fileSize, 7);
  text += ' ';
  // Masked to 16 bits: at most 512 code lines times 64 gives 32768, which is 0x8000 and fits in
  // four hex digits.
  text += Hex(static_cast<uint32_t>(blockSize) & 0xFFFF, 4);
  text += ' ';
  text += Hex(static_cast<uint32_t>(lineCount), 3);
  text += " (7PLUS v2.2) ";
  // A longer value makes the text longer than 62 bytes, for example a file size of 10000000 with
  // eight digits, or a short name longer than 12 bytes.
  if (text.size() != TextLength)
    throw ESevenPlusError("header text length " + std::to_string(text.size()) +
                          " != 62: " + Quoted(text));
  FinishFramingLine(line, text, hasExtName ? SevenPlusExtNameKind : SevenPlusPlainKind);
}

void BuildExtNameLine(char* line, std::string_view name) {
  if (name.size() > 60) throw ESevenPlusError("extended filename too long: " + Quoted(name));
  std::string text = "/";
  text += name;
  // Padding with "/" leaves at least one "/" after a name of up to 60 bytes. On reading,
  // ParseExtNameLine ends the name at its first "/".
  text.resize(TextLength, '/');
  FinishFramingLine(line, text, SevenPlusExtNameKind);
}

void BuildFooterLine(char* line, std::string_view shortName, int32_t partNumber,
                     int32_t partCount, int64_t timestamp) {
  std::string_view ref = Trim(shortName);
  // "REPORT_F.TXT " becomes "REPORT_F", so part 1 of 3 yields " stop_7+. (REPORT_F.P01/03) [...]".
  ref = ref.substr(0, ref.find('.'));
  std::string text = " stop_7+. (";
  text += ref;
  if (partCount == 1) {
    text += ".7PL";
  } else {
    text += ".P";
    text += Hex(static_cast<uint32_t>(partNumber), 2);
    text += '/';
    text += Hex(static_cast<uint32_t>(partCount), 2);
  }
  text += ") [";
  // No padding is applied, so the time stamp takes only the digits it needs.
  text += Hex(static_cast<uint64_t>(timestamp), 1);
  text += ']';
  if (text.size() > TextLength)
    throw ESevenPlusError("footer prefix too long (" + std::to_string(text.size()) +
                          "): " + Quoted(text));
  text.resize(TextLength, ' ');
  FinishFramingLine(line, text, SevenPlusPlainKind);
}

bool ParseHeaderLine(std::string_view line, THeaderFields& fields) {
  // The fields are reset first, so every false answer leaves Valid false and no stale values.
  fields = THeaderFields{};
  if (line.size() != SevenPlusLineLength) return false;
  THeaderFields f;
  if (line.substr(0, 7) != HeaderStart) return false;
  if (!ParseField(line.substr(8, 3), 10, f.PartNumber)) return false;
  if (line.substr(11, 4) != " of ") return false;
  if (!ParseField(line.substr(15, 3), 10, f.PartCount) || line[18] != ' ') return false;
  f.ShortName = std::string(line.substr(19, 12));
  if (line[31] != ' ') return false;
  if (!ParseField(line.substr(32, 7), 10, f.FileSize) || line[39] != ' ') return false;
  if (!ParseField(line.substr(40, 4), 16, f.BlockSize) || line[44] != ' ') return false;
  if (!ParseField(line.substr(45, 3), 16, f.LineCount)) return false;
  // Any "v2.<digit>" version text is accepted, not only 2.2.
  if (line.substr(48, 11) != " (7PLUS v2." || line[59] < '0' || line[59] > '9' ||
      line[60] != ')' || line[61] != ' ')
    return false;
  if (line.substr(62, 3) != Marker) return false;
  if (!FramingChecksHold(line)) return false;
  // The kind byte "*" announces that an extended-name line follows the header.
  f.HasExtName = line[65] == SevenPlusExtNameKind;
  f.Valid = true;
  fields = std::move(f);
  return true;
}

bool ParseExtNameLine(std::string_view line, std::string& name) {
  name.clear();
  if (line.size() != SevenPlusLineLength || line[0] != '/') return false;
  if (line.substr(62, 4) != "\xB0\xB1\xB2*" || !FramingChecksHold(line)) return false;
  const std::string_view text = line.substr(1, TextLength - 1);
  name = std::string(text.substr(0, text.find('/')));
  return true;
}

bool ParseFooterLine(std::string_view line, uint64_t& timestamp, bool& hasTimestamp) {
  timestamp = 0;
  hasTimestamp = false;
  if (line.size() != SevenPlusLineLength || line.substr(0, 9) != FooterStart) return false;
  if (line.substr(62, 4) != "\xB0\xB1\xB2\xDB" || !FramingChecksHold(line)) return false;
  // Only the text is searched: the check characters may be "[" or "]".
  const std::string_view text = line.substr(0, TextLength);
  const auto open = text.find('[');
  if (open != std::string_view::npos) {
    const auto close = text.find(']', open + 1);
    uint64_t v = 0;
    // A missing "]" or empty or non-hex brackets leave hasTimestamp false, yet the footer still
    // counts as valid.
    if (close != std::string_view::npos && ParseHex(text.substr(open + 1, close - open - 1), v)) {
      timestamp = v;
      hasTimestamp = true;
    }
  }
  return true;
}

bool ParseHex(std::string_view text, uint64_t& value) {
  value = 0;
  if (text.empty()) return false;
  uint64_t v = 0;
  for (char c : text) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else return false;
    v = (v << 4) | static_cast<uint64_t>(d);
  }
  value = v;
  return true;
}

std::string StripPath(std::string_view fileName) {
  // Both separators are searched, so Windows and Unix paths lose their folders alike.
  const auto slash = fileName.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? fileName : fileName.substr(slash + 1));
}

std::string MakeShortFileName(std::string_view fileName) {
  const std::string name = StripPath(fileName);
  // Only the last dot splits base from extension. With no dot, rfind gives npos and substr keeps
  // the whole name as the base: "notes" becomes "NOTES" padded with seven blanks.
  const auto dot = name.rfind('.');
  const std::string_view all(name);
  const std::string base = DosName(all.substr(0, dot), 8, true);
  const std::string ext = dot == std::string::npos ? "" : DosName(all.substr(dot + 1), 3, true);
  std::string r = ext.empty() ? base : base + "." + ext;
  // The base holds at most 8 bytes, the dot 1 and the extension 3, so resize only pads and never
  // cuts.
  r.resize(12, ' ');
  return r;
}

std::string BaseFileName(std::string_view fileName) {
  const std::string name = StripPath(fileName);
  return DosName(std::string_view(name).substr(0, name.rfind('.')), 8, false);
}

std::string SevenPlusPartFileName(std::string_view base, int32_t partNumber, int32_t partCount) {
  std::string r(base);
  if (partCount == 1) return r + ".7pl";
  // Part 10 of 12 of "report_f" becomes "report_f.p0a": the same hex as the footer's P0A, but in
  // lower case.
  std::string hex = Hex(static_cast<uint32_t>(partNumber), 2);
  for (char& c : hex)
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  return r + ".p" + hex;
}

namespace {
uint32_t PackDosDateTime(int year, int month, int day, int hour, int minute, int second) {
  // The value is date 1 << 5 | 1 (January 1st, year offset 0) shifted into the high word, with
  // time zero.
  if (year < 1980) return (1u << 21) | (1u << 16);  // 1980-01-01 00:00:00, the earliest DOS date
  // The year field has 7 bits, so 1980 + 127 = 2107 is the last year it can hold; month and day
  // are kept as given.
  if (year > 2107) year = 2107;
  const auto date = static_cast<uint32_t>(((year - 1980) << 9) | (month << 5) | day);
  // Seconds take 5 bits at a resolution of two seconds, so 59 is stored as 29.
  const auto time = static_cast<uint32_t>((hour << 11) | (minute << 5) | (second / 2));
  return (date << 16) | (time & 0xFFFF);
}
}  // namespace

uint32_t SevenPlusDosTimestamp(const TLocalTime& t) {
  return PackDosDateTime(t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second);
}

uint32_t SevenPlusFileTimestamp(std::time_t unixTime) {
  std::tm tm{};
  // If local time cannot be computed, the earliest DOS date is used instead.
  if (!localtime_r(&unixTime, &tm)) return PackDosDateTime(1980, 1, 1, 0, 0, 0);
  return PackDosDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                         tm.tm_sec);
}

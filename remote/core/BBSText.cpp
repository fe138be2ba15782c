/*
 * Byte-level text helpers: trimming, ASCII upper-casing, splitting and normalising lines on CR, LF
 * or CR LF, strict integer parsing and formatting, padding, and checks for calls and board names.
 * Only ASCII letters and digits count as such, and bytes above 127 pass through unchanged or are
 * rejected.
 */
#include "remote/core/BBSText.h"

#include <charconv>

namespace {

// Range checks instead of isalnum, so neither the locale nor a signed char can change the result.
bool IsAlnumAscii(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool AllAlnum(std::string_view s, size_t maxLen) {
  if (s.empty() || s.size() > maxLen) return false;
  for (unsigned char c : s)
    if (!IsAlnumAscii(c)) return false;
  return true;
}

}  // namespace

std::string BBSTrim(std::string_view s) {
  // Every byte up to 32 counts as blank, so tabs, CR, LF and other control bytes go along with
  // spaces.
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
  return std::string(s.substr(b, e - b));
}

std::string BBSUpper(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return r;
}

std::vector<std::string> BBSSplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // CR LF is one line end, while a lone CR or LF ends a line by itself: "a\r\rb" gives "a", ""
    // and "b".
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.emplace_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  // Empty text gives no lines at all.
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

std::string BBSJoinLines(const std::vector<std::string>& lines) {
  std::string r;
  for (const auto& l : lines) {
    r += l;
    r += '\n';
  }
  return r;
}

std::string BBSNormalizeLines(std::string_view text) {
  std::string r;
  // The +1 leaves room for the LF added after unterminated text.
  r.reserve(text.size() + 1);
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    r.append(text.substr(start, i - start));
    r += '\n';
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) {
    r.append(text.substr(start));
    r += '\n';
  }
  return r;
}

std::optional<int32_t> BBSParseInt(std::string_view s) {
  // One leading '+' is dropped, and the next check refuses "++5"; from_chars accepts a '-' itself.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty() || s.front() == '+') return std::nullopt;
  int32_t v = 0;
  const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // Refuses trailing bytes such as "12a" and values beyond int32, for which from_chars reports out
  // of range.
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

std::string BBSIntText(int64_t value) {
  // 24 bytes hold any int64 with its sign (at most 20 characters), so to_chars always fits.
  char buf[24];
  const auto [p, ec] = std::to_chars(buf, buf + sizeof buf, value);
  (void)ec;
  return std::string(buf, p);
}

std::string PadRight(std::string_view s, size_t width, char fill) {
  std::string r(s);
  if (r.size() < width) r.append(width - r.size(), fill);
  return r;
}

std::string PadLeft(std::string_view s, size_t width, char fill) {
  if (s.size() >= width) return std::string(s);
  return std::string(width - s.size(), fill) + std::string(s);
}

bool IsValidCall(std::string_view s) { return AllAlnum(s, MaxCallLength); }

bool IsValidBoardName(std::string_view s) { return AllAlnum(s, MaxBoardNameLength); }

std::string NormalizeName(std::string_view s) {
  std::string r;
  for (unsigned char c : s)
    if (IsAlnumAscii(c)) r += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return r;
}

// Unlike IsValidCall, this allows '-' and a length of up to 9 but no lower case, so "AB1CD-5"
// passes here.
bool IsUserFileCall(std::string_view call) {
  if (call.empty() || call.size() > 9) return false;
  for (unsigned char c : call)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == '-')) return false;
  return true;
}

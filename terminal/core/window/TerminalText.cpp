#include "terminal/core/window/TerminalText.h"

#include <cerrno>
#include <iconv.h>

namespace {

bool IsCont(unsigned char b) { return (b & 0xC0) == 0x80; }

// iconv from one single-byte page to UTF-8. Every byte of 850 and 437 is
// defined, so a failure means the converter is missing; then the byte is
// shown as U+FFFD rather than dropped.
std::string FromCodePage(std::string_view text, const char* page) {
  std::string out;
  iconv_t cd = iconv_open("UTF-8", page);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    for (unsigned char b : text) {
      if (b < 0x80) out.push_back(static_cast<char>(b));
      else out += "\xEF\xBF\xBD";
    }
    return out;
  }
  out.reserve(text.size() * 2 + 4);
  size_t i = 0;
  while (i < text.size()) {
    char buf[256];
    char* in = const_cast<char*>(text.data() + i);
    size_t inLeft = text.size() - i;
    char* o = buf;
    size_t oLeft = sizeof buf;
    const size_t rc = iconv(cd, &in, &inLeft, &o, &oLeft);
    out.append(buf, static_cast<size_t>(o - buf));
    i = text.size() - inLeft;
    if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
      out += "\xEF\xBF\xBD";
      ++i;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv_close(cd);
  return out;
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    const auto b = static_cast<unsigned char>(text[i]);
    size_t len;
    if (b <= 0x7F) len = 1;
    else if (b >= 0xC2 && b <= 0xDF) len = 2;
    else if (b >= 0xE0 && b <= 0xEF) len = 3;
    else if (b >= 0xF0 && b <= 0xF4) len = 4;
    else return false;
    if (n - i < len) return false;
    for (size_t k = 1; k < len; ++k) {
      if (!IsCont(static_cast<unsigned char>(text[i + k]))) return false;
    }
    i += len;
  }
  return true;
}

std::string EnsureUtf8(std::string_view text) {
  if (IsValidUtf8(text)) return std::string(text);
  std::string r = FromCodePage(text, "CP850");
  if (r.find('?') != std::string::npos || r.find("\xEF\xBF\xBD") != std::string::npos) {
    return FromCodePage(text, "CP437");
  }
  return r;
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::string cur;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') {
      lines.push_back(std::move(cur));
      cur.clear();
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      lines.push_back(std::move(cur));
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) lines.push_back(std::move(cur));
  return lines;
}

bool EndsWithLineBreak(std::string_view text) {
  return !text.empty() && (text.back() == '\r' || text.back() == '\n');
}

size_t CodePointCount(std::string_view text) {
  size_t n = 0;
  for (unsigned char b : text) {
    if (!IsCont(b)) ++n;
  }
  return n;
}

size_t CodePointPrefixBytes(std::string_view text, size_t count) {
  size_t seen = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!IsCont(static_cast<unsigned char>(text[i]))) {
      if (seen == count) return i;
      ++seen;
    }
  }
  return text.size();
}

int FindSubText(std::string_view text, std::string_view sub) {
  if (sub.empty() || sub.size() > text.size()) return 0;
  const size_t p = text.find(sub);
  return p == std::string_view::npos ? 0 : static_cast<int>(p) + 1;
}

std::string ToJsonSafeUtf8(std::string_view text) {
  static constexpr const char* kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) {
      out.push_back(static_cast<char>(b0));
      ++i;
      continue;
    }
    size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) len = 2;
    else if (b0 == 0xE0) { len = 3; lo = 0xA0; }
    else if (b0 >= 0xE1 && b0 <= 0xEC) len = 3;
    else if (b0 == 0xED) { len = 3; hi = 0x9F; }  // no surrogates
    else if (b0 >= 0xEE && b0 <= 0xEF) len = 3;
    else if (b0 == 0xF0) { len = 4; lo = 0x90; }
    else if (b0 >= 0xF1 && b0 <= 0xF3) len = 4;
    else if (b0 == 0xF4) { len = 4; hi = 0x8F; }
    size_t good = 0;  // bytes of a well-formed sequence seen so far
    if (len) {
      good = 1;
      while (good < len && i + good < n) {
        const auto b = static_cast<unsigned char>(text[i + good]);
        const bool ok = good == 1 ? (b >= lo && b <= hi) : IsCont(b);
        if (!ok) break;
        ++good;
      }
    }
    if (len && good == len) {
      out.append(text.data() + i, len);
      i += len;
    } else {
      // One replacement for the maximal bad prefix, as the Unicode
      // standard recommends; at least one byte is consumed.
      out += kReplacement;
      i += good ? good : 1;
    }
  }
  return out;
}

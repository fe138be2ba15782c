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

namespace {

// Length of the UTF-8 sequence a lead byte announces; 0 for a byte that
// can't begin one.
size_t SequenceLength(unsigned char b) {
  if (b <= 0x7F) return 1;
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

// Length of the valid sequence at text[i], 0 when there is none.
size_t ValidSequenceAt(std::string_view text, size_t i) {
  const size_t len = SequenceLength(static_cast<unsigned char>(text[i]));
  if (len == 0 || text.size() - i < len) return 0;
  for (size_t k = 1; k < len; ++k) {
    if (!IsCont(static_cast<unsigned char>(text[i + k]))) return 0;
  }
  return len;
}

}  // namespace

namespace {

// text with every byte outside a valid sequence read as page.
std::string RepairWithPage(std::string_view text, const char* page) {
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  size_t i = 0;
  while (i < text.size()) {
    size_t end = i;
    while (end < text.size() && ValidSequenceAt(text, end) == 0) ++end;
    if (end > i) {
      out += FromCodePage(text.substr(i, end - i), page);
      i = end;
      continue;
    }
    const size_t len = ValidSequenceAt(text, i);
    out.append(text.substr(i, len));
    i += len;
  }
  return out;
}

}  // namespace

std::string EnsureUtf8(std::string_view text) {
  if (IsValidUtf8(text)) return std::string(text);
  // Every byte of 850 is defined and none of them reads as "?": the 850
  // reading holds "?" exactly when the text does, and U+FFFD only when the
  // converter is missing.
  if (text.find('?') != std::string_view::npos) return RepairWithPage(text, "CP437");
  std::string r = RepairWithPage(text, "CP850");
  if (r.find("\xEF\xBF\xBD") != std::string::npos) return RepairWithPage(text, "CP437");
  return r;
}

size_t IncompleteUtf8Tail(std::string_view text) {
  // A sequence is at most four bytes: its lead is among the last three.
  const size_t n = text.size();
  for (size_t back = 1; back <= 3 && back <= n; ++back) {
    const auto b = static_cast<unsigned char>(text[n - back]);
    if (IsCont(b)) continue;
    const size_t len = SequenceLength(b);
    return len > back ? back : 0;
  }
  return 0;
}

bool ContinuesUtf8(std::string_view carry, std::string_view next) {
  if (carry.empty()) return false;
  const size_t missing = SequenceLength(static_cast<unsigned char>(carry[0])) - carry.size();
  for (size_t k = 0; k < missing && k < next.size(); ++k) {
    if (!IsCont(static_cast<unsigned char>(next[k]))) return false;
  }
  return !next.empty();
}

std::string Utf8FromPiece(std::string& carry, std::string_view piece) {
  std::string joined;
  joined.reserve(carry.size() + piece.size());
  joined += carry;
  joined += piece;
  const size_t tail = IncompleteUtf8Tail(joined);
  carry.assign(joined, joined.size() - tail, tail);
  joined.resize(joined.size() - tail);
  return EnsureUtf8(joined);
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

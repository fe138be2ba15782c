#include "driver/ByteChunks.h"

bool IsValidUtf8(const std::string& s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const size_t n = s.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    uint32_t cp;
    if (c >= 0xC2 && c <= 0xDF) { len = 2; cp = c & 0x1F; }
    else if (c >= 0xE0 && c <= 0xEF) { len = 3; cp = c & 0x0F; }
    else if (c >= 0xF0 && c <= 0xF4) { len = 4; cp = c & 0x07; }
    else return false;
    if (i + len > n) return false;
    for (size_t k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
      return false;
    i += len;
  }
  return true;
}

std::vector<std::string> SplitChunks(const std::string& data, size_t maxLen, bool keepUtf8Characters) {
  std::vector<std::string> out;
  const bool utf8 = keepUtf8Characters && IsValidUtf8(data);
  size_t pos = 0;
  while (pos < data.size()) {
    size_t end = pos + maxLen < data.size() ? pos + maxLen : data.size();
    if (utf8 && end < data.size()) {
      size_t e = end;
      while (e > pos && (static_cast<unsigned char>(data[e]) & 0xC0) == 0x80) --e;
      if (e > pos) end = e;
    }
    out.push_back(data.substr(pos, end - pos));
    pos = end;
  }
  return out;
}

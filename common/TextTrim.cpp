/*
 * Scans inward from both ends past bytes up to 0x20. An empty or all-blank input yields an empty
 * string.
 */
#include "common/TextTrim.h"

std::string TrimBlanksAndControls(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 0x20) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 0x20) --e;
  return std::string(s.substr(b, e - b));
}

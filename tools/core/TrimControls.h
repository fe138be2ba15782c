#pragma once
// Trimming as the station tools do it: blanks and control characters
// (codes up to 32) go from both ends; bytes above 127 stay.
#include <string>

inline std::string TrimControls(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
  return s.substr(b, e - b);
}

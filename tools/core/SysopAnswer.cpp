/*
 * Reads the five position fields and builds the sysop answer from the password, or a German
 * message naming the first problem found.
 */
#include "tools/core/SysopAnswer.h"

#include "common/TextTrim.h"

#include <charconv>

int ReadSysopPosition(const std::string& text) {
  const std::string t = TrimBlanksAndControls(text);
  int v = 0;
  const auto res = std::from_chars(t.data(), t.data() + t.size(), v);
  // from_chars takes no "+" and no inner blanks, so "+3" or "3 4" give -1, and so does a number
  // too large for int; "-3" is read as -3 and later fails the range check.
  if (t.empty() || res.ec != std::errc() || res.ptr != t.data() + t.size()) return -1;
  return v;
}

bool IsPrintableAsciiPassword(const std::string& password) {
  for (unsigned char c : password) {
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

TSysopAnswer ComputeSysopAnswer(const std::string& password, const std::array<int, 5>& positions) {
  TSysopAnswer r;
  const int length = static_cast<int>(password.size());
  if (length < 8) {
    r.Message = "Passwort muss mindestens 8 Zeichen haben.";
    return r;
  }
  if (length > 80) {
    r.Message = "Passwort darf maximal 80 Zeichen haben.";
    return r;
  }
  if (!IsPrintableAsciiPassword(password)) {
    r.Message = "Passwort darf nur druckbare ASCII-Zeichen enthalten.";
    return r;
  }
  for (size_t k = 0; k < positions.size(); ++k) {
    const int z = positions[k];
    if (z < 1 || z > length) {
      // The literal is split after the escape so the following "e" is not read as one more hex
      // digit.
      r.Message = "Zahl " + std::to_string(k + 1) + " (" + std::to_string(z) + ") liegt au\xC3\x9F" "erhalb 1.." +
                  std::to_string(length) + ".";
      // Drops the characters gathered so far, so Answer is empty whenever Ok is false.
      r.Answer.clear();
      return r;
    }
    r.Answer += password[static_cast<size_t>(z - 1)];
  }
  r.Ok = true;
  return r;
}

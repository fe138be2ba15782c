/*
 * Checks and builds single folder entries: PlainFileName reduces a name, IsPlainFileName decides
 * whether it is usable, and JoinUnder refuses anything that is not plain.
 */
#include "common/SafePath.h"

bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name.size() > 255) return false;
  if (name == "." || name == "..") return false;
  for (const char c : name) {
    if (c == '/' || c == '\0') return false;
  }
  return true;
}

std::string PlainFileName(std::string_view name) {
  // The cut comes before control bytes are stripped. "a\\b/c.txt" gives "c.txt", and "..\\.."
  // gives "..", which IsPlainFileName then rejects.
  const auto cut = name.find_last_of("/\\");
  if (cut != std::string_view::npos) name.remove_prefix(cut + 1);
  std::string out;
  out.reserve(name.size());
  for (const char c : name) {
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) out.push_back(c);
  }
  // The 255-byte cap can split a multibyte UTF-8 character at the end.
  if (out.size() > 255) out.resize(255);
  if (!IsPlainFileName(out)) return {};
  return out;
}

std::string JoinUnder(std::string_view folder, std::string_view name) {
  if (!IsPlainFileName(name)) return {};
  std::string out(folder);
  if (out.empty() || out.back() != '/') out.push_back('/');
  out.append(name);
  return out;
}

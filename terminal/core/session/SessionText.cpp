/*
 * Small text helpers for the session code: number parsing, splitting at blanks, ASCII upper-casing
 * and fixed-point formatting.
 */
#include "terminal/core/session/SessionText.h"

#include <charconv>

std::optional<int32_t> ParseInt32(std::string_view text) {
  // One leading plus is dropped. A second plus, blanks, trailing characters or a value outside
  // int32 give nullopt, while a minus is left to from_chars.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return std::nullopt;
  int32_t v = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return v;
}

std::vector<std::string> SplitAtBlanks(std::string_view text) {
  std::vector<std::string> parts;
  size_t i = 0;
  // Runs of spaces collapse, so "  a  b " gives {"a", "b"}; tabs and other whitespace stay inside
  // the parts.
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    const size_t b = i;
    while (i < text.size() && text[i] != ' ') ++i;
    if (i > b) parts.emplace_back(text.substr(b, i - b));
  }
  return parts;
}

std::string UpperAscii(std::string_view text) {
  std::string s(text);
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

std::string FormatFixed(double value, int decimals) {
  char buf[64];
  const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  if (ec != std::errc()) return "0";
  return std::string(buf, ptr);
}

/*
 * Turns doubles into text and back with std::to_chars and std::from_chars, which ignore the
 * locale, so "." is always the separator. The parser checks the text's shape itself before it
 * hands the text to from_chars.
 */
#include "tools/core/DecimalText.h"

#include <charconv>

std::string FormatGeneral15(double value) {
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
  return std::string(buf, res.ptr);
}

std::string FormatFixed5(double value) {
  char buf[400];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 5);
  // If to_chars reports an error, the value comes back in the general 15-digit form instead.
  if (res.ec != std::errc()) return FormatGeneral15(value);
  return std::string(buf, res.ptr);
}

bool ParsePlainDecimal(std::string_view text, double& value) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  std::string_view body = text;
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) body.remove_prefix(1);
  int digits = 0, points = 0;
  for (char c : body) {
    if (c >= '0' && c <= '9') ++digits;
    else if (c == '.') ++points;
    else return false;
  }
  if (digits == 0 || points > 1) return false;
  // from_chars takes no "+"; the shape is checked above, so the parse
  // itself can only fail on range.
  std::string plain(text);
  // Example: " +2.50 " trims to "+2.50", whose body "2.50" has three digits and one point, and
  // "2.50" is then parsed to 2.5.
  if (plain.front() == '+') plain.erase(0, 1);
  double v = 0;
  const auto res = std::from_chars(plain.data(), plain.data() + plain.size(), v, std::chars_format::fixed);
  if (res.ec != std::errc() || res.ptr != plain.data() + plain.size()) return false;
  // value is written only on success; every false return leaves it untouched.
  value = v;
  return true;
}

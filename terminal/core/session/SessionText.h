#pragma once
// Small text pieces of the TNC session: number parsing and formatting
// without the locale, splitting at blanks, ASCII upper case.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A whole 32-bit decimal number with an optional sign; nothing else.
std::optional<int32_t> ParseInt32(std::string_view text);
// Parts between blanks, empty parts dropped.
std::vector<std::string> SplitAtBlanks(std::string_view text);
std::string UpperAscii(std::string_view text);
// value with exactly decimals digits after a "." (never a comma).
std::string FormatFixed(double value, int decimals);

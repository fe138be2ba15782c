#pragma once
// Byte-text rules shared by the mailbox store, its listings and the remote
// session. Every text here is an 8-bit byte string that came from a station
// or a message file; nothing is converted between character sets.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Every byte of code 32 or less removed from both ends.
std::string BBSTrim(std::string_view s);
// a-z to A-Z; every other byte stays.
std::string BBSUpper(std::string_view s);
// CR, LF or CR LF ends a line; text after the last line end is a line of
// its own; a line end at the very end adds no empty line.
std::vector<std::string> BBSSplitLines(std::string_view text);
// Every line followed by one LF, the last one too.
std::string BBSJoinLines(const std::vector<std::string>& lines);
// BBSJoinLines(BBSSplitLines(text)), without a string for every line.
std::string BBSNormalizeLines(std::string_view text);

// Optional sign and decimal digits, nothing else, within 32 bits.
std::optional<int32_t> BBSParseInt(std::string_view s);
std::string BBSIntText(int64_t value);

// Blank padding to a width; longer texts are never cut.
std::string PadRight(std::string_view s, size_t width, char fill = ' ');
std::string PadLeft(std::string_view s, size_t width, char fill = ' ');

constexpr size_t MaxCallLength = 6;
// One limit for board names wherever one is made: the remote POST and the
// operator's mailbox window.
constexpr size_t MaxBoardNameLength = 10;

// 1 to MaxCallLength characters, each 0-9, A-Z or a-z.
bool IsValidCall(std::string_view s);
// 1 to MaxBoardNameLength characters, each 0-9, A-Z or a-z.
bool IsValidBoardName(std::string_view s);
// The letters and digits of s, in order, upper-cased.
std::string NormalizeName(std::string_view s);
// A call that may name a user file: 1 to 9 characters from A-Z, 0-9 and
// "-" (callers upper-case it first). A station's call comes from a connect text that a
// crafted frame can fill with "/" or "..", so nothing else becomes a path.
bool IsUserFileCall(std::string_view call);

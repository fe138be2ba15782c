#pragma once
// Text helpers of the terminal panes: the UTF-8 test and repair that turns
// radio bytes into display text, line breaking, code-point counting.
// Bytes from the radio stay std::string; these work on bytes, no locale.
#include <string>
#include <string_view>
#include <vector>

// Lead byte and continuation bytes only: overlong forms and encoded
// surrogates pass (they are caught by ToJsonSafeUtf8 where it matters).
bool IsValidUtf8(std::string_view text);

// Valid UTF-8 unchanged; otherwise the bytes read as code page 850, or as
// code page 437 when the 850 reading holds "?" or U+FFFD.
std::string EnsureUtf8(std::string_view text);

// Breaks at CR LF, a lone CR and a lone LF (LF CR is two breaks). A break
// at the very end gives no empty last line; "\r\n" alone is one empty line.
std::vector<std::string> SplitLines(std::string_view text);

// True when the text ends with CR or LF.
bool EndsWithLineBreak(std::string_view text);

// Number of code points (bytes that are not continuation bytes).
size_t CodePointCount(std::string_view text);

// Byte length of the first count code points of text (all when shorter).
size_t CodePointPrefixBytes(std::string_view text, size_t count);

// 1-based byte position of the first sub in text; 0 when sub is empty,
// longer than text or absent.
int FindSubText(std::string_view text, std::string_view sub);

// Strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF):
// every byte sequence that is not is replaced by U+FFFD, so a JSON writer
// and reader accept the result.
std::string ToJsonSafeUtf8(std::string_view text);

#pragma once
// Text helpers of the terminal panes: the UTF-8 test and repair that turns
// radio bytes into display text, line breaking, code-point counting.
// Bytes from the radio stay std::string; these work on bytes, no locale.
#include "common/Utf8.h"

#include <string>
#include <string_view>
#include <vector>

// Valid UTF-8 sequences unchanged; every byte that is not part of one is
// read as code page 850, or as code page 437 when the 850 reading of the
// text holds "?" or U+FFFD.
std::string EnsureUtf8(std::string_view text);

// Bytes at the end of text that begin a UTF-8 sequence the text stops in
// the middle of (a lead byte and fewer continuation bytes than it
// announces); 0 when the text ends complete or with bytes that no later
// byte can make valid.
size_t IncompleteUtf8Tail(std::string_view text);

// Received pieces as display text: carry holds the unfinished sequence
// the last piece ended with, which is put before this piece; the one this
// piece ends with is held back in carry for the next. A frame cut in the
// middle of a character so shows the character, not two wrong ones.
std::string Utf8FromPiece(std::string& carry, std::string_view piece);

// True when next begins with the continuation bytes the held sequence
// carry waits for (all of them, or as many as next has).
bool ContinuesUtf8(std::string_view carry, std::string_view next);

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

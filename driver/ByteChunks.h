#pragma once
// Splitting outgoing bytes into frame-sized pieces. Text that is valid UTF-8
// is cut only at character boundaries, so no piece carries half a character.
#include "common/Utf8.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Pieces of at most maxLen bytes (maxLen >= 4), in order, none empty.
std::vector<std::string> SplitChunks(const std::string& data, size_t maxLen, bool keepUtf8Characters);

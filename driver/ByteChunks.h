#pragma once
// Splitting outgoing bytes into frame-sized pieces. Text that is valid UTF-8
// is cut only at character boundaries, so no piece carries half a character.
#include "common/Utf8.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Where the piece that starts at pos ends (at most maxLen bytes, more than
// pos unless pos is the end): the cut SplitChunks makes, utf8 saying
// whether the whole data is valid UTF-8 and kept so.
size_t ChunkEnd(std::string_view data, size_t pos, size_t maxLen, bool utf8);

// Pieces of at most maxLen bytes (maxLen >= 4), in order, none empty.
std::vector<std::string> SplitChunks(const std::string& data, size_t maxLen, bool keepUtf8Characters);

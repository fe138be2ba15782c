/*
 * Cuts data into sending pieces: ChunkEnd finds each cut, SplitChunks walks the cuts from the
 * start to the end of the data.
 */
#include "driver/ByteChunks.h"

size_t ChunkEnd(std::string_view data, size_t pos, size_t maxLen, bool utf8) {
  size_t end = pos + maxLen < data.size() ? pos + maxLen : data.size();
  if (utf8 && end < data.size()) {
    size_t e = end;
    while (e > pos && (static_cast<unsigned char>(data[e]) & 0xC0) == 0x80) --e;
    if (e > pos) end = e;
  }
  return end;
}

std::vector<std::string> SplitChunks(const std::string& data, size_t maxLen, bool keepUtf8Characters) {
  std::vector<std::string> out;
  const bool utf8 = keepUtf8Characters && IsValidUtf8(data);
  size_t pos = 0;
  while (pos < data.size()) {
    const size_t end = ChunkEnd(data, pos, maxLen, utf8);
    out.push_back(data.substr(pos, end - pos));
    pos = end;
  }
  return out;
}

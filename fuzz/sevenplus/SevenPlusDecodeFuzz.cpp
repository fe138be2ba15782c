// Arbitrary bytes as one or several 7PLUS part files: the decoder and the
// part extractor must end with a result or an ESevenPlusError, nothing else.
// Inputs are split into part files at each 0x00 0xFF pair; a seed corpus of
// real parts makes the fuzzer reach the code lines quickly.
#include "transfer/core/SevenPlus.h"

#include <cstdint>
#include <cstring>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(bytes), size);
  TSevenPlusDecodeInputArray inputs;
  std::size_t begin = 0;
  for (;;) {
    const std::size_t cut = text.find(std::string_view("\0\xFF", 2), begin);
    const std::size_t len = cut == std::string_view::npos ? cut : cut - begin;
    inputs.push_back({"part" + std::to_string(inputs.size() + 1), std::string(text.substr(begin, len))});
    if (cut == std::string_view::npos) break;
    begin = cut + 2;
  }
  try {
    const TSevenPlusDecodeResult r = SevenPlusDecode(inputs);
    if (r.Stats.TotalLines < 0 || r.Stats.CorruptLines < 0 || r.Stats.MissingLines < 0 ||
        r.Stats.MissingLines > r.Stats.TotalLines)
      __builtin_trap();
  } catch (const ESevenPlusError&) {
  }
  (void)ExtractSevenPlusParts(text);
  return 0;
}

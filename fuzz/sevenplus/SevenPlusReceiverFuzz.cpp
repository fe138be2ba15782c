// Arbitrary station text into the 7PLUS receiver, cut into pieces whose
// sizes the input chooses: it must never crash, never hold a line without
// end beyond its limit, never take more lines into a part than its cap, and
// never keep more unfinished transfers on a channel than its limit, never
// hold more bytes on a channel than its budget.
// Its seeds are in fuzz/sevenplus/receiver_corpus, in its own layout (byte 0
// the piece size, then whole transfers; written by fuzz/MakeSeeds.py): real
// parts let the fuzzer reach decoding quickly.
#include "transfer/core/SevenPlusReceiver.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size < 1) return 0;
  const std::string_view text(reinterpret_cast<const char*>(bytes) + 1, size - 1);
  const std::size_t piece = 1 + bytes[0];
  TSevenPlusReceiver rx(2);
  std::string rest;
  for (std::size_t at = 0; at < text.size(); at += piece) {
    rx.ProcessText(1 + static_cast<int32_t>(at / piece % 2), text.substr(at, piece), rest);
    for (int32_t c = 1; c <= 2; ++c) {
      const auto& ch = rx.Channel(c);
      if (ch.Pending.size() > SevenPlusPendingLimit + piece) __builtin_trap();
      if (ch.Active && ch.LinesTaken > ch.LineCap) __builtin_trap();
      if (ch.Transfers.size() > SevenPlusTransfersPerChannel) __builtin_trap();
      if (rx.HeldBytes(c) > rx.HeldBytesPerChannel()) __builtin_trap();
    }
  }
  rx.EndAll("Programmende");
  return 0;
}

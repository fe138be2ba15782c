#include "transfer/core/AutoBinPanelModel.h"

#include <cmath>
#include <vector>

namespace {

// Byte offsets where code points begin; a byte that does not start a
// well-formed UTF-8 sequence is one unit of its own.
std::vector<size_t> CodePointStarts(const std::string& s) {
  std::vector<size_t> starts;
  size_t i = 0;
  while (i < s.size()) {
    starts.push_back(i);
    const auto b = static_cast<unsigned char>(s[i]);
    size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
    if (i + len > s.size()) len = 1;
    for (size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) {
        len = 1;
        break;
      }
    i += len;
  }
  return starts;
}

}  // namespace

std::string ShortenFileName(const std::string& text, int32_t maxLen) {
  const auto cut = text.find_last_of("/\\");
  const std::string name = cut == std::string::npos ? text : text.substr(cut + 1);
  const std::vector<size_t> starts = CodePointStarts(name);
  if (maxLen < 0 || starts.size() <= static_cast<size_t>(maxLen)) return name;
  // Here the name has more than maxLen code points, so more than 2k.
  const size_t k = static_cast<size_t>(maxLen / 2);
  const size_t headEnd = starts[k];
  const size_t tailStart = k == 0 ? name.size() : starts[starts.size() - k];
  return name.substr(0, headEnd) + "\xE2\x80\xA6" + name.substr(tailStart);
}

TAutoBinPanelModel AutoBinPanelFor(const TAutobinSend& send, const TAutobinReceive& receive) {
  TAutoBinPanelModel m;
  // A send whose last block the link has taken only waits for its
  // confirmation: it no longer runs, and a reception may.
  m.SendShown = send.OwnsChannel();
  m.ReceiveShown = receive.State == abReceiving;
  if (m.SendShown) {
    m.FileLabel = "Sende: " + ShortenFileName(send.FileName, kAutoBinPanelNameLength);
    m.Percent = send.Percent;
  } else if (m.ReceiveShown) {
    m.FileLabel = "Empfange: " + ShortenFileName(receive.FileName, kAutoBinPanelNameLength);
    m.Percent = receive.FileSize < 1 ? 0
                                     : static_cast<int32_t>(std::nearbyint(static_cast<double>(receive.BytesReceived) /
                                                                           static_cast<double>(receive.FileSize) * 100.0));
  }
  return m;
}

#pragma once
// What the AutoBin progress panel shows for the channel on screen, worked
// out from the channel's send and reception; the panel widget only displays
// it. No Qt.
#include "transfer/core/AutoBinState.h"

#include <cstdint>
#include <string>

inline constexpr int32_t kAutoBinPanelNameLength = 15;

struct TAutoBinPanelModel {
  bool SendShown = false;
  bool ReceiveShown = false;
  std::string FileLabel;  // "Sende: name" or "Empfange: name"
  int32_t Percent = 0;
  bool Visible() const { return SendShown || ReceiveShown; }
  // The send menu item is enabled exactly when nothing is shown.
  bool SendMenuEnabled() const { return !Visible(); }
};

TAutoBinPanelModel AutoBinPanelFor(const TAutobinSend& send, const TAutobinReceive& receive);

// The name without its folder (after the last "/" or "\\"); longer than
// maxLen code points, its first and last maxLen/2 code points around "…".
// Bytes that are not UTF-8 count one each and are never split further.
std::string ShortenFileName(const std::string& text, int32_t maxLen);

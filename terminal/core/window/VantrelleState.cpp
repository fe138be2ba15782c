/*
 * Keeps the pane-sync bookkeeping, bounds the configured channel count and fills the channel
 * table. CreateChannelRecords is the only code here that reaches the private table, through its
 * friend access.
 */
#include "terminal/core/window/VantrelleState.h"

#include "terminal/core/config/uAppConfig.h"

#include <algorithm>

void TPaneSync::LineDeleted(int32_t index) {
  if (index < 0 || index >= Dirty) return;  // only the part the pane redraws anyway
  if (index == 0) {
    // The pane's first line went: it drops it and the rest moves up.
    ++Dropped;
    if (Dirty != INT32_MAX) --Dirty;
    return;
  }
  Dirty = index;
}

int32_t ClampChannelCount(int32_t count) { return std::clamp(count, kFewestChannels, kMostChannels); }

std::string ChannelCountNotice(int32_t configured) {
  const int32_t used = ClampChannelCount(configured);
  if (used == configured) return {};
  return "*** MaxChannels=" + std::to_string(configured) + " in settings.ini liegt au\xC3\x9F" "erhalb von " +
         std::to_string(kFewestChannels) + " bis " + std::to_string(kMostChannels) + " - es " +
         (used == 1 ? std::string("gilt 1 Kanal") : "gelten " + std::to_string(used) + " Kan\xC3\xA4le") +
         (used < kMostChannels ? "; der Verlauf der \xC3\xBC" "brigen Kan\xC3\xA4le bleibt erhalten" : "") + " ***";
}

void CreateChannelRecords(TVantrelleState& s) {
  s.Channels.Create(s.ChannelCount);
  // Channels past the end of the settings' list keep an empty remote call.
  for (int32_t i = 0; i < s.ChannelCount && static_cast<size_t>(i) < AppConfig.RemoteCalls.size(); ++i) {
    s.Channel(i).ChannelRemoteCalls = AppConfig.RemoteCalls[static_cast<size_t>(i)];
  }
  s.CurrentChannel = 0;
  s.ChannelPaneSync.Reset();
}

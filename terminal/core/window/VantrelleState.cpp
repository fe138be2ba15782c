#include "terminal/core/window/VantrelleState.h"

#include "terminal/core/config/uAppConfig.h"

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

int32_t ClampChannelCount(int32_t count) { return count < 1 || count > 10 ? 1 : count; }

void CreateChannelRecords(TVantrelleState& s) {
  s.Channels.Create(s.ChannelCount);
  for (int32_t i = 0; i < s.ChannelCount && static_cast<size_t>(i) < AppConfig.RemoteCalls.size(); ++i) {
    s.Channel(i).ChannelRemoteCalls = AppConfig.RemoteCalls[static_cast<size_t>(i)];
  }
  s.CurrentChannel = 0;
  s.ChannelPaneSync.Reset();
}

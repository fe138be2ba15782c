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

void SizeChannelArrays(TVantrelleState& s) {
  const auto n = static_cast<size_t>(s.ChannelCount);
  s.ChannelBuffers.assign(n, {});
  s.ChannelHighlighters.assign(n, {});
  s.ChannelPartialLines.assign(n, {});
  s.ChannelPartialLineIndex.assign(n, -1);
  s.ChannelUnread.assign(n, 0);
  s.ChannelRemoteCalls.assign(n, {});
  for (size_t i = 0; i < n && i < AppConfig.RemoteCalls.size(); ++i) {
    s.ChannelRemoteCalls[i] = AppConfig.RemoteCalls[i];
  }
  s.ConnectPending.assign(n, false);
  s.RttStartTicks.assign(n, 0);
  s.RttTokens.assign(n, {});
  s.RttSentTokens.assign(n, {});
  s.WriteModeActive.assign(n, false);
  s.WriteModeStreams.clear();
  s.WriteModeStreams.resize(n);
  s.WriteModeFileNames.assign(n, {});
  s.BridgePartner.assign(n, -1);
  s.BridgePending.assign(n, -1);
  s.BridgeCalls.assign(n, {});
  s.ChannelStatus.assign(n, {});
  s.AutoBinSendReplies.assign(n, {});
  s.AutoBinSendProgress.assign(n, {});
  s.CurrentChannel = 0;
  s.ChannelPaneSync.Reset();
}

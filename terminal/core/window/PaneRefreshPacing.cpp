#include "terminal/core/window/PaneRefreshPacing.h"

int64_t TPaneRefreshPacing::Changed(uint64_t now) {
  if (Pending) return -1;
  Pending = true;
  return Wait(now);
}

int64_t TPaneRefreshPacing::Wait(uint64_t now) const {
  if (!EverRefreshed) return 0;
  // A clock read before the last refresh counts as no time passed.
  const uint64_t since = now > Last ? now - Last : 0;
  return since >= kMinIntervalMs ? 0 : static_cast<int64_t>(kMinIntervalMs - since);
}

void TPaneRefreshPacing::Refreshed(uint64_t now) {
  Pending = false;
  EverRefreshed = true;
  Last = now;
}

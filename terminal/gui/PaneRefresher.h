#pragma once
// One pane's refresh on the Qt event loop: Changed() after its buffer
// changed, and the refresh runs when its pacing says: at the end of a turn
// of posted driver events when it is due by then, else on a single-shot
// timer. The buffer takes lines at once; only the drawing waits.
#include "common/Clock.h"
#include "terminal/core/window/PaneRefreshPacing.h"
#include "terminal/gui/TurnEndHooks.h"

#include <functional>
#include <memory>

class QTimer;

class TPaneRefresher {
public:
  // refresh brings the pane up to its buffer; it must not throw.
  TPaneRefresher(IClock& clock, std::function<void()> refresh);
  ~TPaneRefresher();
  TPaneRefresher(const TPaneRefresher&) = delete;
  TPaneRefresher& operator=(const TPaneRefresher&) = delete;

  void Changed();
  // Refreshes now (a waiting refresh is done with it).
  void RefreshNow();
  bool Waiting() const { return Pacing.Waiting(); }
  // Refreshes now if a refresh is waiting and its pacing allows it now.
  void RefreshIfDue();

private:
  // How late an expected turn end may come before the timer refreshes.
  static constexpr int64_t kTurnEndLateMs = 20;

  void RefreshGuarded();

  IClock& Clock;
  std::function<void()> Refresh;
  TPaneRefreshPacing Pacing;
  std::unique_ptr<QTimer> Timer;
  TTurnEndHook AtTurnEnd;
};

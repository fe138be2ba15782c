#pragma once
// The GUI poster of the running program: callables posted from any thread
// run on the GUI thread, in posting order.
//
// Each wake of the GUI thread costs a turn of its event loop, and a busy
// monitor brings a frame every ten milliseconds. So after two turns closer
// than kHoldMs the poster holds: what is posted meanwhile waits, without
// waking the GUI, until the hold ends kHoldMs later and runs it in one turn.
// A stream of frames wakes the GUI about every kHoldMs; a post after a quiet
// spell still runs at the next turn.
//
// A turn runs what was posted before it began; what is posted while it
// runs (a driver posting its next batch of events) waits for the next
// turn, so timers, input and painting come in between.
//
// A hold lasts a little longer than a pane's refresh interval, so that the
// panes a held turn changed are due by its end and refresh there (the turn
// end hooks), in the same wake: one wake per interval for a busy monitor.
#include "common/GuiPoster.h"
#include "terminal/core/window/PaneRefreshPacing.h"

#include <QObject>
#include <cstdint>
#include <memory>

class TQtGuiPoster final : public IGuiPoster {
public:
  // The clocks of the hold and of the refresh pacing are read apart, a
  // millisecond or so: the margin keeps the pacing's interval inside a hold.
  static constexpr int kHoldMs = static_cast<int>(TPaneRefreshPacing::kMinIntervalMs) + 2;

  // dispatcher lives on the GUI thread and must outlive every driver or
  // query that posts through this poster (the program uses the application
  // object). A QPointer would not help here: it is not safe to read from a
  // worker thread while the GUI thread destroys its object.
  explicit TQtGuiPoster(QObject* dispatcher);
  void Post(std::function<void()> fn) override;

  // Turns of the GUI thread that ran posted callables (benchmarks, tests).
  uint64_t Turns() const;

private:
  struct TShared;
  std::shared_ptr<TShared> Shared;  // also held by what waits in Qt's queue
};

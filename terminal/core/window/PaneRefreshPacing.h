#pragma once
// When a pane brings its view up to its buffer: only after a change, and at
// most once per kMinIntervalMs. A change after a quiet spell is shown at the
// next turn of the event loop; changes that follow a refresh closely wait
// for the rest of the interval, so a stream of frames costs one redraw per
// interval however many frames it brings, and none reaches the screen later
// than one interval after it arrived.
#include <cstdint>

class TPaneRefreshPacing {
public:
  static constexpr uint64_t kMinIntervalMs = 50;

  // Something changed at now (milliseconds of a monotonic clock). Returns
  // how long to wait before refreshing (0: at the next turn), or -1 when a
  // refresh is already waiting and will take this change along.
  int64_t Changed(uint64_t now);
  // The pane was refreshed at now, whoever asked for it.
  void Refreshed(uint64_t now);
  bool Waiting() const { return Pending; }
  // Whether a refresh is waiting and may run at now.
  bool Due(uint64_t now) const { return Pending && Wait(now) == 0; }

private:
  // How long a refresh asked for at now must wait.
  int64_t Wait(uint64_t now) const;

  bool Pending = false;
  bool EverRefreshed = false;
  uint64_t Last = 0;
};

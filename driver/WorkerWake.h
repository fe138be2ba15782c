#pragma once
// What a driver's worker sleeps on when idle: the line's descriptor and an
// eventfd the other threads signal (a block queued, a resync asked for, the
// driver closing), with a time-out at the next due protocol time. An idle
// link then costs one wake-up per protocol event instead of one per slice.
#include "common/UniqueFd.h"

#include <atomic>
#include <cstdint>

class TWorkerWake {
public:
  TWorkerWake();
  // Any thread. Signals once until the worker has woken (cheap when many
  // blocks are queued in a row).
  void Signal();
  // Worker: waits until lineFd is readable (or hung up), Signal was called,
  // or timeoutMs passed (-1: no time-out). lineFd -1 waits for the signal
  // alone. Returns true when the line is readable.
  bool Wait(int lineFd, int timeoutMs);
  bool Valid() const { return Fd.Valid(); }

private:
  TUniqueFd Fd;
  std::atomic<bool> Pending{false};
};

// Milliseconds from now until due, 0 when already due, clamped to an int.
int MsUntil(uint64_t now, uint64_t due);

#pragma once
// Spaces requests to one service: each caller gets the next free slot, at
// least IntervalMs after the previous one, and sleeps until it. Callers in
// several threads each get their own slot. Thread-safe.
#include "common/Clock.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class TRequestThrottle {
public:
  TRequestThrottle(std::shared_ptr<IClock> Clock, uint32_t IntervalMs);
  TRequestThrottle(const TRequestThrottle&) = delete;
  TRequestThrottle& operator=(const TRequestThrottle&) = delete;

  // Returns when the caller may send its request; the first one goes at once.
  void Wait();
  // The same, asking abort between short sleeps: false as soon as it is
  // true (the slot stays used).
  bool Wait(const std::function<bool()>& abort);

private:
  std::shared_ptr<IClock> Clock;
  const uint32_t IntervalMs;
  std::mutex M;
  bool Used = false;
  uint64_t LastSlotMs = 0;
};

#include "tools/core/RequestThrottle.h"

#include <algorithm>

TRequestThrottle::TRequestThrottle(std::shared_ptr<IClock> clock, uint32_t intervalMs)
    : Clock(std::move(clock)), IntervalMs(intervalMs) {}

void TRequestThrottle::Wait() {
  uint64_t now = 0, slot = 0;
  {
    // The slot is taken under the lock, the sleep happens outside it, so a
    // waiting caller does not hold up the ones behind it in the queue.
    std::lock_guard<std::mutex> lock(M);
    now = Clock->NowMs();
    slot = Used ? std::max(now, LastSlotMs + IntervalMs) : now;
    Used = true;
    LastSlotMs = slot;
  }
  if (slot > now) Clock->SleepMs(static_cast<uint32_t>(slot - now));
}

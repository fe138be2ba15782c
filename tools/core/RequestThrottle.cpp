#include "tools/core/RequestThrottle.h"

#include <algorithm>

TRequestThrottle::TRequestThrottle(std::shared_ptr<IClock> clock, uint32_t intervalMs)
    : Clock(std::move(clock)), IntervalMs(intervalMs) {}

void TRequestThrottle::Wait() { Wait(nullptr); }

bool TRequestThrottle::Wait(const std::function<bool()>& abort) {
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
  uint64_t left = slot > now ? slot - now : 0;
  if (!abort) {
    if (left > 0) Clock->SleepMs(static_cast<uint32_t>(left));
    return true;
  }
  constexpr uint64_t kSliceMs = 50;
  while (left > 0) {
    if (abort()) return false;
    const uint64_t step = std::min(left, kSliceMs);
    Clock->SleepMs(static_cast<uint32_t>(step));
    left -= step;
  }
  return !abort();
}

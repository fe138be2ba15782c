#pragma once
// A clock that moves only when told to. SleepMs advances it (so code that
// sleeps in a loop runs at full speed in tests); Advance moves it from the
// test. Thread-safe.
#include "common/Clock.h"

#include <atomic>
#include <mutex>

class TFakeClock final : public IClock {
public:
  explicit TFakeClock(uint64_t startMs = 1'000'000) : Now(startMs) {}
  uint64_t NowMs() const override { return Now.load(); }
  void SleepMs(uint32_t ms) override { Now.fetch_add(ms); }
  TLocalTime LocalNow() const override {
    std::lock_guard<std::mutex> lock(M);
    return Local;
  }
  void Advance(uint64_t ms) { Now.fetch_add(ms); }
  void SetLocal(const TLocalTime& t) {
    std::lock_guard<std::mutex> lock(M);
    Local = t;
  }

private:
  std::atomic<uint64_t> Now;
  mutable std::mutex M;
  TLocalTime Local{2024, 5, 17, 13, 45, 30, 0, 5};
};

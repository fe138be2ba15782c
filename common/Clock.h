#pragma once
// Time as every layer sees it: a monotonic millisecond counter, a sleep and
// the local wall time. Injected, so time-outs, polls and beacons can be
// tested with a fake clock instead of real waiting.
#include <cstdint>
#include <memory>

struct TLocalTime {
  int Year = 0, Month = 0, Day = 0;      // Month 1..12, Day 1..31
  int Hour = 0, Minute = 0, Second = 0;  // 24-hour clock
  int Millisecond = 0;
  int DayOfWeek = 0;                     // 0 = Sunday
};

class IClock {
public:
  virtual ~IClock() = default;
  // Milliseconds of a monotonic counter; never goes back.
  virtual uint64_t NowMs() const = 0;
  virtual void SleepMs(uint32_t ms) = 0;
  virtual TLocalTime LocalNow() const = 0;
};

class TSystemClock final : public IClock {
public:
  uint64_t NowMs() const override;
  void SleepMs(uint32_t ms) override;
  TLocalTime LocalNow() const override;
};

// The process-wide real clock, for callers that are not given one.
std::shared_ptr<IClock> SystemClock();

// Monotonic milliseconds of the real clock.
uint64_t GetTickCount64Ms();

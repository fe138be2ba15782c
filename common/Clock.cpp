/*
 * The real IClock. NowMs reads steady_clock, so it does not jump when the wall time is set.
 * LocalNow reads system_clock and splits it into calendar fields with localtime_r. SystemClock
 * hands every caller the same instance.
 */
#include "common/Clock.h"

#include <chrono>
#include <ctime>
#include <thread>

uint64_t GetTickCount64Ms() {
  using namespace std::chrono;
  return static_cast<uint64_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

uint64_t TSystemClock::NowMs() const { return GetTickCount64Ms(); }

void TSystemClock::SleepMs(uint32_t ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

TLocalTime TSystemClock::LocalNow() const {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t t = system_clock::to_time_t(now);
  std::tm tm{};
  // localtime_r fills a tm the caller owns instead of a shared buffer. tm_year counts from 1900
  // and tm_mon from 0, hence the additions below.
  localtime_r(&t, &tm);
  TLocalTime r;
  r.Year = tm.tm_year + 1900;
  r.Month = tm.tm_mon + 1;
  r.Day = tm.tm_mday;
  r.Hour = tm.tm_hour;
  r.Minute = tm.tm_min;
  r.Second = tm.tm_sec;
  // The milliseconds come from the same instant as t, so the second and its fraction agree.
  r.Millisecond = static_cast<int>(
      duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  r.DayOfWeek = tm.tm_wday;
  return r;
}

std::shared_ptr<IClock> SystemClock() {
  // A function-local static is built once, on the first call, and its initialisation is
  // thread-safe.
  static const std::shared_ptr<IClock> clock = std::make_shared<TSystemClock>();
  return clock;
}

/*
 * Tests TRequestThrottle's spacing with two clocks. With TFakeClock, each wait shows up as an
 * advance of NowMs, since the tests read the interval off the clock. TRecordingClock stays frozen
 * and only records each requested sleep, so concurrent callers can be told apart by how long each
 * was told to wait. The abort test checks that a Wait given a predicate asks it between short
 * sleeps and returns false once it answers true.
 */
#include "tools/core/RequestThrottle.h"

#include "tests/fakes/FakeClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace {

// Time stands still; every sleep is recorded.
class TRecordingClock final : public IClock {
public:
  // Because time never moves, each caller's sleep shows only the slot it was given.
  uint64_t NowMs() const override { return 5000; }
  void SleepMs(uint32_t ms) override {
    std::lock_guard<std::mutex> lock(M);
    Sleeps.push_back(ms);
  }
  TLocalTime LocalNow() const override { return {}; }
  std::vector<uint32_t> Taken() {
    std::lock_guard<std::mutex> lock(M);
    return Sleeps;
  }

private:
  std::mutex M;
  std::vector<uint32_t> Sleeps;
};

TEST(RequestThrottle, SpacesRequestsByTheInterval) {
  auto clock = std::make_shared<TFakeClock>();
  TRequestThrottle throttle(clock, 1000);
  const uint64_t t0 = clock->NowMs();
  throttle.Wait();
  // The 300 ms advance shortens the third wait, yet it still ends exactly one interval after the
  // second.
  EXPECT_EQ(clock->NowMs(), t0);  // the first goes at once
  throttle.Wait();
  EXPECT_EQ(clock->NowMs(), t0 + 1000);
  clock->Advance(300);
  throttle.Wait();
  EXPECT_EQ(clock->NowMs(), t0 + 2000);
  clock->Advance(5000);
  const uint64_t later = clock->NowMs();
  throttle.Wait();  // long after the last one: no wait
  EXPECT_EQ(clock->NowMs(), later);
}

TEST(RequestThrottle, ConcurrentCallersEachGetTheirOwnSlot) {
  auto clock = std::make_shared<TRecordingClock>();
  TRequestThrottle throttle(clock, 1000);
  std::vector<std::thread> callers;
  for (int i = 0; i < 8; ++i) callers.emplace_back([&] { throttle.Wait(); });
  for (auto& t : callers) t.join();
  auto sleeps = clock->Taken();
  std::sort(sleeps.begin(), sleeps.end());
  // Eight callers: one goes at once and seven sleep 1 to 7 intervals. The sort removes the
  // arbitrary thread order.
  EXPECT_EQ(sleeps, (std::vector<uint32_t>{1000, 2000, 3000, 4000, 5000, 6000, 7000}));
}

TEST(RequestThrottle, AWaitEndsEarlyOnceAborted) {
  auto clock = std::make_shared<TFakeClock>();
  TRequestThrottle throttle(clock, 1000);
  EXPECT_TRUE(throttle.Wait([] { return false; }));  // the first goes at once
  const uint64_t t0 = clock->NowMs();
  int asked = 0;
  // The predicate answers true on its fourth call, so Wait returns false early.
  EXPECT_FALSE(throttle.Wait([&] { return ++asked > 3; }));
  // Asked between short sleeps, it was not held for the whole second.
  EXPECT_LT(clock->NowMs() - t0, 1000u);
  EXPECT_GT(asked, 3);
  clock->Advance(5000);
  EXPECT_TRUE(throttle.Wait([] { return false; }));
}

}  // namespace

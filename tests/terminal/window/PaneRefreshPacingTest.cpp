// When a pane redraws: only after a change, at most once per interval, and
// never later than one interval after the change.
#include "terminal/core/window/PaneRefreshPacing.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

constexpr uint64_t kT0 = 1'000'000;

struct TStep {
  char What;       // 'c' a change, 'r' a refresh
  uint64_t At;     // ms after kT0
  int64_t Delay;   // for 'c': the answer of Changed
};

TEST(PaneRefreshPacing, AnswersEachChangeWithTheWaitLeft) {
  const struct {
    const char* Name;
    std::vector<TStep> Steps;
  } cases[] = {
      {"the first change is drawn at the next turn", {{'c', 0, 0}}},
      {"a change long after a refresh likewise", {{'r', 0, 0}, {'c', 500, 0}}},
      {"a change soon after a refresh waits for the rest", {{'r', 0, 0}, {'c', 10, 40}}},
      {"exactly one interval later is due", {{'r', 0, 0}, {'c', 50, 0}}},
      {"changes while one waits ride along", {{'r', 0, 0}, {'c', 5, 45}, {'c', 20, -1}, {'c', 49, -1}}},
      {"a refresh from elsewhere restarts the interval", {{'c', 0, 0}, {'r', 30, 0}, {'c', 40, 40}}},
      {"a clock read before the refresh counts as no time", {{'r', 100, 0}, {'c', 90, 50}}},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.Name);
    TPaneRefreshPacing p;
    for (const TStep& s : tc.Steps) {
      if (s.What == 'r') {
        p.Refreshed(kT0 + s.At);
        EXPECT_FALSE(p.Waiting());
      } else {
        EXPECT_EQ(p.Changed(kT0 + s.At), s.Delay) << "at " << s.At;
        EXPECT_TRUE(p.Waiting());
      }
    }
  }
}

TEST(PaneRefreshPacing, IsDueWhenARefreshWaitsAndTheIntervalIsOver) {
  TPaneRefreshPacing p;
  EXPECT_FALSE(p.Due(kT0)) << "nothing waits";
  p.Changed(kT0);
  EXPECT_TRUE(p.Due(kT0)) << "the first change";
  p.Refreshed(kT0);
  EXPECT_FALSE(p.Due(kT0 + 500)) << "refreshed, nothing waits";
  p.Changed(kT0 + 10);
  EXPECT_FALSE(p.Due(kT0 + 10));
  EXPECT_FALSE(p.Due(kT0 + 49));
  EXPECT_TRUE(p.Due(kT0 + 50));
  EXPECT_FALSE(p.Due(kT0 - 5)) << "a clock read before the refresh";
}

// A monitor stream at 95 frames/s on a simulated clock, the refresh running
// when the pacing said: the pane is drawn about 20 times a second, never
// twice within the interval, and every frame is on screen within it.
TEST(PaneRefreshPacing, StreamIsDrawnInBatchesAndNoFrameWaitsLongerThanTheInterval) {
  TPaneRefreshPacing p;
  const int frames = 12'000;
  uint64_t due = 0;  // 0: no refresh waiting
  uint64_t lastRefresh = 0;
  int refreshes = 0;
  std::vector<uint64_t> waiting;  // arrival times not yet drawn
  uint64_t worstWait = 0, closest = UINT64_MAX;
  auto refresh = [&](uint64_t at) {
    if (refreshes > 0) closest = std::min(closest, at - lastRefresh);
    for (uint64_t t : waiting) worstWait = std::max(worstWait, at - t);
    waiting.clear();
    p.Refreshed(at);
    lastRefresh = at;
    ++refreshes;
    due = 0;
  };
  for (int i = 0; i < frames; ++i) {
    const uint64_t at = kT0 + static_cast<uint64_t>(i) * 1000 / 95;
    if (due != 0 && due <= at) refresh(due);
    waiting.push_back(at);
    const int64_t d = p.Changed(at);
    if (d >= 0) {
      ASSERT_EQ(due, 0u);
      due = at + static_cast<uint64_t>(d);
    } else {
      ASSERT_NE(due, 0u) << "a change was answered with no refresh waiting";
    }
  }
  refresh(due);
  const double seconds = static_cast<double>(frames) / 95.0;
  EXPECT_LE(static_cast<double>(refreshes) / seconds, 20.5);
  EXPECT_GE(static_cast<double>(refreshes) / seconds, 15.0);
  EXPECT_GE(closest, TPaneRefreshPacing::kMinIntervalMs);
  EXPECT_LE(worstWait, TPaneRefreshPacing::kMinIntervalMs);
}

}  // namespace

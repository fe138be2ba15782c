// What the periodic save costs the window with a history of 64 MiB (ten
// channels of 300 lines as long as a loaded line may be, a twelfth of each
// line's characters control characters the file writes as six-byte
// escapes): the copy taken on the window's thread at a tick, with every
// line of every channel shifted by one (the worst a tick can find), and
// with nothing changed; the write goes on meanwhile elsewhere. The
// figures go to the test's output.
#include "WindowFixture.h"
#include "common/AtomicFile.h"
#include "terminal/core/connect/MHeardList.h"
#include "terminal/core/window/HistoryStart.h"
#include "terminal/core/window/OwnFileSaves.h"
#include "terminal/core/window/PeriodicSave.h"
#include "tests/fakes/FakeClock.h"
#include "tests/fakes/PosterPump.h"
#include "tests/fakes/TempDir.h"
#include "tests/fakes/ThreadCpuTime.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// The most a tick may hold the window.
constexpr double kMaxHoldMs = 50.0;
constexpr size_t kHistoryBytes = size_t{64} << 20;

using TSteady = std::chrono::steady_clock;
double MsSince(TSteady::time_point t) {
  return std::chrono::duration<double, std::milli>(TSteady::now() - t).count();
}

// Channel c's line i: its number first, so every line differs from its
// neighbours, then letters and a control character by turns, to about
// lineBytes in the file.
std::string LineJson(int c, int i, size_t lineBytes) {
  std::string text = "\"" + std::to_string(c) + "/" + std::to_string(i) + " ";
  while (text.size() + 16 + 48 < lineBytes) text += "abcdefghij\\u0001";
  return "{\"text\": " + text + "\", \"bg\": \"C0C0C0\", \"fg\": \"000000\"}";
}

std::string HistoryOf(size_t bytes) {
  const int channels = 10, lines = static_cast<int>(TChannelOutput::kChannelLineLimit);
  const size_t lineBytes = bytes / static_cast<size_t>(channels * lines);
  std::string out = "[";
  out.reserve(bytes + 4096);
  for (int c = 0; c < channels; ++c) {
    out += c ? ",[" : "[";
    for (int i = 0; i < lines; ++i) out += (i ? "," : "") + LineJson(c, i, lineBytes);
    out += "]";
  }
  return out + "]\n";
}

struct THold {
  double CpuMs = 0, WallMs = 0;
};
template <class F>
THold Measure(F&& fn) {
  const auto t0 = TSteady::now();
  const double c0 = ThreadCpuMs();
  fn();
  return {ThreadCpuMs() - c0, MsSince(t0)};
}

class PeriodicSaveCostTest : public TWindowLogicTest {
protected:
  void SetUp() override {
    setenv("HOME", Home.Path().c_str(), 1);
    InitAppConfig();
    TWindowLogicTest::SetUp();
    AppConfig = DefaultAppConfig();
    Build(10);
  }
  TTempDir Home;
};

TEST_F(PeriodicSaveCostTest, A64MiBHistoryHoldsTheWindowAtMost50MsATick) {
  const std::string file = HistoryFilePath();
  const std::string json = HistoryOf(kHistoryBytes);
  ASSERT_TRUE(WriteFileAtomic(file, json, 0644));
  std::string why;
  ASSERT_EQ(History->LoadChannelContents(file, &why), TChannelHistory::TLoadResult::Loaded) << why;
  size_t held = 0;
  for (int c = 0; c < 10; ++c) {
    ASSERT_EQ(Buffer(c).size(), TChannelOutput::kChannelLineLimit);
    for (const auto& l : Buffer(c)) held += l.size();
  }

  TFakeClock clock;
  TMHeardList mheard(clock);
  auto pump = std::make_shared<TPosterPump>();
  std::vector<std::string> told;
  std::unique_ptr<TPeriodicSave> saver;
  // At start the copy of what the file holds is taken once.
  const THold start = Measure([&] {
    saver = std::make_unique<TPeriodicSave>(OwnFileSaves(*History, mheard, {}), pump,
                                            [&](const std::string& t, bool) { told.push_back(t); });
  });

  THold longest;
  double longestWriteMs = 0;
  auto tick = [&](const char* what) {
    const THold h = Measure([&] { saver->Tick(); });
    const auto t0 = TSteady::now();
    while (saver->Writing() && MsSince(t0) < 240000) {
      pump->WaitForPost(200);
      pump->Pump();
    }
    ASSERT_FALSE(saver->Writing()) << what;
    const double writeMs = MsSince(t0);
    std::printf("%-34s window held %6.1f ms (CPU %6.1f ms), written in %7.1f ms\n", what, h.WallMs, h.CpuMs,
                writeMs);
    longest.CpuMs = std::max(longest.CpuMs, h.CpuMs);
    longest.WallMs = std::max(longest.WallMs, h.WallMs);
    longestWriteMs = std::max(longestWriteMs, writeMs);
  };
  for (int round = 0; round < 4; ++round) {
    // Every channel's lines move up by one.
    for (int c = 0; c < 10; ++c) Output->AddChannelText(c, "Runde " + std::to_string(round) + "\r", 1);
    tick("every line shifted");
  }
  tick("nothing changed");
  EXPECT_TRUE(told.empty());

  std::printf("history file read: %.1f MiB, held in the channels: %.1f MiB, written: %.1f MiB\n",
              static_cast<double>(json.size()) / (1 << 20), static_cast<double>(held) / (1 << 20),
              static_cast<double>(std::filesystem::file_size(file)) / (1 << 20));
  std::printf("start copy: %.1f ms (CPU %.1f ms); longest tick: %.1f ms (CPU %.1f ms); longest write: %.1f ms\n",
              start.WallMs, start.CpuMs, longest.WallMs, longest.CpuMs, longestWriteMs);
  // Processor time: what the window's thread itself spent, which other
  // work on a loaded machine does not add to. The sanitizers multiply
  // every memory access; there the figure is only reported.
  if (!kSanitized) {
    EXPECT_LT(longest.CpuMs, kMaxHoldMs);
  }

  // What was written is the history as it stands.
  Build(10);
  ASSERT_EQ(History->LoadChannelContents(file, &why), TChannelHistory::TLoadResult::Loaded) << why;
  for (int c = 0; c < 10; ++c) EXPECT_EQ(Buffer(c).back(), "Runde 3") << c;
}

}  // namespace

#include "transfer/core/SevenPlusStoreWorker.h"

#include "tests/fakes/PosterPump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// Pumps the poster (the test stands in for the GUI thread) until n results
// have come back; each wait ends as soon as something is posted.
void PumpUntil(TPosterPump& pump, const std::vector<int>& done, std::size_t n) {
  for (int rounds = 0; done.size() < n && rounds < 1000; ++rounds) {
    if (pump.Pump() == 0) pump.WaitForPost(1000);
  }
}

}  // namespace

// Jobs run away from the caller's thread, one after the other; their
// results come back through the poster in the order the jobs were given.
TEST(SevenPlusStoreWorker, JobsRunApartAndReportInOrder) {
  auto pump = std::make_shared<TPosterPump>();
  std::vector<int> done;
  std::atomic<int> onCaller{0};
  const std::thread::id caller = std::this_thread::get_id();
  {
    TSevenPlusStoreWorker worker(pump);
    for (int i = 0; i < 20; ++i)
      worker.Submit(
          [&, i]() -> TSevenPlusStoreWorker::TDone {
            if (std::this_thread::get_id() == caller) ++onCaller;
            return [&done, i] { done.push_back(i); };
          },
          100);
    PumpUntil(*pump, done, 20);
  }
  ASSERT_EQ(done.size(), 20u);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(done[static_cast<std::size_t>(i)], i);
  EXPECT_EQ(onCaller.load(), 0);
}

// Nothing handed over is lost: Finish and the destructor run every job
// still waiting (they hold received files); later jobs run on the spot, as
// do jobs beyond the cap, and without a poster every job does.
TEST(SevenPlusStoreWorker, FinishRunsWhatWaitsAndLaterJobsRunAtOnce) {
  auto pump = std::make_shared<TPosterPump>();
  std::atomic<int> ran{0};
  auto job = [&ran]() -> TSevenPlusStoreWorker::TDone {
    ++ran;
    return nullptr;
  };
  {
    TSevenPlusStoreWorker worker(pump);
    for (int i = 0; i < 50; ++i) worker.Submit(job, 10);
    worker.Finish();
    EXPECT_EQ(ran.load(), 50);
    worker.Submit(job, 10);
    EXPECT_EQ(ran.load(), 51);
  }
  {
    TSevenPlusStoreWorker worker(pump);
    for (int i = 0; i < 30; ++i) worker.Submit(job, 10);
  }  // destroyed without Finish
  EXPECT_EQ(ran.load(), 81);

  const std::thread::id caller = std::this_thread::get_id();
  std::vector<std::thread::id> where;
  auto record = [&where]() -> TSevenPlusStoreWorker::TDone {
    where.push_back(std::this_thread::get_id());
    return nullptr;
  };
  {
    TSevenPlusStoreWorker worker(pump);
    worker.Submit(record, SevenPlusStoreQueueBytes + 1);  // beyond the cap
    ASSERT_EQ(where.size(), 1u);
    EXPECT_EQ(where[0], caller);
  }
  std::vector<int> done;
  TSevenPlusStoreWorker plain(nullptr);
  plain.Submit([&done]() -> TSevenPlusStoreWorker::TDone { return [&done] { done.push_back(1); }; }, 10);
  EXPECT_EQ(done, std::vector<int>{1});
  // Results still waiting when a worker goes are dropped, never run late.
  pump->Pump();
}

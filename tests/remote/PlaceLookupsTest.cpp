// The //QTH query queue: one query at a time on one worker, four waiting,
// and a stop that ends the running one and drops the rest.
#include "remote/core/PlaceLookups.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Queries that run only when the test lets them, and record what they saw.
struct TGate {
  std::mutex M;
  std::condition_variable Cv;
  int Released = 0;      // queries allowed to finish
  int Started = 0;
  int Concurrent = 0, MostConcurrent = 0;
  std::vector<std::string> Done;

  TPlaceLookups::TQuery Query(const std::string& name) {
    return [this, name](const std::function<bool()>& stop) {
      std::unique_lock<std::mutex> lock(M);
      const int mine = Started++;
      MostConcurrent = std::max(MostConcurrent, ++Concurrent);
      Cv.notify_all();
      // A real query polls its stop test while it waits on the network.
      while (mine >= Released && !stop()) Cv.wait_for(lock, std::chrono::milliseconds(5));
      --Concurrent;
      return stop() ? std::string() : name;
    };
  }
  TPlaceLookups::TDone Record() {
    return [this](const std::string& place) {
      std::lock_guard<std::mutex> lock(M);
      Done.push_back(place);
      Cv.notify_all();
    };
  }
  void Release(int n) {
    std::lock_guard<std::mutex> lock(M);
    Released += n;
    Cv.notify_all();
  }
  // Waits (bounded, as a failure guard only) until pred holds.
  bool Until(const std::function<bool()>& pred) {
    std::unique_lock<std::mutex> lock(M);
    return Cv.wait_for(lock, std::chrono::seconds(20), pred);
  }
};

TEST(PlaceLookups, OneRunsNineWaitAndTheNextIsRefused) {
  TGate gate;
  TPlaceLookups lookups;
  constexpr int kAll = static_cast<int>(TPlaceLookups::kMaxWaiting) + 1;
  std::vector<std::string> names;
  for (int i = 0; i < kAll; ++i) {
    names.push_back("q" + std::to_string(i));
    EXPECT_TRUE(lookups.Submit(gate.Query(names.back()), gate.Record())) << i;
  }
  ASSERT_TRUE(gate.Until([&] { return gate.Started == 1; }));
  EXPECT_EQ(lookups.Pending(), static_cast<size_t>(kAll));
  EXPECT_FALSE(lookups.Submit(gate.Query("refused"), gate.Record()));
  gate.Release(kAll);
  ASSERT_TRUE(gate.Until([&] { return gate.Done.size() == static_cast<size_t>(kAll); }));
  EXPECT_EQ(gate.Done, names);
  EXPECT_EQ(gate.MostConcurrent, 1);
  // Room again once they ended.
  EXPECT_TRUE(gate.Until([&] { return lookups.Pending() == 0; }));
  EXPECT_TRUE(lookups.Submit(gate.Query("again"), gate.Record()));
  gate.Release(1);
  ASSERT_TRUE(gate.Until([&] { return gate.Done.size() == static_cast<size_t>(kAll) + 1; }));
  EXPECT_EQ(gate.Done.back(), "again");
}

TEST(PlaceLookups, EachOwnerHasOneQueryRunningOrWaiting) {
  TGate gate;
  TPlaceLookups lookups;
  EXPECT_TRUE(lookups.Submit(gate.Query("a1"), gate.Record(), 0));
  ASSERT_TRUE(gate.Until([&] { return gate.Started == 1; }));
  EXPECT_FALSE(lookups.Submit(gate.Query("a2"), gate.Record(), 0));  // its first still runs
  EXPECT_TRUE(lookups.Submit(gate.Query("b1"), gate.Record(), 1));
  EXPECT_FALSE(lookups.Submit(gate.Query("b2"), gate.Record(), 1));  // its first still waits
  EXPECT_TRUE(lookups.Submit(gate.Query("c1"), gate.Record(), 2));
  gate.Release(3);
  ASSERT_TRUE(gate.Until([&] { return gate.Done.size() == 3; }));
  EXPECT_EQ(gate.Done, (std::vector<std::string>{"a1", "b1", "c1"}));
  // Once its query ended, the owner may ask again.
  EXPECT_TRUE(gate.Until([&] { return lookups.Pending() == 0; }));
  EXPECT_TRUE(lookups.Submit(gate.Query("a3"), gate.Record(), 0));
  gate.Release(1);
  ASSERT_TRUE(gate.Until([&] { return gate.Done.size() == 4; }));
}

TEST(PlaceLookups, StopEndsTheRunningQueryAndDropsTheWaitingOnes) {
  TGate gate;
  TPlaceLookups lookups;
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(lookups.Submit(gate.Query("q" + std::to_string(i)), gate.Record()));
  ASSERT_TRUE(gate.Until([&] { return gate.Started == 1; }));
  lookups.Stop();  // returns once the running query saw its stop test
  EXPECT_EQ(gate.Started, 1);  // the waiting ones never ran
  EXPECT_TRUE(gate.Done.empty());  // nor was anything answered
  EXPECT_FALSE(lookups.Submit(gate.Query("late"), gate.Record()));
  lookups.Stop();
}

TEST(PlaceLookups, AStopRequestDoesNotWaitForTheRunningQuery) {
  TGate gate;
  TPlaceLookups lookups;
  std::atomic<bool> requested{false}, stillRunningThen{false};
  ASSERT_TRUE(lookups.Submit(
      [&](const std::function<bool()>& stop) {
        {
          std::lock_guard<std::mutex> lock(gate.M);
          ++gate.Started;
          gate.Cv.notify_all();
        }
        while (!stop()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Runs on after its stop test turned true until the test lets it go:
        // a request that waited for it would wait for this guard's end.
        gate.Until([&] { return gate.Released > 0; });
        stillRunningThen = requested.load();
        return std::string("too late");
      },
      gate.Record()));
  ASSERT_TRUE(gate.Until([&] { return gate.Started == 1; }));
  lookups.RequestStop();
  requested = true;
  gate.Release(1);
  lookups.Stop();
  EXPECT_TRUE(stillRunningThen) << "the request waited for the query";
  EXPECT_TRUE(gate.Done.empty()) << "a stopped query is not answered";
  EXPECT_FALSE(lookups.Submit(gate.Query("late"), gate.Record()));
}

}  // namespace

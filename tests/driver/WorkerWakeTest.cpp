// How an idle worker sleeps: the wake signal, the line descriptor and the
// time-out, a driver that does not wake while nothing is due, and the one
// post per batch that tells the GUI thread events are waiting.
#include "driver/WorkerWake.h"
#include "driver/uHostmodeSerial.h"
#include "tests/driver/TestDrivers.h"
#include "tests/fakes/FakeTnc.h"
#include "tests/fakes/ProcessThreads.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <set>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

double ElapsedMs(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

TEST(WorkerWake, SignalLineAndTimeOutEachEndTheWait) {
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  TWorkerWake wake;
  ASSERT_TRUE(wake.Valid());

  // A signal from another thread ends a wait without time-out.
  std::thread signaller([&] {
    std::this_thread::sleep_for(30ms);
    wake.Signal();
  });
  EXPECT_FALSE(wake.Wait(sv[0], -1));
  signaller.join();

  // Many signals before the wait are one wake-up, not a line that stays ready.
  for (int i = 0; i < 100; ++i) wake.Signal();
  EXPECT_FALSE(wake.Wait(sv[0], -1));
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(wake.Wait(sv[0], 50));
  EXPECT_GE(ElapsedMs(t0), 45.0);

  // Input on the line.
  ASSERT_EQ(::write(sv[1], "x", 1), 1);
  EXPECT_TRUE(wake.Wait(sv[0], -1));
  char c;
  ASSERT_EQ(::read(sv[0], &c, 1), 1);

  // Without a line only the signal or the time-out end it.
  t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(wake.Wait(-1, 20));
  EXPECT_GE(ElapsedMs(t0), 15.0);
  ::close(sv[0]);
  ::close(sv[1]);
}

TEST(WorkerWake, MsUntilClampsAtZeroAndIntRange) {
  EXPECT_EQ(MsUntil(1000, 900), 0);
  EXPECT_EQ(MsUntil(1000, 1000), 0);
  EXPECT_EQ(MsUntil(1000, 1500), 500);
  EXPECT_EQ(MsUntil(0, ~uint64_t{0}), INT32_MAX);
}

TEST(IdleWorker, SleepsUntilTheNextPollAndWakesAtOnceForAQueuedBlock) {
  TFakeTnc tnc;
  ASSERT_TRUE(tnc.Start());
  TTNC3HostmodeSerial drv(tnc.Path(), 9600);
  const std::set<int> before = process_threads::Ids();
  ASSERT_TRUE(drv.Open());
  std::set<int> added;
  for (int tid : process_threads::Ids())
    if (!before.count(tid)) added.insert(tid);
  ASSERT_EQ(added.size(), 1u);  // the worker
  const int worker = *added.begin();

  // The open's queries go before a queued block: once its answer is in,
  // the worker has nothing left to do (on a loaded machine they may take
  // longer than any fixed wait).
  drv.SendCommand(0, "I");
  drv.FlushTx();
  // No polling: nothing is due, so the worker stays asleep (a worker on a
  // fixed short period wakes some fifty times a second).
  std::this_thread::sleep_for(200ms);
  const long long s0 = process_threads::VoluntarySwitches(worker);
  std::this_thread::sleep_for(1000ms);
  EXPECT_LE(process_threads::VoluntarySwitches(worker) - s0, 5);

  // A block queued while it sleeps goes out (well before its 2 s bound).
  const auto t0 = std::chrono::steady_clock::now();
  drv.SendCommand(1, "L");
  EXPECT_TRUE(tnc.WaitUntil([](const TFakeTncEngine& e) { return !e.Commands(1).empty(); }, 10000));
  EXPECT_LT(ElapsedMs(t0), 1500.0);

  // Polling every 500 ms: a "G" and its answer per poll, not more.
  const int polls0 = tnc.With([](TFakeTncEngine& e) { return e.PollCount(255); });
  drv.EnablePolling(500);
  std::this_thread::sleep_for(200ms);
  const long long p0 = process_threads::VoluntarySwitches(worker);
  std::this_thread::sleep_for(2000ms);
  EXPECT_LE(process_threads::VoluntarySwitches(worker) - p0, 20);
  EXPECT_GE(tnc.With([](TFakeTncEngine& e) { return e.PollCount(255); }) - polls0, 3);
  drv.Close();
}

TEST(DriverEventPost, OnePostPerBatchAndNoneForTheOwnersOwnEvents) {
  auto pump = std::make_shared<TPosterPump>();
  auto line = std::make_shared<TFakeTncTransport>();
  TFakeLinkDriver drv(line, TDriverEnv{std::make_shared<TFakeClock>(), pump});
  std::vector<std::string> got;
  int posts = 0;
  drv.OnData = [&](TTNC3HostmodeBase*, int, const std::string& s) { got.push_back(s); };
  drv.OnEventsWaiting = [&](TTNC3HostmodeBase* d) {
    ++posts;
    d->ProcessEvents();
  };

  std::thread worker([&] {
    for (int i = 0; i < 5; ++i) drv.QueueData(1, "d" + std::to_string(i));
  });
  worker.join();
  EXPECT_EQ(pump->Pending(), 1u);
  pump->Pump();
  EXPECT_EQ(posts, 1);
  EXPECT_EQ(got, (std::vector<std::string>{"d0", "d1", "d2", "d3", "d4"}));

  // The next batch is posted again.
  std::thread again([&] { drv.QueueData(1, "d5"); });
  again.join();
  pump->Pump();
  EXPECT_EQ(posts, 2);
  EXPECT_EQ(got.back(), "d5");

  // Events the owner queues itself wait for its own next turn.
  drv.QueueData(1, "own");
  EXPECT_EQ(pump->Pending(), 0u);
  drv.ProcessEvents();
  EXPECT_EQ(got.back(), "own");
}

}  // namespace

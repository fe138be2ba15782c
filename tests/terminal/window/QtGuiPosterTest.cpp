// The program's GUI poster: whatever a worker posts runs on the GUI thread,
// once each and in posting order, through the holds a stream causes; a
// callable that turns the event loop (a dialog) does not stop the ones
// behind it; the turn end hooks run after a turn's callables, and when a
// hold ends with nothing posted.
#include "terminal/gui/QtGuiPoster.h"
#include "terminal/gui/TurnEndHooks.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

namespace {

QCoreApplication& App() {
  static int argc = 1;
  static char name[] = "gui_poster_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app =
      QCoreApplication::instance() ? QCoreApplication::instance() : new QCoreApplication(argc, argv);
  return *app;
}

// Turns the event loop until done() or 30 s; true when done.
template <typename F>
bool TurnUntil(F done) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > 30000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
  }
  return true;
}

TEST(QtGuiPoster, EveryPostRunsOnceInOrderOnTheGuiThreadThroughBurstsAndQuietSpells) {
  App();
  auto poster = std::make_shared<TQtGuiPoster>(&App());
  const auto gui = std::this_thread::get_id();
  constexpr int kPosts = 3000;
  std::vector<int> ran;
  std::atomic<int> offThread{0};
  std::thread worker([&] {
    for (int i = 0; i < kPosts; ++i) {
      poster->Post([&, i] {
        if (std::this_thread::get_id() != gui) ++offThread;
        ran.push_back(i);
      });
      // Bursts, a steady stream and quiet spells, as a radio channel brings them.
      if (i % 500 == 499) std::this_thread::sleep_for(std::chrono::milliseconds(60));
      else if (i % 3 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  const bool all = TurnUntil([&] { return static_cast<int>(ran.size()) >= kPosts; });
  worker.join();
  TurnUntil([] { return true; });
  ASSERT_TRUE(all) << ran.size() << " of " << kPosts << " ran";
  ASSERT_EQ(static_cast<int>(ran.size()), kPosts);
  for (int i = 0; i < kPosts; ++i) ASSERT_EQ(ran[static_cast<size_t>(i)], i);
  EXPECT_EQ(offThread.load(), 0);
  EXPECT_LT(poster->Turns(), static_cast<uint64_t>(kPosts)) << "a stream is handed over in fewer turns";
}

TEST(QtGuiPoster, TurnEndHooksRunAfterATurnsCallablesAndWhenAHoldEnds) {
  App();
  auto poster = std::make_shared<TQtGuiPoster>(&App());
  constexpr int kPosts = 200;
  int ran = 0;
  std::vector<int> seenAtEnds;  // callables run when a hook ran
  TTurnEndHook hook([&] { seenAtEnds.push_back(ran); });
  std::thread worker([&] {
    for (int i = 0; i < kPosts; ++i) {
      poster->Post([&] { ++ran; });
      if (i % 4 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  ASSERT_TRUE(TurnUntil([&] { return ran >= kPosts && !seenAtEnds.empty() && seenAtEnds.back() == kPosts; }))
      << "no hook ran after the last callable";
  worker.join();
  for (size_t i = 1; i < seenAtEnds.size(); ++i) ASSERT_LE(seenAtEnds[i - 1], seenAtEnds[i]);
  EXPECT_GE(seenAtEnds.front(), 1) << "a hook runs after a turn's callables, not before";
  // A hold still running when the posts stopped ends in a turn of its own,
  // with nothing to run: what waits for it is served all the same.
  if (TTurnEndHook::MsToExpectedTurnEnd() >= 0) {
    const size_t before = seenAtEnds.size();
    ASSERT_TRUE(TurnUntil([] { return TTurnEndHook::MsToExpectedTurnEnd() < 0; }));
    EXPECT_GT(seenAtEnds.size(), before);
  }
}

TEST(TurnEndHook, RunsTheLiveHooksOldestFirst) {
  std::vector<std::string> ran;
  std::unique_ptr<TTurnEndHook> second, third;
  TTurnEndHook first([&] {
    ran.push_back("first");
    second.reset();  // ended during the run: it does not run
    if (!third) third = std::make_unique<TTurnEndHook>([&] { ran.push_back("third"); });
  });
  second = std::make_unique<TTurnEndHook>([&] { ran.push_back("second"); });
  TTurnEndHook::RunAll();
  EXPECT_EQ(ran, (std::vector<std::string>{"first"})) << "one made during the run waits for the next";
  ran.clear();
  TTurnEndHook::RunAll();
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "third"}));
}

TEST(QtGuiPoster, ACallableThatTurnsTheEventLoopLetsTheOnesBehindItRun) {
  App();
  auto poster = std::make_shared<TQtGuiPoster>(&App());
  std::vector<std::string> ran;
  bool behindRan = false;
  poster->Post([&] {
    ran.push_back("dialog opens");
    // As a modal dialog does: its own loop until something behind it ran.
    QEventLoop loop;
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(10000);  // only if the one behind never comes
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
      if (behindRan) loop.quit();
    });
    check.start(1);
    loop.exec();
    ran.push_back("dialog closes");
  });
  poster->Post([&] {
    behindRan = true;
    ran.push_back("behind");
  });
  poster->Post([&] { ran.push_back("last"); });
  ASSERT_TRUE(TurnUntil([&] { return ran.size() >= 4; }));
  EXPECT_EQ(ran, (std::vector<std::string>{"dialog opens", "behind", "last", "dialog closes"}));
}

}  // namespace

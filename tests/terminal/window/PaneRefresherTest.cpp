// A pane's refresh on the event loop: a change is refreshed at the end of a
// turn of posted events once its pacing allows, a change due before a
// poster's hold ends waits for that turn instead of a timer of its own, and
// with no turn to come its timer refreshes it. The pacing's clock is fake;
// the turn ends are called by hand, as the poster calls them.
#include "terminal/gui/PaneRefresher.h"
#include "terminal/gui/TurnEndHooks.h"
#include "tests/fakes/FakeClock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <gtest/gtest.h>

namespace {

QCoreApplication& App() {
  static int argc = 1;
  static char name[] = "gui_poster_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = QCoreApplication::instance() ? QCoreApplication::instance() : new QCoreApplication(argc, argv);
  return *app;
}

class PaneRefresherTest : public testing::Test {
protected:
  void SetUp() override {
    App();
    TTurnEndHook::TurnEndCame();
  }
  void TearDown() override { TTurnEndHook::TurnEndCame(); }

  TFakeClock Clock;
  int Refreshes = 0;
  TPaneRefresher Refresher{Clock, [this] { ++Refreshes; }};
};

TEST_F(PaneRefresherTest, AChangeIsRefreshedAtTheTurnEndOnceItsIntervalIsOver) {
  Refresher.Changed();  // the first: due at once
  TTurnEndHook::RunAll();
  EXPECT_EQ(Refreshes, 1);
  EXPECT_FALSE(Refresher.Waiting());

  Clock.Advance(10);
  Refresher.Changed();
  TTurnEndHook::RunAll();
  EXPECT_EQ(Refreshes, 1) << "not twice within the interval";
  EXPECT_TRUE(Refresher.Waiting());
  Clock.Advance(TPaneRefreshPacing::kMinIntervalMs - 10);
  TTurnEndHook::RunAll();
  EXPECT_EQ(Refreshes, 2);
  EXPECT_FALSE(Refresher.Waiting());
  TTurnEndHook::RunAll();
  EXPECT_EQ(Refreshes, 2) << "nothing changed since";
}

TEST_F(PaneRefresherTest, AChangeDueBeforeAHoldEndsWaitsForThatTurn) {
  Refresher.Changed();
  TTurnEndHook::RunAll();
  ASSERT_EQ(Refreshes, 1);
  TTurnEndHook::ExpectTurnEndIn(10'000);  // a long hold: its timer must not come first
  Clock.Advance(20);
  Refresher.Changed();  // due in 30 ms, before the hold ends
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 200) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
  EXPECT_EQ(Refreshes, 1) << "refreshed on a timer of its own";
  Clock.Advance(40);
  TTurnEndHook::TurnEndCame();
  TTurnEndHook::RunAll();
  EXPECT_EQ(Refreshes, 2);
  EXPECT_FALSE(Refresher.Waiting());
}

TEST_F(PaneRefresherTest, WithNoTurnToComeItsTimerRefreshes) {
  Refresher.Changed();
  TTurnEndHook::RunAll();
  ASSERT_EQ(Refreshes, 1);
  Clock.Advance(20);
  Refresher.Changed();  // no hold: the timer waits the 30 ms left, in real time
  QElapsedTimer t;
  t.start();
  while (Refreshes < 2 && t.elapsed() < 30'000)
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
  EXPECT_EQ(Refreshes, 2);
  EXPECT_FALSE(Refresher.Waiting());
}

}  // namespace

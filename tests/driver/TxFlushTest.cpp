// The waits for the transmit queue and the patience they give the frame in
// flight.
#include "driver/TxFlush.h"

#include <gtest/gtest.h>

namespace {

constexpr uint64_t kPatience = TTxFlush::kAnswerPatienceMs;

TEST(TxFlush, TheFrameInFlightGetsItsPatienceFromTheLaterOfItsSendingAndTheWait) {
  const struct {
    const char* What;
    uint64_t SentAt, WaitFrom, End;
  } cases[] = {
      {"sent long before the wait", 1000, 5000, 5000 + kPatience},
      {"sent just before the wait", 4900, 5000, 5000 + kPatience},
      {"sent during the wait", 5200, 5000, 5200 + kPatience},
  };
  for (const auto& c : cases) {
    TTxFlush f;
    f.FrameSent(c.SentAt);
    f.Begin(TTxFlush::fkClose, c.WaitFrom);
    EXPECT_EQ(f.PatienceEnd(), c.End) << c.What;
    EXPECT_FALSE(f.Overdue(c.End - 1)) << c.What;
    EXPECT_FALSE(f.GaveUp()) << c.What;
    EXPECT_TRUE(f.Overdue(c.End)) << c.What;
    EXPECT_TRUE(f.GaveUp()) << c.What;
  }
}

TEST(TxFlush, NothingIsOverdueWithoutAWaitOrAnAnswerOwed) {
  TTxFlush f;
  f.FrameSent(0);
  EXPECT_FALSE(f.Overdue(1'000'000));  // nobody waits
  f.FrameDone();
  f.Begin(TTxFlush::fkFlush, 10);
  EXPECT_FALSE(f.AnswerOwed());
  EXPECT_FALSE(f.Overdue(1'000'000));  // nothing in flight
  EXPECT_TRUE(f.Running());
  EXPECT_FALSE(f.Closing());
  f.End();
  EXPECT_FALSE(f.Running());
}

TEST(TxFlush, AFrameOneWaitGaveUpOnIsNotWaitedForAgainByTheNext) {
  TTxFlush f;
  f.FrameSent(1000);
  f.Begin(TTxFlush::fkFlush, 1000);
  ASSERT_TRUE(f.Overdue(1000 + kPatience));
  f.End();
  // The close begins later: the same frame is overdue at once, and the
  // give-up of the earlier wait is not carried into it.
  f.Begin(TTxFlush::fkClose, 3000);
  EXPECT_FALSE(f.GaveUp());
  EXPECT_EQ(f.PatienceEnd(), 1000 + kPatience);
  EXPECT_TRUE(f.Overdue(3000));
  // A new frame gets its patience again.
  f.FrameSent(3100);
  EXPECT_EQ(f.PatienceEnd(), 3100 + kPatience);
}

}  // namespace

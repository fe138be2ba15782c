// The channel's outgoing queue: while a send owns a channel, every other
// text for it waits in order and follows the file; other channels and the
// TNC's own channel never wait.
#include "terminal/core/session/ChannelSendQueue.h"

#include "tests/terminal/window/RecordingView.h"

#include <gtest/gtest.h>
#include <set>

namespace {

class ChannelSendQueueTest : public testing::Test {
protected:
  void SetUp() override {
    Driver = std::make_unique<TFakeTerminalDriver>(&Sent);
    Queue.RunningSend = [this](int32_t c) { return Owned.count(c) ? "7plus-Versand von a.txt" : ""; };
  }
  TFakeTerminalDriver& Fake() { return static_cast<TFakeTerminalDriver&>(*Driver); }

  std::vector<TSentBlock> Sent;
  std::unique_ptr<ITerminalDriver> Driver;
  TChannelSendQueue Queue{Driver};
  std::set<int32_t> Owned;
};

TEST_F(ChannelSendQueueTest, TextWaitsBehindTheSendInOrderAndOtherChannelsDoNot) {
  Owned = {2};
  Queue.SendTextChunked(2, "typed line\r");
  Queue.SendInfo(2, "Es hat geklingelt !!\a\r\n");
  Queue.SendData(2, "relayed");
  Queue.SendCommandAfterText(2, "D");
  Queue.SendTextChunked(1, "other channel\r");
  Queue.SendInfo(0, "beacon");
  EXPECT_EQ(Sent, (std::vector<TSentBlock>{{'T', 1, "other channel\r"}, {'I', 0, "beacon"}}));
  EXPECT_EQ(Queue.Owner(2), "7plus-Versand von a.txt");

  Sent.clear();
  Queue.Release();  // the file still runs
  EXPECT_TRUE(Sent.empty());
  EXPECT_TRUE(Queue.Holding(2));

  Owned.clear();
  Queue.Release();
  EXPECT_EQ(Sent, (std::vector<TSentBlock>{{'T', 2, "typed line\r"},
                                           {'I', 2, "Es hat geklingelt !!\a\r\n"},
                                           {'I', 2, "relayed"},
                                           {'C', 2, "D"}}));
  EXPECT_FALSE(Queue.HoldingAny());
  Sent.clear();
  Queue.SendTextChunked(2, "after\r");  // nothing owns the channel: at once
  EXPECT_EQ(Sent, (std::vector<TSentBlock>{{'T', 2, "after\r"}}));
}

TEST_F(ChannelSendQueueTest, TextAfterHeldTextWaitsEvenWhenTheSendHasJustEnded) {
  Owned = {1};
  Queue.SendTextChunked(1, "first\r");
  Owned.clear();  // the file went through; the tick has not released yet
  Queue.SendTextChunked(1, "second\r");
  EXPECT_TRUE(Sent.empty());
  Queue.Release();
  EXPECT_EQ(Sent, (std::vector<TSentBlock>{{'T', 1, "first\r"}, {'T', 1, "second\r"}}));
}

TEST_F(ChannelSendQueueTest, HeldTextWaitsForHostmodeAndGoesWithTheStation) {
  Owned = {1, 3};
  Queue.SendTextChunked(1, "for the station that leaves\r");
  Queue.SendTextChunked(3, "for the one that stays\r");
  Owned.clear();
  Fake().Host = false;  // a resync: the driver would drop what it is handed
  Queue.Release();
  EXPECT_TRUE(Sent.empty());
  EXPECT_TRUE(Queue.Drop(1));
  EXPECT_FALSE(Queue.Drop(1));
  Fake().Host = true;
  Queue.Release();
  EXPECT_EQ(Sent, (std::vector<TSentBlock>{{'T', 3, "for the one that stays\r"}}));
}

TEST_F(ChannelSendQueueTest, WithoutAnOwnerLookupNothingWaits) {
  TChannelSendQueue plain{Driver};
  plain.SendTextChunked(1, "x\r");
  EXPECT_EQ(Sent, (std::vector<TSentBlock>{{'T', 1, "x\r"}}));
  EXPECT_TRUE(plain.Owner(1).empty());
}

}  // namespace

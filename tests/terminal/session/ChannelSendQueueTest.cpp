// The channel's outgoing queue: while a send owns a channel, every other
// text for it waits in order and follows the file; other channels and the
// TNC's own channel never wait.
#include "terminal/core/session/ChannelSendQueue.h"

#include "tests/terminal/window/RecordingView.h"

#include "common/Utf8.h"
#include "driver/ByteChunks.h"

#include <gtest/gtest.h>
#include <map>
#include <set>

namespace {

// A driver with the real one's share per channel: it takes a text only
// when all its blocks fit, and the test drains what it took.
class TPacedDriver : public TFakeTerminalDriver {
public:
  using TFakeTerminalDriver::TFakeTerminalDriver;
  size_t Room = 10;  // information blocks per channel
  int RefuseNext = 0;
  std::map<int32_t, size_t> Queued;

  size_t TxRoom(int32_t channel) const override {
    const auto it = Queued.find(channel);
    const size_t q = it == Queued.end() ? 0 : it->second;
    return q >= Room ? 0 : Room - q;
  }
  bool SendInfo(int32_t channel, const std::string& data) override {
    return Take(channel, SplitChunks(data, kMaxFrameData, true).size()) && TFakeTerminalDriver::SendInfo(channel, data);
  }
  bool SendTextChunked(int32_t channel, const std::string& text) override {
    return Take(channel, SplitChunks(text, kTextChunk, true).size()) &&
           TFakeTerminalDriver::SendTextChunked(channel, text);
  }
  void Drain() { Queued.clear(); }
  // The driver's link number per channel (see ChannelLink).
  std::map<int32_t, uint64_t> Links;
  uint64_t ChannelLink(int32_t channel) const override {
    const auto it = Links.find(channel);
    return it == Links.end() ? 0 : it->second;
  }

private:
  bool Take(int32_t channel, size_t blocks) {
    if (RefuseNext > 0) {
      --RefuseNext;
      return false;
    }
    if (Queued[channel] + blocks > Room) return false;
    Queued[channel] += blocks;
    return true;
  }
};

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
  EXPECT_EQ(Queue.TakeForEndedLink(1).StationBytes, std::string("for the station that leaves\r").size());
  EXPECT_EQ(Queue.TakeForEndedLink(1).StationBytes, 0u);
  Fake().Host = true;
  Queue.Release();
  EXPECT_EQ(Sent, (std::vector<TSentBlock>{{'T', 3, "for the one that stays\r"}}));
}

TEST_F(ChannelSendQueueTest, WhatWaitedForAStationThatLeftComesBackToBeNamed) {
  Owned = {1, 2};
  Queue.SendTyped(1, "getippt\r");
  Queue.SendInfo(1, "Msg 3 von DL9TST\r");
  Queue.SendCommandAfterText(1, "D");
  Queue.SendTextChunked(1, "noch mehr\r");
  Queue.SendTyped(2, "bleibt\r");
  const auto u = Queue.TakeForEndedLink(1);
  EXPECT_EQ(u.Channel, 1);
  EXPECT_EQ(u.Typed, (std::vector<std::string>{"getippt\r"}));
  EXPECT_EQ(u.StationBytes, std::string("Msg 3 von DL9TST\rnoch mehr\r").size());
  EXPECT_FALSE(Queue.Holding(1));
  EXPECT_TRUE(Queue.Holding(2));
  const auto none = Queue.TakeForEndedLink(1);
  EXPECT_TRUE(none.Typed.empty());
  EXPECT_EQ(none.StationBytes, 0u);
}

TEST_F(ChannelSendQueueTest, WithoutAnOwnerLookupNothingWaits) {
  TChannelSendQueue plain{Driver};
  plain.SendTextChunked(1, "x\r");
  EXPECT_EQ(Sent, (std::vector<TSentBlock>{{'T', 1, "x\r"}}));
  EXPECT_TRUE(plain.Owner(1).empty());
}

class PacedSendQueueTest : public testing::Test {
protected:
  void SetUp() override {
    auto d = std::make_unique<TPacedDriver>(&Sent);
    Paced = d.get();
    Driver = std::move(d);
    Queue.RunningSend = [this](int32_t c) { return Owned.count(c) ? "AutoBin-Versand von big.bin" : ""; };
    Queue.OnRefused = [this](int32_t c, size_t bytes) { Refused.push_back({c, bytes}); };
  }
  // Everything the driver took for the channel, in order.
  std::string OnAir(int32_t channel) const {
    std::string all;
    for (const auto& b : Sent)
      if (b.Channel == channel && b.Kind != 'C') all += b.Data;
    return all;
  }
  // Poll ticks with the driver draining between them, until nothing waits.
  int ReleaseAll(int limit = 100000) {
    int ticks = 0;
    while (Queue.HoldingAny() && ticks < limit) {
      Paced->Drain();
      Queue.Release();
      ++ticks;
    }
    return ticks;
  }

  std::vector<TSentBlock> Sent;
  std::unique_ptr<ITerminalDriver> Driver;
  TPacedDriver* Paced = nullptr;
  TChannelSendQueue Queue{Driver};
  std::set<int32_t> Owned;
  std::vector<std::pair<int32_t, size_t>> Refused;
};

TEST_F(PacedSendQueueTest, HeldTextGoesOutAtTheDriversPaceAndNothingItRefusedIsLost) {
  // A text too big for the driver's share, UTF-8 throughout, behind a send;
  // then more text, a refusal in the middle, and the farewell's disconnect.
  std::string big;
  for (int i = 0; i < 2000; ++i) big += "Zeile " + std::to_string(i) + " \xC3\xA4\xC3\xB6\xC3\xBC\xE2\x82\xAC\r\n";
  Owned = {2};
  Queue.SendTextChunked(2, big);
  Queue.SendInfo(2, "Es hat geklingelt !!\a\r\n");
  Queue.SendTyped(2, "getippt\r");
  Queue.SendCommandAfterText(2, "D");
  EXPECT_TRUE(Sent.empty());
  Owned.clear();
  Queue.Release();
  // One share of the driver's queue, no more: the rest waits here.
  EXPECT_EQ(Paced->Queued[2], Paced->Room);
  EXPECT_TRUE(Queue.Holding(2));
  Paced->Drain();
  Paced->RefuseNext = 1;  // taken by something else meanwhile
  Queue.Release();
  EXPECT_TRUE(Queue.Holding(2));
  const int ticks = ReleaseAll();
  EXPECT_GT(ticks, 5);
  EXPECT_FALSE(Queue.HoldingAny());
  EXPECT_EQ(OnAir(2), big + "Es hat geklingelt !!\a\r\n" + "getippt\r");
  EXPECT_EQ(Sent.back(), (TSentBlock{'C', 2, "D"}));
  for (const auto& b : Sent) {
    if (b.Kind != 'T') continue;
    EXPECT_LE(b.Data.size(), kTextChunk);
    EXPECT_TRUE(IsValidUtf8(b.Data));  // no character cut in two
  }
  // Text with nothing in front of it that fits goes whole, at once.
  Sent.clear();
  Paced->Drain();
  Queue.SendTextChunked(2, "kurz\r");
  EXPECT_EQ(Sent, (std::vector<TSentBlock>{{'T', 2, "kurz\r"}}));
  EXPECT_FALSE(Queue.HoldingAny());
}

TEST_F(PacedSendQueueTest, AStationsHeldOutputIsCappedAndRefusedWithANotice) {
  const std::string read(600 * 1024, 'm');  // a mailbox read
  Owned = {1};
  size_t taken = 0;
  while (taken * read.size() <= TChannelSendQueue::kHeldBytesLimit) {
    // Asked beforehand, the queue says what it will do with the text.
    const bool takes = Queue.Takes(1, read.size());
    const size_t refusedBefore = Refused.size();
    Queue.SendTextChunked(1, read);
    EXPECT_EQ(takes, Refused.size() == refusedBefore) << taken;
    ++taken;
  }
  EXPECT_EQ(Refused.size(), 1u);
  // Once refused, nothing more of the station's is taken, not even a prompt;
  // other channels and the TNC's own are not concerned.
  EXPECT_FALSE(Queue.Takes(1, 0));
  EXPECT_TRUE(Queue.Takes(3, TChannelSendQueue::kHeldBytesLimit));
  EXPECT_FALSE(Queue.Takes(3, TChannelSendQueue::kHeldBytesLimit + 1));
  EXPECT_TRUE(Queue.Takes(0, TChannelSendQueue::kHeldBytesLimit + 1));
  for (int i = 0; i < 150; ++i) Queue.SendTextChunked(1, read);
  Queue.SendTextChunked(1, "BBS> ");      // small, but refused too: no prompt without its read
  Queue.SendTyped(1, "vom Operator\r");  // never refused
  const size_t notice = std::string(TChannelSendQueue::kRefusedNotice).size();
  EXPECT_LE(Queue.HeldBytes(1), TChannelSendQueue::kHeldBytesLimit + notice + 20);
  EXPECT_EQ(Queue.HeldBytes(1), (taken - 1) * read.size() + notice + 13);
  // The operator is told once, not 151 times.
  EXPECT_EQ(Refused, (std::vector<std::pair<int32_t, size_t>>{{1, read.size()}}));
  Queue.SendTextChunked(3, "anderer Kanal\r");  // another channel is not refused
  EXPECT_EQ(Sent, (std::vector<TSentBlock>{{'T', 3, "anderer Kanal\r"}}));

  Owned.clear();
  Paced->Room = 1000;
  ReleaseAll();
  std::string want;
  for (size_t i = 0; i + 1 < taken; ++i) want += read;
  want += TChannelSendQueue::kRefusedNotice;
  want += "vom Operator\r";
  EXPECT_EQ(OnAir(1), want);  // what was taken went out whole, the station learnt the rest did not
  EXPECT_TRUE(Queue.Takes(1, read.size()));

  // With room again the station may ask again, and is told again past the cap.
  Owned = {1};
  for (size_t i = 0; i <= taken; ++i) Queue.SendTextChunked(1, read);
  EXPECT_EQ(Refused.size(), 2u);
}

TEST_F(PacedSendQueueTest, AtCloseTheOperatorsLinesGoOrAreReported) {
  Paced->Room = 4;
  const std::string station(4000, 's');
  Queue.SendTextChunked(1, station);  // four blocks go, twelve wait
  Queue.SendTyped(1, "tschuess\r");
  Queue.SendCommandAfterText(1, "D");  // behind station text that is cut: stays
  Owned = {2};  // a send still owns channel 2
  Queue.SendTyped(2, "hinter der Datei\r");
  Queue.SendTextChunked(2, "Antwort\r");
  Paced->Drain();
  Paced->Room = 5;  // room for four more blocks of the station and the typed line
  const auto unsent = Queue.ReleaseAtClose();
  EXPECT_FALSE(Queue.HoldingAny());
  EXPECT_EQ(OnAir(1), station.substr(0, 2000) + "tschuess\r");
  ASSERT_EQ(unsent.size(), 2u);
  EXPECT_EQ(unsent[0].Channel, 1);
  EXPECT_EQ(unsent[0].StationBytes, 2000u);
  EXPECT_TRUE(unsent[0].Typed.empty());
  EXPECT_EQ(unsent[1].Channel, 2);
  EXPECT_EQ(unsent[1].StationBytes, 8u);
  EXPECT_EQ(unsent[1].Typed, std::vector<std::string>{"hinter der Datei\r"});
  for (const auto& b : Sent) EXPECT_NE(b.Kind, 'C');

  // A farewell that fits goes with its disconnect.
  Owned.clear();
  Sent.clear();
  Paced->Drain();
  Paced->Room = 0;
  Queue.SendTextChunked(3, "73\r");
  Queue.SendCommandAfterText(3, "D");
  Paced->Room = 5;
  EXPECT_TRUE(Queue.ReleaseAtClose().empty());
  EXPECT_EQ(Sent, (std::vector<TSentBlock>{{'T', 3, "73\r"}, {'C', 3, "D"}}));
}

TEST_F(PacedSendQueueTest, ALineTheOperatorTypedGoesToTheDriverWholeOnceThereIsRoomForAllOfIt) {
  Paced->Queued[1] = Paced->Room - 1;  // one block of room left
  const std::string line = std::string(400, 'x') + "\r";
  Queue.SendTyped(1, line);
  EXPECT_TRUE(Sent.empty());
  Queue.Release();
  EXPECT_TRUE(Sent.empty());
  Paced->Queued[1] = Paced->Room - 2;
  Queue.Release();
  EXPECT_EQ(Sent, (std::vector<TSentBlock>{{'T', 1, line}}));
  EXPECT_FALSE(Queue.HoldingAny());
}

TEST_F(PacedSendQueueTest, WhatWaitedForALinkThatIsOverIsNamedAndNeverHandedToTheNextOne) {
  std::vector<TChannelSendQueue::TUnsent> ended;
  Queue.OnLinkEnded = [&](const TChannelSendQueue::TUnsent& u) { ended.push_back(u); };
  Paced->Links[1] = 3;
  Owned = {1};
  Queue.SendInfo(1, "fuer DL1ABC");
  Queue.SendTyped(1, "getippt\r");
  Queue.SendCommandAfterText(1, "D");
  // The station left and another one came before the send let go of the
  // channel; the window has not run the end yet.
  Paced->Links[1] = 5;
  Queue.SendTextChunked(1, "Hallo DL9XYZ\r");
  Owned.clear();
  ReleaseAll();
  EXPECT_EQ(OnAir(1), "Hallo DL9XYZ\r");
  for (const auto& b : Sent) EXPECT_NE(b.Kind, 'C') << b.Data;
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0].Channel, 1);
  EXPECT_EQ(ended[0].Typed, (std::vector<std::string>{"getippt\r"}));
  EXPECT_EQ(ended[0].StationBytes, std::string("fuer DL1ABC").size());
}

}  // namespace

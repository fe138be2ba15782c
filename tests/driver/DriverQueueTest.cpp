// Send operations, queue limits, event delivery and the way log lines and
// results reach the GUI thread, on a driver over an in-memory FakeTnc line.
#include "tests/driver/TestDrivers.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <stdexcept>

namespace {

struct TDriverFixture : ::testing::Test {
  std::shared_ptr<TFakeClock> ClockP = std::make_shared<TFakeClock>();
  std::shared_ptr<TPosterPump> Pump = std::make_shared<TPosterPump>();
  std::shared_ptr<TFakeTncTransport> Line = std::make_shared<TFakeTncTransport>();
  std::unique_ptr<TFakeLinkDriver> Drv = std::make_unique<TFakeLinkDriver>(Line, TDriverEnv{ClockP, Pump});
  std::vector<std::string> Logs;

  void SetUp() override {
    Drv->OnDebug = [this](TTNC3HostmodeBase*, const std::string& m) { Logs.push_back(m); };
  }
  void OpenParked() {
    Drv->ParkWorker.store(true);
    ASSERT_TRUE(Drv->Open());
  }
  std::vector<TFakeTncFrame> FramesAfterOpen() {
    return Line->With([](TFakeTncEngine& e) {
      std::vector<TFakeTncFrame> r;
      for (const auto& f : e.Frames())
        // Not the probe frames, the boundary check and the link-state
        // queries of the open.
        if ((f.Channel != 1 || f.Data != std::string(2, '\x01')) && f.Data != "JHOST1" &&
            !(f.Kind == 1 && f.Data == "C"))
          r.push_back(f);
      return r;
    });
  }
  bool WaitFrames(size_t n) {
    return WaitFor([&] { return FramesAfterOpen().size() >= n; });
  }
  // Fills the whole queue to n blocks with commands, which no channel's
  // share of the queue limits.
  // Stops when the link is lost too: a lost link takes nothing, and the
  // loop would never end.
  void FillQueue(size_t n) {
    while (Drv->TxQueueCount() < n && Drv->InHostmode()) Drv->SendCommand(0, "b");
  }
};

}  // namespace

TEST_F(TDriverFixture, SendOperationsQueueTheRightBlocks) {
  OpenParked();
  Drv->SendInfo(1, "");
  Drv->SendCommand(0, "");
  Drv->SendCommand(0, "L");
  Drv->SendCommand(0, "M\r");
  const uint64_t t0 = ClockP->NowMs();
  Drv->SendTextChunked(2, std::string(600, 't'));
  EXPECT_EQ(ClockP->NowMs(), t0);  // queued whole at once: the caller never pauses
  EXPECT_EQ(Drv->FramesNotSent(2), 3);
  Drv->SendBinary(3, std::vector<uint8_t>(300, 0xAB));
  Drv->SendInfo(4, std::string(600, 'i'));  // longer than a frame: split, not cut
  Drv->ParkWorker.store(false);
  ASSERT_TRUE(WaitFrames(11));
  const auto f = FramesAfterOpen();
  ASSERT_GE(f.size(), 11u);
  struct TWant {
    int Kind;
    size_t Len;
  };
  // Each channel's blocks in order. The empty command sends nothing;
  // commands go out as given, no CR added.
  const std::map<int, std::vector<TWant>> want = {{0, {{1, 1}, {1, 2}}},
                                                  {2, {{0, 250}, {0, 250}, {0, 100}}},
                                                  {3, {{0, 128}, {0, 128}, {0, 44}}},
                                                  {4, {{0, 256}, {0, 256}, {0, 88}}}};
  std::map<int, std::vector<TFakeTncFrame>> got;
  for (size_t i = 0; i < 11; ++i) got[f[i].Channel].push_back(f[i]);
  ASSERT_EQ(got.size(), want.size());
  for (const auto& [ch, blocks] : want) {
    ASSERT_EQ(got[ch].size(), blocks.size()) << ch;
    for (size_t i = 0; i < blocks.size(); ++i) {
      EXPECT_EQ(got[ch][i].Kind, blocks[i].Kind) << ch << " " << i;
      EXPECT_EQ(got[ch][i].Data.size(), blocks[i].Len) << ch << " " << i;
    }
  }
  EXPECT_EQ(got[0][0].Data, "L");
  EXPECT_EQ(got[0][1].Data, "M\r");
  // The channels take turns: the first four frames are one of each.
  std::set<int> first;
  for (size_t i = 0; i < 4; ++i) first.insert(f[i].Channel);
  EXPECT_EQ(first.size(), 4u);
}

TEST_F(TDriverFixture, OneChannelsBacklogNeitherFillsTheQueueNorHoldsBackAnother) {
  OpenParked();
  // A station has us send a big bulletin: its channel's share fills...
  size_t taken = 0;
  while (Drv->SendTextChunked(1, std::string(250, 'r'))) ++taken;
  EXPECT_EQ(taken, kChannelTxLimit);
  EXPECT_EQ(Drv->TxRoom(1), 0u);
  EXPECT_EQ(Logs.back(), "Sendepuffer voll: 250 Bytes f\xC3\xBCr Kanal 1 nicht gesendet");
  // ...but its disconnect, and other channels, still get in.
  Drv->SendCommand(1, "D");
  EXPECT_TRUE(Drv->SendTextChunked(2, "12:00:00\r"));
  EXPECT_EQ(Drv->TxRoom(2), kChannelTxLimit - 1);
  EXPECT_EQ(Drv->TxQueueCount(), kChannelTxLimit + 2);
  // The other channel's answer is the second frame out, not the 1002nd.
  Drv->ParkWorker.store(false);
  ASSERT_TRUE(WaitFrames(3));
  const auto f = FramesAfterOpen();
  EXPECT_EQ(f[0].Channel, 1);
  EXPECT_EQ(f[1].Channel, 2);
  EXPECT_EQ(f[1].Data, "12:00:00\r");
  ASSERT_TRUE(WaitFor([&] { return Drv->TxQueueCount() == 0; }, 20000));
  const auto all = FramesAfterOpen();
  ASSERT_GE(all.size(), kChannelTxLimit + 2);
  EXPECT_EQ(all[kChannelTxLimit + 1].Channel, 1);  // the disconnect follows its channel's text
  EXPECT_EQ(all[kChannelTxLimit + 1].Data, "D");
}

TEST_F(TDriverFixture, ASenderThreadWaitsForItsChannelsShare) {
  OpenParked();
  for (size_t i = 0; i < kChannelTxLimit; ++i) ASSERT_TRUE(Drv->SendInfo(1, "b"));
  std::atomic<bool> done{false}, ok{false};
  std::thread sender([&] {
    ok.store(Drv->SendInfo(1, "late"));
    done.store(true);
  });
  EXPECT_TRUE(Drv->SendInfo(2, "other"));  // another channel's share is its own
  Drv->ParkWorker.store(false);            // the share drains: the sender goes on
  ASSERT_TRUE(WaitFor([&] { return done.load(); }, 20000));
  sender.join();
  EXPECT_TRUE(ok.load());
}

TEST_F(TDriverFixture, AClearOfAQueueThatHeldBlocksIsCountedForItsChannelOnly) {
  OpenParked();
  Drv->ClearTxQueue();
  EXPECT_EQ(Drv->TxQueueClears(3), 0u);  // nothing was lost
  Drv->SendInfo(3, "x");
  Drv->ClearTxQueue();
  EXPECT_EQ(Drv->TxQueueClears(3), 1u);
  EXPECT_EQ(Drv->TxQueueClears(2), 0u);  // another channel lost nothing
}

TEST_F(TDriverFixture, AtTheWindowsCloseABacklogIsHandedBackAndTheCloseNamesWhatItCouldNotSend) {
  OpenParked();
  // Channel 1: a station reads a long text, then the operator types.
  for (size_t i = 0; i < kCloseKeepBlocks + 5; ++i) ASSERT_TRUE(Drv->SendInfo(1, "bulletin "));
  ASSERT_TRUE(Drv->SendTyped(1, "bin gleich weg\r"));
  // Channel 2: a short queue, which the close sends.
  ASSERT_TRUE(Drv->SendTyped(2, "73\r"));
  Drv->SendCommand(1, "D");
  auto back = Drv->TakeBacklogsAtClose();
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].Channel, 1);
  EXPECT_EQ(back[0].Typed, (std::vector<std::string>{"bin gleich weg\r"}));
  EXPECT_EQ(back[0].OtherBytes, (kCloseKeepBlocks + 5) * 9);
  EXPECT_EQ(Drv->FramesNotSent(1), 0);
  EXPECT_EQ(Drv->FramesNotSent(2), 1);
  EXPECT_EQ(Drv->TxQueueCount(), 2u);  // the disconnect stays
  EXPECT_EQ(Drv->TxQueueClears(1), 1u);
  // Nothing answers: what the close could not send is reported after it.
  Drv->SimulateLoss();
  Drv->Close();
  const auto dropped = Drv->TakeNotSent();
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_EQ(dropped[0].Channel, 2);
  EXPECT_EQ(dropped[0].Typed, (std::vector<std::string>{"73\r"}));
}

// A stall: the close will send nothing, so a short queue is no promise
// either; the lines come back to be named before the window goes.
TEST_F(TDriverFixture, DuringALossTheWindowsCloseHandsBackEveryChannelsBlocks) {
  OpenParked();
  Drv->SimulateLoss();
  for (const char* line : {"eins\r", "zwei\r", "drei\r", "vier\r", "fuenf\r"}) ASSERT_TRUE(Drv->SendTyped(1, line));
  ASSERT_TRUE(Drv->SendInfo(2, "Antwort"));
  Drv->SendCommand(1, "D");
  auto back = Drv->TakeBacklogsAtClose();
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].Channel, 1);
  EXPECT_EQ(back[0].Typed, (std::vector<std::string>{"eins\r", "zwei\r", "drei\r", "vier\r", "fuenf\r"}));
  EXPECT_EQ(back[1].Channel, 2);
  EXPECT_EQ(back[1].OtherBytes, 7u);
  EXPECT_EQ(Drv->FramesNotSent(1), 0);
  EXPECT_EQ(Drv->FramesNotSent(2), 0);
  Drv->Close();
  EXPECT_TRUE(Drv->TakeNotSent().empty());
}

TEST_F(TDriverFixture, FramesNotSentCountsAChannelsQueuedInformation) {
  OpenParked();
  Drv->SendBinary(3, std::vector<uint8_t>(300, 0xAB));  // three blocks
  Drv->SendCommand(3, "L");                              // a command is no frame of data
  Drv->SendInfo(2, "x");
  EXPECT_EQ(Drv->FramesNotSent(3), 3);
  EXPECT_EQ(Drv->FramesNotSent(2), 1);
  EXPECT_EQ(Drv->FramesNotSent(1), 0);
  Drv->ParkWorker.store(false);
  ASSERT_TRUE(WaitFor([&] { return Drv->FramesNotSent(3) == 0; }));
}

TEST_F(TDriverFixture, NothingIsQueuedBeforeTheOpenAndWhatIsGivenDuringALossWaits) {
  // Dropped, and the sender is told so.
  EXPECT_FALSE(Drv->SendInfo(1, "x"));
  Drv->SendCommand(0, "L");
  EXPECT_EQ(Drv->TxQueueCount(), 0u);
  OpenParked();
  EXPECT_TRUE(Drv->SendBinaryString(1, "y"));
  EXPECT_TRUE(Drv->SendBinaryString(1, ""));  // nothing to send is nothing refused
  // The link is being found again: what is given goes out once it is.
  Drv->SimulateLoss();
  EXPECT_TRUE(Drv->SendInfo(1, "x"));
  EXPECT_TRUE(Drv->SendBinaryString(1, std::string(128, 'b')));
  EXPECT_TRUE(Drv->SendTyped(1, "text\r"));
  EXPECT_EQ(Drv->TxQueueCount(), 4u);
}

TEST_F(TDriverFixture, FullQueueHoldsTheSenderUntilRoomOrLoss) {
  OpenParked();
  FillQueue(kTxQueueLimit);
  ASSERT_EQ(Drv->TxQueueCount(), kTxQueueLimit);
  std::atomic<int> taken{0};
  auto sendInBackground = [&](std::atomic<bool>& done) {
    return std::thread([&] {
      if (Drv->SendInfo(1, "late")) ++taken;
      done.store(true);
    });
  };
  std::atomic<bool> done{false};
  std::thread sender = sendInBackground(done);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(done.load());
  Drv->ClearTxQueue();  // room: the sender goes on at once
  ASSERT_TRUE(WaitFor([&] { return done.load(); }));
  sender.join();
  EXPECT_EQ(Drv->TxQueueCount(), 1u);
  EXPECT_EQ(taken.load(), 1);

  // A sender waiting when the link is lost waits on (the queue is kept);
  // one waiting when the driver closes gives up instead of hanging.
  FillQueue(kTxQueueLimit);
  std::atomic<bool> done2{false};
  std::thread sender2 = sendInBackground(done2);
  Drv->SimulateLoss();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(done2.load());
  Drv->Close();
  ASSERT_TRUE(WaitFor([&] { return done2.load(); }, 5000));
  sender2.join();
  EXPECT_EQ(Drv->TxQueueCount(), 0u);
  EXPECT_EQ(taken.load(), 1);  // the one that gave up says so
}

TEST_F(TDriverFixture, AFullQueueRefusesTheOwnersTextWholeAndAtOnce) {
  OpenParked();
  // Should the owner (GUI) thread wait after all, losing the link lets it
  // go, so the test fails instead of hanging. Filling the queue four times
  // takes seconds under the sanitizers on a loaded machine: the guard
  // allows a minute.
  std::atomic<bool> finished{false};
  std::thread guard([&] {
    if (!WaitFor([&] { return finished.load(); }, 60000)) Drv->SimulateLoss();
  });
  struct TCase {
    size_t Free;  // room left in the queue
    size_t Bytes;
    bool Queued;
  };
  // 600 bytes are three pieces of 250, 250 and 100.
  const TCase cases[] = {{3, 600, true}, {2, 600, false}, {0, 1, false}};
  for (const auto& c : cases) {
    Drv->ClearTxQueue();
    FillQueue(kTxQueueLimit - c.Free);
    Logs.clear();
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(Drv->SendTextChunked(2, std::string(c.Bytes, 't')), c.Queued) << c.Free;
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2)) << c.Free;
    EXPECT_EQ(Drv->FramesNotSent(2), c.Queued ? 3 : 0) << c.Free;
    if (c.Queued) {
      EXPECT_TRUE(Logs.empty());
    } else {
      EXPECT_EQ(Drv->TxQueueCount(), kTxQueueLimit - c.Free);
      EXPECT_EQ(Logs, std::vector<std::string>{"Sendepuffer voll: " + std::to_string(c.Bytes) +
                                               " Bytes f\xC3\xBCr Kanal 2 nicht gesendet"});
    }
  }
  // Binary data too: 300 bytes are three pieces of 128, 128 and 44, none of
  // them queued when only two fit (half a file would reach the station).
  Drv->ClearTxQueue();
  FillQueue(kTxQueueLimit - 2);
  Logs.clear();
  EXPECT_FALSE(Drv->SendBinaryString(2, std::string(300, '\x01')));
  EXPECT_EQ(Drv->FramesNotSent(2), 0);
  EXPECT_EQ(Logs, std::vector<std::string>{"Sendepuffer voll: 300 Bytes f\xC3\xBCr Kanal 2 nicht gesendet"});
  Drv->ClearTxQueue();
  EXPECT_TRUE(Drv->SendBinaryString(2, std::string(300, '\x01')));
  EXPECT_EQ(Drv->FramesNotSent(2), 3);
  // A command is refused the same way.
  Drv->ClearTxQueue();
  FillQueue(kTxQueueLimit);
  Logs.clear();
  Drv->SendCommand(3, "L");
  EXPECT_EQ(Logs, std::vector<std::string>{"Sendepuffer voll: 1 Bytes f\xC3\xBCr Kanal 3 nicht gesendet"});
  finished.store(true);
  guard.join();
  EXPECT_TRUE(Drv->InHostmode());
}

TEST_F(TDriverFixture, EventsInOrderAndAThrowingHandlerCostsNothingElse) {
  std::vector<std::string> got;
  Drv->OnStatus = [&](TTNC3HostmodeBase*, int ch, const std::string& s) {
    got.push_back("status " + std::to_string(ch) + " " + s);
    if (s == "boom") throw std::runtime_error("handler failed");
  };
  Drv->OnData = [&](TTNC3HostmodeBase*, int ch, const std::string& s) { got.push_back("data " + std::to_string(ch) + " " + s); };
  Drv->OnConnect = [&](TTNC3HostmodeBase*, int ch, const std::string& s) { got.push_back("connect " + std::to_string(ch) + " " + s); };
  // OnMonitor unassigned: such items are dropped.
  const std::string nul(1, '\0');
  Drv->Feed(std::string("\x01\x01", 2) + "boom" + nul + std::string("\x00\x04", 2) + "mon" + nul +
            std::string("\x01\x07\x01", 3) + "hi" + std::string("\x02\x03", 2) + "(2) CONNECTED to AB1CD" + nul);
  EXPECT_THROW(Drv->ProcessEvents(), std::runtime_error);
  const std::vector<std::string> want = {"status 1 boom", "data 1 hi", "status 2 (2) CONNECTED to AB1CD",
                                         "connect 2 AB1CD"};
  EXPECT_EQ(got, want);
  got.clear();
  Drv->ProcessEvents();
  EXPECT_TRUE(got.empty());
}

TEST_F(TDriverFixture, EachDeliveryHandsOverOneBoundedBatchAndPostsTheNext) {
  std::vector<std::string> got;
  Drv->OnData = [&](TTNC3HostmodeBase*, int, const std::string& s) { got.push_back(s); };
  int posted = 0;
  Drv->OnEventsWaiting = [&](TTNC3HostmodeBase* d) {
    ++posted;
    d->ProcessEvents();
  };
  const size_t small = kEventBatchLimit + 50;
  const std::string big(kEventBatchByteLimit / 2 - 100, 'b');
  const std::string huge(kEventBatchByteLimit * 2, 'h');
  std::vector<std::string> sent;
  for (size_t i = 0; i < small; ++i) sent.push_back(std::to_string(i));
  sent.insert(sent.end(), {big, big, big, huge, "last"});
  for (const auto& d : sent) Drv->QueueData(1, d);
  struct TCase {
    size_t Delivered;  // after this delivery, in all
    bool More;
  };
  // By count, then by bytes: two of the big ones fit a batch, the third
  // starts the next; one larger than a batch goes alone.
  const TCase steps[] = {{kEventBatchLimit, true}, {small + 2, true}, {small + 3, true}, {small + 4, true},
                         {small + 5, false}};
  Drv->ProcessEvents();
  for (const TCase& c : steps) {
    ASSERT_EQ(got.size(), c.Delivered);
    EXPECT_EQ(Drv->EventsWaiting(), c.More) << c.Delivered;
    EXPECT_EQ(Pump->Pending(), c.More ? 1u : 0u) << "the next delivery is posted once";
    Pump->Pump();
  }
  EXPECT_EQ(got, sent);
  EXPECT_EQ(posted, 4);
  EXPECT_EQ(Drv->EventLoad().Bytes, 0u);
}

TEST_F(TDriverFixture, AfterCloseNothingIsDeliveredAndOpenFails) {
  ASSERT_TRUE(Drv->Open());
  // Queued as the worker queues what it parsed: the worker is running
  // (it answers the open's state queries), so the parser is its alone.
  Drv->QueueData(1, "X");
  Drv->Close();
  int n = 0;
  Drv->OnData = [&](TTNC3HostmodeBase*, int, const std::string&) { ++n; };
  Drv->ProcessEvents();
  EXPECT_EQ(n, 0);
  EXPECT_FALSE(Drv->Open());
  EXPECT_FALSE(Drv->Active());
  EXPECT_FALSE(Line->IsOpen());
}

TEST_F(TDriverFixture, OpenFailuresAreLoggedThroughTheGuiThreadBeforeLaterPosts) {
  Line->SetOpenFails(true);
  bool result = true;
  std::thread opener([&] {
    result = Drv->Open();
    Pump->Post([this] { Logs.push_back("open ended"); });
  });
  opener.join();
  EXPECT_FALSE(result);
  EXPECT_TRUE(Logs.empty());  // nothing ran on the opener thread
  Pump->Pump();
  const std::vector<std::string> want = {"Transport konnte nicht geöffnet werden", "open ended"};
  EXPECT_EQ(Logs, want);
  // A failed open may be retried.
  Line->SetOpenFails(false);
  EXPECT_TRUE(Drv->Open());
}

TEST_F(TDriverFixture, PostsOfADestroyedDriverAreDropped) {
  ASSERT_TRUE(Drv->Open());
  Drv->RequestResync();
  ASSERT_TRUE(Pump->WaitForPost(5000));
  ASSERT_TRUE(WaitFor([&] { return !Drv->Resyncing() && Drv->LastResyncOK(); }));
  bool called = false;
  Drv->OnDebug = [&](TTNC3HostmodeBase*, const std::string&) { called = true; };
  Drv->OnResync = [&](TTNC3HostmodeBase*, bool) { called = true; };
  Drv.reset();
  EXPECT_GT(Pump->Pump(), 0);
  EXPECT_FALSE(called);
}

TEST_F(TDriverFixture, CloseSendsWhatWasQueuedBeforeLeavingHostMode) {
  ASSERT_TRUE(Drv->Open());
  Drv->EnablePolling(500);
  for (const char* c : {"Y 0", "I NOCALL", "@T2 100"}) Drv->SendCommand(0, c);
  Drv->SendInfo(1, "farewell");
  Drv->Close();
  const auto cmds = Line->With([](TFakeTncEngine& e) { return e.Commands(0); });
  const std::vector<std::string> want = {"Y 0", "I NOCALL", "@T2 100", "JHOST 0"};
  EXPECT_EQ(cmds, want);
  EXPECT_FALSE(Line->With([](TFakeTncEngine& e) { return e.InHostmode(); }));
  EXPECT_EQ(Line->CloseCount(), 1);
}

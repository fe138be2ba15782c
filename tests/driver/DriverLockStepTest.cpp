// The lock-step with the TNC, polling, and what happens after a stall, a
// reboot into terminal mode or a loss, against FakeTnc firmware on an
// in-memory line that runs on the driver's fake clock: every time below is
// clock time, independent of how the threads are scheduled.
#include "tests/driver/TestDrivers.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

const std::string kSwitchOn("\x11\x18\x1bJHOST1\r");

struct TClockedLink {
  std::shared_ptr<IClock> ClockP;
  std::shared_ptr<TPosterPump> Pump = std::make_shared<TPosterPump>();
  std::shared_ptr<TFakeTncTransport> Line;
  std::unique_ptr<TFakeLinkDriver> Drv;
  std::vector<std::string> Logs;
  std::vector<bool> Resyncs;
  TEventLog Events;

  explicit TClockedLink(std::shared_ptr<IClock> clock = std::make_shared<TFakeClock>())
      : ClockP(std::move(clock)), Line(std::make_shared<TFakeTncTransport>(false, ClockP)) {
    Drv = std::make_unique<TFakeLinkDriver>(Line, TDriverEnv{ClockP, Pump});
    Events.Attach(*Drv);
    Drv->OnDebug = [this](TTNC3HostmodeBase*, const std::string& m) { Logs.push_back(m); };
    Drv->OnResync = [this](TTNC3HostmodeBase*, bool ok) { Resyncs.push_back(ok); };
  }
  bool Until(const std::function<bool()>& pred, int ms = 20000) {
    return WaitFor([&] {
      Pump->Pump();
      Drv->ProcessEvents();
      return pred();
    }, ms);
  }
  bool HasEvent(const std::string& e) const {
    return std::find(Events.Lines.begin(), Events.Lines.end(), e) != Events.Lines.end();
  }
  bool HasLogStarting(const std::string& s) const {
    return std::any_of(Logs.begin(), Logs.end(), [&](const std::string& l) { return l.rfind(s, 0) == 0; });
  }
  template <class F>
  auto Tnc(F&& fn) {
    return Line->With(std::forward<F>(fn));
  }
  void Open(int channels = 4) {
    ASSERT_TRUE(Drv->Open());
    Drv->SetChannelCount(channels);
    Drv->SetPollChannel(0, true);
    Drv->EnablePolling(500);
  }
  bool RoundTrip(int ch, const std::string& text) {
    Tnc([&](TFakeTncEngine& e) { e.QueueData(ch, text); });
    return Until([&] { return HasEvent("data " + std::to_string(ch) + " " + text); });
  }
  // Clock times of the polls ("G") written on a channel.
  std::vector<uint64_t> PollTimes(int ch) const {
    std::vector<uint64_t> r;
    const std::string g = std::string(1, static_cast<char>(ch)) + std::string("\x01\x00G", 3);
    for (const auto& [t, bytes] : Line->TimedWrites())
      if (bytes == g) r.push_back(t);
    return r;
  }
};

}  // namespace

TEST(DriverLockStep, RotationWithoutChannelListPollsEveryFlaggedChannelAndNoOther) {
  TClockedLink l;
  l.Tnc([](TFakeTncEngine& e) { e.SetChannelListPoll(false); });
  l.Open(10);
  l.Drv->SetPollChannel(3, false);
  ASSERT_TRUE(l.Until([&] { return l.Tnc([](TFakeTncEngine& e) { return e.PollCount(10) >= 2; }); }));
  l.Tnc([](TFakeTncEngine& e) {
    for (int ch : {0, 1, 2, 4, 5, 6, 7, 8, 9, 10}) EXPECT_GE(e.PollCount(ch), 1) << ch;
    EXPECT_EQ(e.PollCount(3), 0);
  });
  EXPECT_TRUE(l.RoundTrip(10, "on ten"));
  EXPECT_EQ(std::count(l.Logs.begin(), l.Logs.end(), "Kanalliste nicht verfügbar, Kanäle werden reihum abgefragt"), 1);
}

TEST(DriverLockStep, ChannelListPollsOnlyChannelsWithDataAndOnlyFlaggedOnes) {
  TClockedLink l;
  l.Open(10);
  l.Drv->SetPollChannel(3, false);
  l.Tnc([](TFakeTncEngine& e) {
    e.QueueData(10, "ten");
    e.QueueData(3, "three");
  });
  ASSERT_TRUE(l.Until([&] { return l.HasEvent("data 10 ten"); }));
  ASSERT_TRUE(l.Until([&] { return l.Tnc([](TFakeTncEngine& e) { return e.PollCount(255) >= 4; }); }));
  l.Tnc([](TFakeTncEngine& e) {
    EXPECT_EQ(e.PollCount(3), 0);
    EXPECT_EQ(e.QueuedFrames(3), 1u);
    EXPECT_EQ(e.PollCount(5), 0);  // nothing there, never asked
  });
  EXPECT_FALSE(l.HasEvent("data 3 three"));
}

TEST(DriverLockStep, AChannelWithDataWaitingDeliversAtLeastTwoKilobytesASecond) {
  TClockedLink l;
  l.Open(4);
  ASSERT_TRUE(l.RoundTrip(1, "first"));
  std::string big;
  for (int i = 0; i < 10000; ++i) big.push_back(static_cast<char>('A' + i % 23));
  const size_t pollsBefore = l.PollTimes(1).size();
  l.Tnc([&](TFakeTncEngine& e) { e.QueueData(1, big); });
  std::string got;
  l.Drv->OnData = [&](TTNC3HostmodeBase*, int ch, const std::string& d) {
    if (ch == 1) got += d;
  };
  ASSERT_TRUE(l.Until([&] { return got.size() >= big.size(); }));
  EXPECT_EQ(got, big);
  // From the first poll that fetched a piece to the one that found nothing.
  const auto polls = l.PollTimes(1);
  ASSERT_GE(polls.size(), pollsBefore + 40);
  const uint64_t ms = polls.back() - polls[pollsBefore];
  const double rate = static_cast<double>(big.size()) * 1000.0 / static_cast<double>(ms ? ms : 1);
  EXPECT_GE(rate, 2000.0) << ms << " ms";
  RecordProperty("bytes_per_second", std::to_string(static_cast<int>(rate)));
}

TEST(DriverLockStep, MonitorFramesAreFetchedWithinASecondAtAnyChannelCount) {
  for (int channels : {1, 4, 10}) {
    TClockedLink l;
    l.Open(channels);
    ASSERT_TRUE(l.RoundTrip(1, "warm"));
    for (int k = 0; k < 3; ++k) {
      const std::string header = "fm N0BBB to CQ ctl UI^ " + std::to_string(k);
      const uint64_t queued = l.Tnc([&](TFakeTncEngine& e) {
        e.QueueMonitor(header);
        return l.ClockP->NowMs();
      });
      ASSERT_TRUE(l.Until([&] { return l.HasEvent("mon 0 " + header); })) << channels;
      uint64_t fetched = 0;
      for (uint64_t t : l.PollTimes(0))
        if (t >= queued) {
          fetched = t;
          break;
        }
      ASSERT_NE(fetched, 0u);
      EXPECT_LE(fetched - queued, 1000u) << channels << " channels";
    }
  }
}

TEST(DriverLockStep, ATncRebootedIntoTerminalModeGetsTheSwitchOnAfterOnePollAndLosesItsLinks) {
  TClockedLink l;
  l.Tnc([](TFakeTncEngine& e) { e.SetOwnCall("N0AAA"); });
  l.Open(4);
  l.Tnc([](TFakeTncEngine& e) { e.RemoteConnect(2, "N0BBB"); });
  ASSERT_TRUE(l.Until([&] { return l.HasEvent("connect 2 N0BBB"); }));
  const size_t atReboot = l.Line->WithWritten([](TFakeTncEngine& e, const std::string& written) {
    e.RebootIntoTerminalMode();
    return written.size();
  });
  ASSERT_TRUE(l.Until([&] { return l.Tnc([](TFakeTncEngine& e) { return e.HostmodeEntries() == 2; }); }));
  const std::string after = l.Line->Written().substr(atReboot);
  const size_t switchOn = after.find(kSwitchOn);
  ASSERT_NE(switchOn, std::string::npos);
  EXPECT_LE(switchOn, 4u) << "bytes into terminal mode before the switch-on";
  ASSERT_TRUE(l.Until([&] { return l.HasEvent("disconnect 2"); }));
  EXPECT_FALSE(l.Drv->GetChannelStatus(2).Connected);
  EXPECT_TRUE(l.Tnc([](TFakeTncEngine& e) { return e.UiFrames().empty(); }));
  EXPECT_TRUE(l.RoundTrip(1, "back again"));
}

TEST(DriverLockStep, AStalledTncIsDetectedAndRecoveredAfterItsBacklog) {
  TClockedLink l;
  l.Open(4);
  l.Tnc([](TFakeTncEngine& e) { e.RemoteConnect(1, "N0BBB"); });
  ASSERT_TRUE(l.Until([&] { return l.HasEvent("connect 1 N0BBB"); }));
  l.Tnc([](TFakeTncEngine& e) { e.SetStalled(true); });
  ASSERT_TRUE(l.Until([&] { return l.HasLogStarting("Hostmode-Verlust (rx="); }));
  ASSERT_TRUE(l.Until([&] { return !l.Resyncs.empty(); }));
  EXPECT_FALSE(l.Resyncs[0]);
  l.Tnc([](TFakeTncEngine& e) { e.SetStalled(false); });
  ASSERT_TRUE(l.Until([&] { return !l.Resyncs.empty() && l.Resyncs.back(); }, 60000));
  EXPECT_TRUE(l.RoundTrip(1, "after the stall"));
  // The link survived the stall: its state was asked, nothing changed.
  EXPECT_TRUE(l.Drv->GetChannelStatus(1).Connected);
  EXPECT_FALSE(l.HasEvent("disconnect 1"));
}

TEST(DriverLockStep, AnswersNobodyAskedForOrOnAnotherChannelResyncAtOnce) {
  const std::string nul(1, '\0');
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"text from a TNC in terminal mode", "* NO SOURCE CALLSIGN *\a\r\n"},
      {"answer on another channel", std::string("\x03\x01", 2) + "x" + nul},
      {"code outside 0..7", std::string("\xff\x09", 2)},
  };
  for (const auto& [name, bytes] : cases) {
    TClockedLink l;
    l.Open(2);
    ASSERT_TRUE(l.RoundTrip(1, "before")) << name;
    l.Line->InjectRaw(bytes);
    ASSERT_TRUE(l.Until([&] { return !l.Resyncs.empty(); })) << name;
    EXPECT_TRUE(l.Resyncs[0]) << name;
    EXPECT_TRUE(l.HasLogStarting("Hostmode-Verlust (")) << name;
    EXPECT_FALSE(l.HasLogStarting("Hostmode-Verlust (rx=")) << name;  // not by a time-out
    EXPECT_TRUE(l.RoundTrip(1, "after")) << name;
  }
}

TEST(DriverLockStep, AChannelListAnsweredAfterItsPollTimedOutIsNotTakenForAPolledChannel) {
  // The list poll's answer begins but stops until the driver gives up on
  // the list; its rest comes while the poll of channel 0 is in flight.
  TClockedLink l;
  // The TNC falls silent once it has answered the open's state queries
  // (one per channel), so the first list poll is the one left hanging.
  TFakeTncEngine* engine = l.Tnc([](TFakeTncEngine& e) { return &e; });
  const std::string listPoll("\xff\x01\x00G", 4), poll0("\x00\x01\x00G", 4);
  const std::string lastStateQuery("\x02\x01\x00" "C", 4);
  int listPolls = 0, polls0 = 0, stateQueries = 0;
  l.Line->SetWriteHook([&](const std::string& w) {
    if (w == lastStateQuery && ++stateQueries == 1) engine->SetSilent(true);  // the hook runs under the line's lock
    if (w == listPoll && ++listPolls == 1) return std::string("\xff\x01", 2);
    if (w == poll0 && ++polls0 == 1) return std::string("\x05\x00", 2);
    return std::string();
  });
  l.Drv->SetChannelCount(2);
  ASSERT_TRUE(l.Drv->Open());
  l.Drv->SetPollChannel(0, true);
  l.Drv->EnablePolling(500);
  ASSERT_TRUE(l.Until([&] { return l.HasEvent(std::string("status 255 \x05")); }));
  // Polling goes on over the flagged channels and the list, none other.
  l.Tnc([](TFakeTncEngine& e) { e.SetSilent(false); });
  EXPECT_TRUE(l.RoundTrip(1, "still polled"));
  for (const auto& [t, bytes] : l.Line->TimedWrites()) {
    if (bytes.size() == 4 && bytes.substr(1) == std::string("\x01\x00G", 3)) {
      const int ch = static_cast<unsigned char>(bytes[0]);
      EXPECT_TRUE(ch <= 2 || ch == 255) << ch;
    }
  }
}

TEST(DriverLockStep, ASilentTncGetsOneProbeEveryThreeSecondsAcrossFailedAttempts) {
  TClockedLink l;
  l.Open(2);
  ASSERT_TRUE(l.RoundTrip(1, "x"));
  const size_t before = l.Line->TimedWrites().size();
  l.Tnc([](TFakeTncEngine& e) { e.SetSilent(true); });
  ASSERT_TRUE(l.Until([&] { return l.Drv->ResyncAttempts() >= 3; }, 60000));
  ASSERT_TRUE(l.Until([&] { return l.Drv->ResyncAttempts() >= 4; }, 60000));
  const auto writes = l.Line->TimedWrites();
  std::vector<uint64_t> pauses;
  for (size_t i = before + 1; i < writes.size(); ++i)
    if (writes[i].first - writes[i - 1].first >= 1000) pauses.push_back(writes[i].first - writes[i - 1].first);
  // First the two unanswered time-outs of the poll in flight, then one
  // probe per slow wait, the failed attempts in between included.
  ASSERT_GE(pauses.size(), 10u);
  EXPECT_LT(pauses[0], 5000u);
  for (size_t i = 1; i < pauses.size(); ++i) {
    EXPECT_GE(pauses[i], 3000u) << i;
    EXPECT_LE(pauses[i], 3100u) << i;
  }
}

TEST(DriverLockStep, LossByFrameSilenceWhileBytesStillArrive) {
  // Ten times real time: the test's bytes arrive between the worker's turns.
  TClockedLink l(std::make_shared<TScaledClock>());
  l.Open(2);
  ASSERT_TRUE(l.RoundTrip(1, "x"));
  // Data on a channel is followed by one more poll of it. Going silent
  // before that poll was answered would leave it, not a channel-list
  // poll, unanswered: the link is lost and resynchronised and no list
  // poll ever follows.
  ASSERT_TRUE(l.Until([&] { return l.Tnc([](TFakeTncEngine& e) { return e.PollCount(1) >= 2; }); }));
  const int polls = l.Tnc([](TFakeTncEngine& e) {
    e.SetSilent(true);
    return e.PollCount(255);
  });
  ASSERT_TRUE(l.Until([&] { return l.Tnc([](TFakeTncEngine& e) { return e.PollCount(255); }) > polls; }));
  // A frame head for the poll in flight, then a byte every 50 ms of the
  // driver's clock: the frame never completes.
  l.Line->InjectRaw(std::string("\xff\x07\xff", 3));
  for (int i = 0; i < 200 && !l.HasLogStarting("Hostmode-Verlust (rx="); ++i) {
    l.Line->InjectRaw("z");
    const uint64_t next = l.ClockP->NowMs() + 50;
    ASSERT_TRUE(l.Until([&] { return l.ClockP->NowMs() >= next || l.HasLogStarting("Hostmode-Verlust (rx="); }));
  }
  ASSERT_TRUE(l.HasLogStarting("Hostmode-Verlust (rx="));
  const auto it = std::find_if(l.Logs.begin(), l.Logs.end(),
                               [](const std::string& s) { return s.rfind("Hostmode-Verlust (rx=", 0) == 0; });
  const uint64_t rx = std::stoull(it->substr(21));
  const uint64_t valid = std::stoull(it->substr(it->find("valid=") + 6));
  EXPECT_LT(rx, valid);
  EXPECT_GE(valid, 2000u);
}

TEST(FakeTncFirmware, AnswersAsTheMeasuredFirmwareDoes) {
  const std::string nul(1, '\0');
  auto cmd = [](int ch, const std::string& c) {
    return std::string(1, static_cast<char>(ch)) + '\x01' + static_cast<char>(c.size() - 1) + c;
  };
  auto text = [&](int ch, int code, const std::string& t) {
    return std::string(1, static_cast<char>(ch)) + static_cast<char>(code) + t + nul;
  };
  TFakeTncEngine e(true);
  e.QueueMonitor("fm N0BBB to CQ ctl UI^");
  e.QueueLinkMessage(1, "(1) BUSY fm N0CCC");
  struct TCase {
    std::string In, Out;
  } cases[] = {
      {cmd(1, "C N0BBB\r"), text(1, 2, "INVALID CALLSIGN")},
      {cmd(0, "I N0AAA\r"), text(0, 2, "INVALID CALLSIGN")},
      {cmd(0, "M USIC\r"), text(0, 2, "INVALID PARAMETER")},
      {cmd(0, "M USIC"), std::string("\x00\x00", 2)},
      {cmd(0, "I"), text(0, 1, "")},
      {cmd(255, "G"), text(255, 1, std::string("\x01\x02", 2))},
      {cmd(1, "G0"), std::string("\x01\x00", 2)},          // information only
      {cmd(0, "G\r"), text(0, 4, "fm N0BBB to CQ ctl UI^")},  // "G\r" is "G0"
      {cmd(1, "G1"), text(1, 3, "(1) BUSY fm N0CCC")},
      {cmd(0, "G2"), text(0, 2, "INVALID VALUE: 2")},
      {cmd(51, "G"), text(51, 2, "INVALID CHANNEL NUMBER")},
      {cmd(1, "D"), text(1, 1, "CHANNEL NOT CONNECTED")},
      {cmd(0, "Q"), text(0, 2, "INVALID COMMAND: Q")},
      {cmd(0, "@Z"), text(0, 2, "INVALID EXTENDED COMMAND: Z")},
      {cmd(0, "@B"), text(0, 1, "8192")},
      {std::string(5, '\x01'), text(1, 2, "INVALID COMMAND: ^A")},
      {cmd(0, "U 1 " + std::string(100, 'x')), text(0, 2, "MESSAGE TOO LONG")},
      {cmd(0, "JHOST1"), std::string("\x00\x00", 2)},
  };
  for (const auto& c : cases) EXPECT_EQ(e.Feed(c.In), c.Out) << c.In;
  // Terminal mode: echo, and with a call set a typed line goes on the air.
  EXPECT_EQ(e.Feed(cmd(0, "JHOST 0")), std::string("\x00\x00", 2));
  EXPECT_FALSE(e.InHostmode());
  e.SetOwnCall("");
  EXPECT_EQ(e.Feed("\r"), "\r\n* NO SOURCE CALLSIGN *\a\r\n");
  e.SetOwnCall("N0AAA");
  EXPECT_EQ(e.Feed("hello\r"), "hello\r\n");
  ASSERT_EQ(e.UiFrames().size(), 1u);
  EXPECT_EQ(e.UiFrames()[0], "hello\r");
  EXPECT_EQ(e.Feed(std::string("\x18\x1bJHOST1\r") + std::string(5, '\x01')),
            "* JHOST1\r\n" + text(1, 2, "INVALID COMMAND: ^A"));
}

TEST(FakeTncFirmware, HandlesOneFramePerPassAndWorksOffABacklogAfterAStall) {
  TFakeTncEngine e(true);
  e.SetPassTime(100);
  const std::string poll("\x00\x01\x00G", 4);
  e.Receive(poll, 1000);
  EXPECT_EQ(e.Step(1000), std::string("\x00\x00", 2));  // an idle TNC answers at once
  e.Receive(poll + poll + poll, 1010);
  EXPECT_EQ(e.Step(1010), "");  // busy: the next pass is due at 1100
  EXPECT_EQ(e.Step(1100), std::string("\x00\x00", 2));
  EXPECT_EQ(e.Step(1250), std::string("\x00\x00", 2));
  e.SetStalled(true);
  e.Receive(poll + poll, 1300);
  EXPECT_EQ(e.Step(30000), "");
  e.SetStalled(false);
  // The whole backlog, in order, one frame a pass.
  EXPECT_EQ(e.Step(30000), std::string(2, '\0'));
  EXPECT_EQ(e.Step(30050), "");
  EXPECT_EQ(e.Step(30100), std::string(2, '\0'));
  EXPECT_EQ(e.Step(30200), std::string(2, '\0'));
  EXPECT_EQ(e.Step(40000), "");
}

TEST(DriverLockStep, AQueueThatNeverEmptiesStillLetsWhatTheStationsSendBeRead) {
  TClockedLink l;
  l.Tnc([](TFakeTncEngine& e) { e.SetPassTime(20); });  // 50 frames a second
  l.Open(4);
  ASSERT_TRUE(l.RoundTrip(2, "warm"));
  // One station's long answer: ten seconds of frames for channel 1.
  for (int i = 0; i < 500; ++i) ASSERT_TRUE(l.Drv->SendInfo(1, std::string(200, 'r')));
  const uint64_t t0 = l.Tnc([&](TFakeTncEngine& e) {
    e.QueueData(2, "//TIME\r");
    return l.ClockP->NowMs();
  });
  ASSERT_TRUE(l.Until([&] { return l.HasEvent("data 2 //TIME\r"); }, 60000));
  // Fetched by the first poll of channel 2 after it came: at the next
  // round of polls, not after the whole backlog.
  uint64_t fetched = 0;
  for (uint64_t t : l.PollTimes(2))
    if (t >= t0) {
      fetched = t;
      break;
    }
  ASSERT_NE(fetched, 0u);
  size_t framesBefore = 0;
  for (const auto& [t, bytes] : l.Line->TimedWrites())
    if (t >= t0 && t < fetched && bytes.size() > 3 && bytes[0] == 1 && bytes[1] == 0) ++framesBefore;
  EXPECT_LE(fetched - t0, 1000u);
  EXPECT_LT(framesBefore, 100u);
  RecordProperty("frames_of_the_backlog_before", std::to_string(framesBefore));
}

TEST(DriverLockStep, AWindowThatFallsBehindHoldsThePollsAndLosesNothing) {
  TClockedLink l;
  l.Open(4);
  ASSERT_TRUE(l.RoundTrip(1, "warm"));
  const size_t frames = 2 * kEventQueueLimit;
  std::vector<std::string> sent;
  for (size_t i = 0; i < frames; ++i) sent.push_back("fm N0BBB to CQ ctl UI^ " + std::to_string(i));
  l.Tnc([&](TFakeTncEngine& e) {
    for (const auto& h : sent) e.QueueMonitor(h);
  });
  // The window takes nothing meanwhile: the worker stops polling at the
  // mark, and the TNC keeps the rest.
  ASSERT_TRUE(WaitFor([&] { return l.Drv->EventLoad().Holds > 0; }, 60000));
  const TEventQueueLoad held = l.Drv->EventLoad();
  EXPECT_GE(held.Events, kEventQueueLimit);
  EXPECT_LE(held.PeakEvents, kEventQueueLimit + 4);
  EXPECT_GT(l.Tnc([](TFakeTncEngine& e) { return e.QueuedFrames(0); }), 0u);
  EXPECT_TRUE(l.Drv->InHostmode());

  std::vector<std::string> got;
  l.Drv->OnMonitor = [&](TTNC3HostmodeBase*, int, const std::string& line) { got.push_back(line); };
  ASSERT_TRUE(l.Until([&] { return got.size() >= frames; }, 120000)) << got.size();
  EXPECT_EQ(got, sent);
  EXPECT_LE(l.Drv->EventLoad().PeakEvents, kEventQueueLimit + 4);
  // The lock-step held: no answer was lost, no resync was needed.
  EXPECT_TRUE(l.Resyncs.empty());
  EXPECT_FALSE(l.HasLogStarting("Hostmode-Verlust"));
  EXPECT_TRUE(l.RoundTrip(2, "after"));
}

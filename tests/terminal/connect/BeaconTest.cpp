/*
 * Tests the beacon and unproto sending of TBeacon over the connect fixture's State and Output. The
 * fixture replaces SetBeaconTimer with a recorder, so every on/off of the 60 s timer becomes an
 * entry in TimerStates. RunMinutes stands in for that timer: each turn advances the fake clock one
 * minute and calls BeaconTimerTick, then notes the minute if Sent grew. A beacon goes out as a 'C'
 * block with the call and digipeaters, then an 'I' block with the text.
 */
#include "ConnectFixture.h"

namespace {

class BeaconTest : public TConnectTest {
protected:
  void SetUp() override {
    TConnectTest::SetUp();
    Beacon = std::make_unique<TBeacon>(*State, *Output);
    Beacon->SetBeaconTimer = [this](bool on) { TimerStates.push_back(on); };
    Sent.clear();
  }
  // One tick per minute of the fake clock; the minutes at which a beacon
  // went out.
  std::vector<int> RunMinutes(int from, int to, const std::function<void(int)>& before = {}) {
    std::vector<int> sentAt;
    for (int minute = from; minute <= to; ++minute) {
      Clock.Advance(60000);
      if (before) before(minute);
      const size_t n = Sent.size();
      Beacon->BeaconTimerTick();
      if (Sent.size() > n) sentAt.push_back(minute);
    }
    return sentAt;
  }
  std::unique_ptr<TBeacon> Beacon;
  std::vector<bool> TimerStates;
};

TEST_F(BeaconTest, IntervalThreeWithHostModeLostFromMinuteFourToEight) {
  AppConfig.Terminal.BeaconCall = "CQ";
  AppConfig.Terminal.BeaconVia = "DB0ABC,DB0XYZ";
  AppConfig.Terminal.BeaconText = "Vantrelle Bake";
  AppConfig.Terminal.BeaconInterval = 3;
  Beacon->Start();
  EXPECT_EQ(TimerStates, (std::vector<bool>{true}));
  // Host mode is off for minutes 4 to 8: the beacon due at 6 waits until 9, the first tick with
  // host mode back. The next one then comes at 12, three minutes after that send.
  const auto sentAt = RunMinutes(1, 12, [this](int minute) { Driver().Host = minute < 4 || minute > 8; });
  EXPECT_EQ(sentAt, (std::vector<int>{3, 9, 12}));
  ASSERT_GE(Sent.size(), 2u);
  EXPECT_EQ(Sent[0], (TSentBlock{'C', 0, "C CQ DB0ABC DB0XYZ"}));
  EXPECT_EQ(Sent[1], (TSentBlock{'I', 0, "Vantrelle Bake"}));
}

TEST_F(BeaconTest, ShorterIntervalMidCycleSendsAtTheNextTick) {
  AppConfig.Terminal.BeaconInterval = 10;
  Beacon->Start();
  EXPECT_TRUE(RunMinutes(1, 7).empty());
  // Seven minutes are already counted, which meets the new interval of 3, so the very next tick
  // sends.
  Beacon->Apply({"CQ", "", "neu", 3});
  EXPECT_EQ(AppConfig.Terminal.BeaconInterval, 3);
  EXPECT_EQ(State->BeaconMinutes, 7);  // the count is kept
  EXPECT_EQ(RunMinutes(8, 8), (std::vector<int>{8}));
  EXPECT_EQ(Sent[0], (TSentBlock{'C', 0, "C CQ"}));
}

TEST_F(BeaconTest, ApplyNeverRestartsARunningMinute) {
  // A restarted 60 s timer begins its minute anew: every "Übernehmen"
  // would postpone the beacon by up to a minute.
  AppConfig.Terminal.BeaconInterval = 5;
  Beacon->Start();
  // While the timer runs, a new nonzero interval only changes the count and records no timer call.
  for (int32_t interval : {5, 3, 8}) Beacon->Apply({"CQ", "", "Bake", interval});
  EXPECT_EQ(TimerStates, (std::vector<bool>{true}));
  // The first 0 stops the timer, the repeated 0 records nothing more, and 4 starts it again.
  Beacon->Apply({"CQ", "", "Bake", 0});
  Beacon->Apply({"CQ", "", "Bake", 0});
  Beacon->Apply({"CQ", "", "Bake", 4});
  EXPECT_EQ(TimerStates, (std::vector<bool>{true, false, true}));
  EXPECT_TRUE(Beacon->TimerRunning());
}

TEST_F(BeaconTest, ZeroOrNegativeIntervalIsOffAndStoredAsZero) {
  AppConfig.Terminal.BeaconInterval = -2;
  Beacon->Start();
  EXPECT_EQ(State->BeaconInterval, 0);
  EXPECT_TRUE(TimerStates.empty());  // never started
  EXPECT_FALSE(Beacon->TimerRunning());
  EXPECT_TRUE(RunMinutes(1, 5).empty());
  Beacon->Apply({"CQ", "", "x", -1});
  EXPECT_EQ(AppConfig.Terminal.BeaconInterval, 0);
  EXPECT_FALSE(Beacon->TimerRunning());
  // Only a whole number above zero counts, with blanks around it allowed. Negative values,
  // letters, an empty text and a decimal comma all give 0.
  const std::pair<const char*, int32_t> typed[] = {{"5", 5}, {" 8 ", 8}, {"0", 0}, {"-3", 0}, {"abc", 0}, {"", 0},
                                                   {"3,5", 0}};
  for (const auto& [text, value] : typed) EXPECT_EQ(ParseBeaconInterval(text), value) << text;
}

TEST_F(BeaconTest, UnprotoOutOfHostModeIsToldNotDropped) {
  Driver().DriverKind = tkAGWPE;
  EXPECT_TRUE(Beacon->SendUnproto("ALL", "DIGI1,DIGI2", "Hallo alle"));
  EXPECT_EQ(Sent, (std::vector<TSentBlock>{{'C', 0, "C ALL VIA DIGI1,DIGI2"}, {'I', 0, "Hallo alle"}}));
  Sent.clear();
  // Without host mode nothing is sent, SendUnproto returns false, and the monitor gets a line
  // saying so.
  Driver().Host = false;
  EXPECT_FALSE(Beacon->SendUnproto("ALL", "", "weg"));
  EXPECT_TRUE(Sent.empty());
  EXPECT_TRUE(MonitorHas("[TNC] Unproto nicht gesendet – Hostmode nicht aktiv."));
}

}  // namespace

// The serial driver against FakeTnc on a pseudo-terminal at the pace of real
// firmware (a busy main loop of 100 ms a pass, answers written byte by byte,
// the slow switch-on in terminal mode), in real time, as a user meets it:
// open from terminal mode, connect, receive, disconnect, close, reopen while
// the TNC is still in host mode, a 20 s stall, a reboot into terminal mode.
// The figures go to the test's output; the checks are on outcomes only.
#include "driver/uHostmodeFactory.h"
#include "tests/driver/TestDrivers.h"
#include "tests/fakes/FakeTnc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace {

using TSteady = std::chrono::steady_clock;

double Seconds(TSteady::time_point from, TSteady::time_point to = TSteady::now()) {
  return std::chrono::duration<double>(to - from).count();
}

struct TUserRun {
  std::unique_ptr<TFakeTnc> Tnc;
  std::shared_ptr<TPosterPump> Pump = std::make_shared<TPosterPump>();
  std::unique_ptr<TTNC3HostmodeBase> Drv;
  std::vector<std::string> Logs;
  std::vector<bool> Resyncs;
  TEventLog Events;
  std::string Data;

  TUserRun() {
    TFakeTnc::TOptions o;
    o.PassMs = 100;
    Tnc = std::make_unique<TFakeTnc>(o);
    Tnc->With([](TFakeTncEngine& e) {
      e.SetOwnCall("N0AAA");  // converse mode: stray lines would go on the air
      e.SetRemoteStation([](int, const std::string& info) { return std::vector<std::string>{"ECHO: " + info}; });
    });
  }
  void NewDriver() {
    Drv = CreateHostmodeDriver(tkWA8DEDSerial, Tnc->Path(), 9600, TDriverEnv{nullptr, Pump});
    Events = TEventLog{};
    Events.Attach(*Drv);
    Drv->OnData = [this](TTNC3HostmodeBase*, int ch, const std::string& d) {
      if (ch == 1) Data += d;
      Events.Add("data", ch, d);
    };
    Drv->OnDebug = [this](TTNC3HostmodeBase*, const std::string& m) { Logs.push_back(m); };
    Drv->OnResync = [this](TTNC3HostmodeBase*, bool ok) { Resyncs.push_back(ok); };
  }
  bool Until(const std::function<bool()>& pred, int ms = 60000) {
    return WaitFor([&] {
      Pump->Pump();
      Drv->ProcessEvents();
      return pred();
    }, ms);
  }
  bool Has(const std::string& e) const {
    return std::find(Events.Lines.begin(), Events.Lines.end(), e) != Events.Lines.end();
  }
  bool LogStarting(const std::string& s) const {
    return std::any_of(Logs.begin(), Logs.end(), [&](const std::string& l) { return l.rfind(s, 0) == 0; });
  }
  size_t Transmitted() { return Tnc->With([](TFakeTncEngine& e) { return e.TransmittedBytes(); }); }
  void StartPolling() {
    Drv->SetChannelCount(4);
    Drv->SetPollChannel(0, true);
    Drv->EnablePolling(500);
  }
};

size_t ProbesIn(const std::string& raw) {
  const std::string check("\x00\x01\x05JHOST1", 9);
  size_t checks = 0;
  for (size_t p = raw.find(check); p != std::string::npos; p = raw.find(check, p + 1)) ++checks;
  return static_cast<size_t>(std::count(raw.begin(), raw.end(), '\x01')) - checks;
}

}  // namespace

TEST(DriverAsAUserMeetsIt, RealFirmwarePace) {
  TUserRun u;
  ASSERT_TRUE(u.Tnc->Start());

  // Open from terminal mode.
  u.NewDriver();
  auto t0 = TSteady::now();
  ASSERT_TRUE(u.Drv->Open());
  std::printf("open from terminal mode: %.2f s, %zu probes\n", Seconds(t0), ProbesIn(u.Tnc->RawReceived()));
  u.StartPolling();

  // Connect.
  t0 = TSteady::now();
  u.Drv->SendCommand(1, "C N0BBB");
  ASSERT_TRUE(u.Until([&] { return u.Has("connect 1 N0BBB"); }));
  std::printf("connect: %.2f s\n", Seconds(t0));

  // 2,000 bytes from the far side.
  std::string block;
  for (int i = 0; i < 2000; ++i) block.push_back(static_cast<char>(' ' + i % 90));
  u.Data.clear();
  t0 = TSteady::now();
  u.Tnc->With([&](TFakeTncEngine& e) { e.QueueData(1, block); });
  ASSERT_TRUE(u.Until([&] { return u.Data.size() >= block.size(); }));
  const double secs = Seconds(t0);
  EXPECT_EQ(u.Data, block);
  std::printf("2000 bytes received %s in %.2f s: %.0f bytes/s\n", u.Data == block ? "intact" : "DAMAGED", secs,
              2000.0 / secs);

  // The same from a TNC that answers at once (no busy main loop).
  u.Tnc->SetPassTime(0);
  const std::string fast(20000, 'f');
  u.Data.clear();
  t0 = TSteady::now();
  u.Tnc->With([&](TFakeTncEngine& e) { e.QueueData(1, fast); });
  ASSERT_TRUE(u.Until([&] { return u.Data.size() >= fast.size(); }));
  const double fastSecs = Seconds(t0);
  EXPECT_EQ(u.Data, fast);
  EXPECT_GE(20000.0 / fastSecs, 2000.0);
  std::printf("20000 bytes from a TNC that answers at once: %.2f s, %.0f bytes/s\n", fastSecs, 20000.0 / fastSecs);
  u.Tnc->SetPassTime(100);

  // Disconnect.
  t0 = TSteady::now();
  u.Drv->SendCommand(1, "D");
  ASSERT_TRUE(u.Until([&] { return u.Has("disconnect 1"); }));
  std::printf("disconnect with its event: %.2f s\n", Seconds(t0));

  // Close: terminal mode, nothing left in its line. A loaded machine may
  // have made the driver take the slow TNC for lost: the close comes to a
  // link in host mode that has just answered.
  ASSERT_TRUE(u.Until([&] { return u.Drv->InHostmode() && !u.Drv->Resyncing(); }, 60000));
  u.Drv->SendCommand(0, "I");
  u.Drv->FlushTx();
  t0 = TSteady::now();
  u.Drv->Close();
  std::printf("close: %.2f s\n", Seconds(t0));
  EXPECT_FALSE(u.Tnc->With([](TFakeTncEngine& e) { return e.InHostmode(); }));
  EXPECT_EQ(u.Transmitted(), 0u);
  u.Tnc->With([](TFakeTncEngine& e) { e.Feed("\r"); });  // the next terminal input
  EXPECT_EQ(u.Transmitted(), 0u) << "the close left bytes in the terminal line";

  // Reopen while the TNC is in host mode: a driver that went away without
  // leaving host mode (a crash), then a new one.
  u.NewDriver();
  ASSERT_TRUE(u.Drv->Open());
  u.Drv.reset();
  ASSERT_TRUE(u.Tnc->With([](TFakeTncEngine& e) { return e.InHostmode(); }));
  u.NewDriver();
  const size_t rawBefore = u.Tnc->RawReceived().size();
  t0 = TSteady::now();
  ASSERT_TRUE(u.Drv->Open());
  std::printf("reopen while in host mode: %.2f s, %zu probes\n", Seconds(t0),
              ProbesIn(u.Tnc->RawReceived().substr(rawBefore)));
  u.StartPolling();
  u.Drv->SendCommand(1, "C N0BBB");
  ASSERT_TRUE(u.Until([&] { return u.Has("connect 1 N0BBB"); }));

  // A 20 s stall.
  size_t txBefore = u.Transmitted();
  const size_t rawAtStall = u.Tnc->RawReceived().size();
  t0 = TSteady::now();
  u.Tnc->StallFor(20000);
  ASSERT_TRUE(u.Until([&] { return u.LogStarting("Hostmode-Verlust"); }));
  const double detect = Seconds(t0);
  ASSERT_TRUE(u.Until([&] { return Seconds(t0) >= 20.0; }));
  const size_t probesWhileFrozen = ProbesIn(u.Tnc->RawReceived().substr(rawAtStall));
  EXPECT_LE(probesWhileFrozen, 8u);
  ASSERT_TRUE(u.Until([&] { return !u.Resyncs.empty() && u.Resyncs.back() && Seconds(t0) > 20.0; }, 90000));
  const double recover = Seconds(t0);
  u.Data.clear();
  u.Drv->SendInfo(1, "still there?\r");
  ASSERT_TRUE(u.Until([&] { return u.Data.find("ECHO: still there?") != std::string::npos; }));
  EXPECT_LE(recover - 20.0, 5.0);
  std::printf("20 s stall: detected after %.2f s, recovered %.2f s after its start (%.2f s after its end), "
              "%zu probe bytes written while frozen, %zu bytes transmitted meanwhile, link %s\n",
              detect, recover, recover - 20.0, probesWhileFrozen, u.Transmitted() - txBefore,
              u.Drv->GetChannelStatus(1).Connected ? "kept" : "lost");

  // A reboot into terminal mode, with a call set.
  txBefore = u.Transmitted();
  u.Logs.clear();
  u.Resyncs.clear();
  const size_t rawAtReboot = u.Tnc->RawReceived().size();
  t0 = TSteady::now();
  u.Tnc->Reboot();
  ASSERT_TRUE(u.Until([&] { return u.LogStarting("Hostmode-Verlust"); }));
  const double rdetect = Seconds(t0);
  ASSERT_TRUE(u.Until([&] { return !u.Resyncs.empty() && u.Resyncs.back(); }));
  const double rrecover = Seconds(t0);
  ASSERT_TRUE(u.Until([&] { return u.Has("disconnect 1"); }));
  const std::string after = u.Tnc->RawReceived().substr(rawAtReboot);
  const size_t beforeSwitchOn = after.find("\x18\x1bJHOST1\r");
  // A poll and the probes that go out while a TNC echoing one byte per
  // 100 ms pass shows two of them: a handful, not hundreds.
  EXPECT_LE(beforeSwitchOn, 20u);
  EXPECT_EQ(u.Transmitted(), txBefore);
  std::printf("reboot into terminal mode: detected after %.2f s, recovered after %.2f s, %zu host bytes before "
              "the switch-on, %zu bytes transmitted meanwhile, lost link reported\n",
              rdetect, rrecover, beforeSwitchOn, u.Transmitted() - txBefore);

  // Switched off for 8 s, then on: a cold restart.
  u.Logs.clear();
  u.Resyncs.clear();
  const size_t rawAtOff = u.Tnc->RawReceived().size();
  t0 = TSteady::now();
  u.Tnc->PowerCycle(8000);
  ASSERT_TRUE(u.Until([&] { return !u.Tnc->PoweredOff(); }));
  const auto back = TSteady::now();
  const size_t probesWhileOff = ProbesIn(u.Tnc->RawReceived().substr(rawAtOff));
  ASSERT_TRUE(u.Until([&] { return !u.Resyncs.empty() && u.Resyncs.back(); }));
  const double pcRecover = Seconds(back);
  EXPECT_TRUE(u.Until([&] { return u.LogStarting("TNC neu gestartet"); }));
  EXPECT_LE(pcRecover, 5.0);
  EXPECT_LE(probesWhileOff, 5u);
  std::printf("switched off 8 s: %zu probe bytes written while off, host mode back %.2f s after it was on "
              "again, restart reported: %s\n",
              probesWhileOff, pcRecover, u.LogStarting("TNC neu gestartet") ? "yes" : "no");
  u.Drv->Close();
}

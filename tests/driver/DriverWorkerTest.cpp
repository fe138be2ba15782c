// Worker loop, entering host mode, loss detection and resynchronisation,
// against FakeTnc firmware on an in-memory line. The fake clock lets the
// probing run at full speed.
#include "tests/driver/TestDrivers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

namespace {

struct TLink {
  std::shared_ptr<IClock> ClockP;
  std::shared_ptr<TPosterPump> Pump = std::make_shared<TPosterPump>();
  std::shared_ptr<TFakeTncTransport> Line;
  std::unique_ptr<TFakeLinkDriver> Drv;
  std::vector<std::string> Logs, Data;
  std::vector<bool> Resyncs;
  TEventLog Events;

  explicit TLink(bool tncInHostmode = false, std::shared_ptr<IClock> clock = std::make_shared<TFakeClock>())
      : ClockP(std::move(clock)), Line(std::make_shared<TFakeTncTransport>(tncInHostmode)) {
    Drv = std::make_unique<TFakeLinkDriver>(Line, TDriverEnv{ClockP, Pump});
    Events.Attach(*Drv);
    Drv->OnDebug = [this](TTNC3HostmodeBase*, const std::string& m) { Logs.push_back(m); };
    Drv->OnResync = [this](TTNC3HostmodeBase*, bool ok) { Resyncs.push_back(ok); };
  }
  // Pumps the GUI side until pred holds.
  bool Until(const std::function<bool()>& pred, int ms = 10000) {
    return WaitFor([&] {
      Pump->Pump();
      Drv->ProcessEvents();
      return pred();
    }, ms);
  }
  int CountLog(const std::string& line) const { return static_cast<int>(std::count(Logs.begin(), Logs.end(), line)); }
  bool HasEvent(const std::string& e) const {
    return std::find(Events.Lines.begin(), Events.Lines.end(), e) != Events.Lines.end();
  }
  // Data queued in the TNC reaches OnData through the polls.
  bool RoundTrip(const std::string& text) {
    Line->With([&](TFakeTncEngine& e) { e.QueueData(1, text); });
    return Until([&] { return HasEvent("data 1 " + text); });
  }
  // Probe bytes written: every 0x01 but the kind byte of the boundary checks.
  size_t ProbeBytes() const {
    const std::string w = Line->Written();
    const std::string check("\x00\x01\x05JHOST1", 9);
    size_t checks = 0;
    for (size_t p = w.find(check); p != std::string::npos; p = w.find(check, p + 1)) ++checks;
    return static_cast<size_t>(std::count(w.begin(), w.end(), '\x01')) - checks;
  }
};

}  // namespace

TEST(DriverWorker, EntersHostModeFromTerminalModeWithoutTopUpProbes) {
  TLink l;
  ASSERT_TRUE(l.Drv->Open());
  EXPECT_TRUE(l.Drv->InHostmode());
  EXPECT_EQ(l.Line->With([](TFakeTncEngine& e) { return e.HostmodeEntries(); }), 1);
  EXPECT_EQ(l.Line->Written().rfind("\x11\x18\x1bJHOST1\r", 0), 0u);
  EXPECT_EQ(l.ProbeBytes(), 5u);  // exactly one probe frame: the TNC is at a boundary
  l.Drv->EnablePolling(500);
  EXPECT_TRUE(l.RoundTrip("hello"));
}

TEST(DriverWorker, OpensATncThatIsAlreadyInHostMode) {
  TLink l(true);
  ASSERT_TRUE(l.Drv->Open());
  l.Drv->EnablePolling(500);
  EXPECT_TRUE(l.RoundTrip("still here"));
  EXPECT_EQ(l.Line->With([](TFakeTncEngine& e) { return e.HostmodeEntries(); }), 0);
}

TEST(DriverWorker, ResyncAfterStrayBytesRestoresTheFraming) {
  for (int k = 1; k <= 4; ++k) {
    TLink l;
    ASSERT_TRUE(l.Drv->Open());
    l.Drv->EnablePolling(500);
    ASSERT_TRUE(l.RoundTrip("before"));
    // Stray bytes on the line: the TNC is now inside a frame. No poll may
    // run into them meanwhile (its odd answer would be a second loss).
    l.Drv->SetPollingPaused(true);
    l.Line->With([&](TFakeTncEngine& e) { return e.Feed(std::string(static_cast<size_t>(k), '\x05')); });
    l.Drv->RequestResync();
    ASSERT_TRUE(l.Until([&] { return !l.Resyncs.empty(); })) << k;
    l.Drv->SetPollingPaused(false);
    EXPECT_TRUE(l.Resyncs[0]) << k;
    // A poll already on its way when polling paused may still run into the
    // stray bytes and start a second resync: each one must succeed.
    ASSERT_TRUE(l.Until([&] { return !l.Drv->Resyncing() && l.CountLog("=== RESYNC gestartet ===") == static_cast<int>(l.Resyncs.size()); })) << k;
    EXPECT_LE(l.CountLog("=== RESYNC gestartet ==="), 2) << k;
    EXPECT_EQ(l.CountLog("Resync erfolgreich"), l.CountLog("=== RESYNC gestartet ===")) << k;
    EXPECT_EQ(l.CountLog("Resync fehlgeschlagen"), 0) << k;
    EXPECT_TRUE(l.RoundTrip("after")) << k;
  }
}

TEST(DriverWorker, LinksSurvivingAResyncStillReportTheirEnd) {
  TLink l;
  ASSERT_TRUE(l.Drv->Open());
  l.Drv->EnablePolling(500);
  l.Line->With([](TFakeTncEngine& e) { e.RemoteConnect(1, "DL1ABC"); });
  ASSERT_TRUE(l.Until([&] { return l.HasEvent("connect 1 DL1ABC"); }));
  l.Drv->RequestResync();
  ASSERT_TRUE(l.Until([&] { return !l.Resyncs.empty(); }));
  EXPECT_TRUE(l.Drv->GetChannelStatus(1).Connected);
  l.Line->With([](TFakeTncEngine& e) { e.RemoteDisconnect(1); });
  EXPECT_TRUE(l.Until([&] { return l.HasEvent("disconnect 1"); }));
}

TEST(DriverWorker, NoAnswerAtAllFailsTheOpen) {
  TLink l;
  l.Line->With([](TFakeTncEngine& e) { e.SetSilent(true); });
  EXPECT_FALSE(l.Drv->Open());
  EXPECT_FALSE(l.Drv->Active());
  EXPECT_EQ(l.Logs, std::vector<std::string>{"Hostmode konnte nicht aktiviert werden"});
  EXPECT_FALSE(l.Line->IsOpen());
}

TEST(DriverWorker, SilentTncIsDetectedAndRetriedWithTheSwitchOnAndLaterAgain) {
  TLink l;
  ASSERT_TRUE(l.Drv->Open());
  l.Drv->EnablePolling(500);
  ASSERT_TRUE(l.RoundTrip("x"));
  const size_t before = l.Line->Written().size();
  l.Line->With([](TFakeTncEngine& e) { e.SetSilent(true); });
  ASSERT_TRUE(l.Until([&] { return l.Resyncs.size() >= 2; }, 20000));
  EXPECT_FALSE(l.Resyncs[0]);
  EXPECT_FALSE(l.Drv->InHostmode());
  const bool lossLogged = std::any_of(l.Logs.begin(), l.Logs.end(),
                                      [](const std::string& s) { return s.rfind("Hostmode-Verlust (rx=", 0) == 0; });
  EXPECT_TRUE(lossLogged);
  EXPECT_GE(l.CountLog("Resync fehlgeschlagen"), 2);
  // The second pass of the attempt switched host mode on again.
  EXPECT_NE(l.Line->Written().find("\x11\x18\x1bJHOST1\r", before), std::string::npos);
  // The TNC comes back: the next attempt succeeds.
  l.Line->With([](TFakeTncEngine& e) { e.SetSilent(false); });
  ASSERT_TRUE(l.Until([&] { return l.Resyncs.back(); }, 20000));
  EXPECT_TRUE(l.RoundTrip("back"));
}

TEST(DriverWorker, ReadErrorIsReportedOnceAndEmptiesTheQueue) {
  TLink l;
  ASSERT_TRUE(l.Drv->Open());
  l.Drv->HoldSending.store(true);
  l.Drv->SendInfo(1, "queued");
  l.Line->SetReadFails(true);
  ASSERT_TRUE(l.Until([&] { return l.Resyncs.size() >= 2; }, 20000));
  EXPECT_EQ(l.CountLog("Lesefehler, Resync wird ausgelöst"), 1);
  EXPECT_EQ(l.Drv->TxQueueCount(), 0u);
  EXPECT_FALSE(l.Drv->InHostmode());
}

TEST(DriverWorker, CloseDuringAResyncEndsItQuietly) {
  TLink l(false, std::make_shared<TScaledClock>());
  ASSERT_TRUE(l.Drv->Open());
  l.Line->With([](TFakeTncEngine& e) { e.SetSilent(true); });
  l.Drv->RequestResync();
  ASSERT_TRUE(WaitFor([&] { return l.Drv->Resyncing(); }));
  const auto start = std::chrono::steady_clock::now();
  l.Drv->Close();
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count(),
            1500);
  l.Pump->Pump();
  EXPECT_TRUE(l.Resyncs.empty());
  EXPECT_EQ(l.CountLog("Resync fehlgeschlagen"), 0);
  EXPECT_EQ(l.CountLog("Resync erfolgreich"), 0);
  // The framing was unknown: no "JHOST 0" was sent into it.
  EXPECT_TRUE(l.Line->With([](TFakeTncEngine& e) { return e.Commands(0).empty(); }));
}

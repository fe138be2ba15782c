// The AGWPE driver against the real server: two direwolf instances joined
// by sound, one driver on each, a real AX.25 link between them at 1200
// baud. Skipped (with a note) only when direwolf or PulseAudio are not
// installed; a rig that is installed but cannot start fails the test.
#include "driver/uDireWolfAGWPE.h"
#include "tests/driver/TestDrivers.h"
#include "tests/driver/agwpe/e2e/DirewolfRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace {

using SteadyClock = std::chrono::steady_clock;

double Seconds(SteadyClock::time_point since) {
  return std::chrono::duration<double>(SteadyClock::now() - since).count();
}

struct TStation {
  std::shared_ptr<TPosterPump> Pump = std::make_shared<TPosterPump>();
  std::unique_ptr<TTNC3HostmodeAGWPE> Drv;
  TEventLog Events;
  std::vector<std::string> Logs;
  std::string Received[kChannelTableSize];

  explicit TStation(const std::string& endpoint) {
    Drv = std::make_unique<TTNC3HostmodeAGWPE>(endpoint, 0, TDriverEnv{nullptr, Pump});
    Events.Attach(*Drv);
    Drv->OnDebug = [this](TTNC3HostmodeBase*, const std::string& m) { Logs.push_back(m); };
    Drv->OnData = [this](TTNC3HostmodeBase*, int ch, const std::string& d) {
      if (ch >= 0 && ch < kChannelTableSize) Received[ch] += d;
    };
  }
  void Pump1() {
    Pump->Pump();
    Drv->ProcessEvents();
  }
  bool Has(const std::function<bool(const std::string&)>& pred) const {
    return std::any_of(Events.Lines.begin(), Events.Lines.end(), pred);
  }
  bool HasEvent(const std::string& e) const { return Has([&](const std::string& l) { return l == e; }); }
  size_t Count(const std::string& e) const { return std::count(Events.Lines.begin(), Events.Lines.end(), e); }
  std::string Dump() const {
    std::string s;
    for (const auto& l : Events.Lines) s += "  event: " + l.substr(0, 160) + "\n";
    for (const auto& l : Logs) s += "  log: " + l + "\n";
    return s;
  }
};

// Pumps both stations until pred holds or the time is up.
bool Until(TStation& a, TStation& b, const std::function<bool()>& pred, int seconds) {
  return WaitFor([&] {
    a.Pump1();
    b.Pump1();
    return pred();
  }, seconds * 1000);
}

}  // namespace

TEST(DirewolfE2E, TwoStationsOverTheAir) {
  std::string missing;
  if (!TDirewolfRig::ToolsInstalled(missing)) GTEST_SKIP() << "skipped: not installed: " << missing;
  TDirewolfRig rig;
  ASSERT_TRUE(rig.Start()) << "the sound rig could not start: " << rig.Error();

  TStation a(rig.Endpoint(0)), b(rig.Endpoint(1));
  auto dump = [&] { return "A:\n" + a.Dump() + "B:\n" + b.Dump() + "direwolf A:\n" + rig.LogTail(0) + "\ndirewolf B:\n" + rig.LogTail(1); };

  // Login, version, port list and registration.
  ASSERT_TRUE(a.Drv->Open());
  ASSERT_TRUE(b.Drv->Open());
  // A's own call carries an SSID: registered and linked as the whole address.
  a.Drv->SendCommand(0, "I N0AAA-1");
  b.Drv->SendCommand(0, "I N0BBB");
  b.Drv->SendCommand(0, "M");
  ASSERT_TRUE(Until(a, b, [&] {
    return a.HasEvent("status 0 *** Rufzeichen N0AAA-1 registriert ***") &&
           b.HasEvent("status 0 *** Rufzeichen N0BBB registriert ***") &&
           a.HasEvent("status 0 *** AGWPE: 1 Port(s) erkannt ***") &&
           a.Has([](const std::string& l) { return l.rfind("status 0 *** Port 1: Port1 ", 0) == 0; });
  }, 15)) << dump();
  EXPECT_TRUE(a.Has([](const std::string& l) { return l.rfind("status 0 *** AGWPE Version ", 0) == 0; })) << dump();
  EXPECT_NE(a.Drv->GetVersionText(), "unbekannt");

  // Unproto with a path, seen in B's monitor.
  a.Drv->SendCommand(0, "C CQ VIA WIDE1-1");
  a.Drv->SendInfo(0, "hello all\r");
  ASSERT_TRUE(Until(a, b, [&] {
    return b.Has([](const std::string& l) {
      return l.rfind("mon 1 ", 0) == 0 && l.find("Fm N0AAA-1 To CQ Via WIDE1-1") != std::string::npos &&
             l.find("\xC2\xBB hello all") != std::string::npos;
    });
  }, 20)) << dump();

  // Connect A to B.
  const auto connectStart = SteadyClock::now();
  a.Drv->SendCommand(1, "C N0BBB");
  ASSERT_TRUE(Until(a, b, [&] { return a.HasEvent("connect 1 N0BBB") && b.HasEvent("connect 1 N0AAA-1"); }, 30)) << dump();
  const double connectSecs = Seconds(connectStart);
  EXPECT_TRUE(a.HasEvent("chstatus 1 1 N0BBB 4"));
  EXPECT_TRUE(b.HasEvent("chstatus 1 1 N0AAA-1 4"));

  // 1 KiB of every byte value from A arrives at B unchanged; text back.
  std::string kib;
  for (int i = 0; i < 1024; ++i) kib.push_back(static_cast<char>(i & 0xFF));
  const auto dataStart = SteadyClock::now();
  a.Drv->SendBinaryString(1, kib);
  ASSERT_TRUE(Until(a, b, [&] { return b.Received[1].size() >= kib.size(); }, 90)) << b.Received[1].size() << "\n" << dump();
  const double dataSecs = Seconds(dataStart);
  EXPECT_EQ(b.Received[1], kib);
  b.Drv->SendInfo(1, "thanks\r");
  ASSERT_TRUE(Until(a, b, [&] { return a.Received[1] == "thanks\r"; }, 30)) << dump();

  // Disconnect from A reaches both.
  a.Drv->SendCommand(1, "D");
  ASSERT_TRUE(Until(a, b, [&] { return a.HasEvent("disconnect 1") && b.HasEvent("disconnect 1"); }, 30)) << dump();

  std::printf("[ MEASURED ] connect %.1f s; 1024 bytes in %.1f s = %.0f bytes/s at 1200 baud\n", connectSecs, dataSecs,
              kib.size() / dataSecs);
  RecordProperty("connect_seconds", std::to_string(connectSecs));
  RecordProperty("kib_seconds", std::to_string(dataSecs));

  // A connect nobody answers, while B's server is killed and restarted.
  a.Drv->SendCommand(2, "C N0ZZZ");
  const auto noAnswerStart = SteadyClock::now();
  rig.StopServer(1);
  ASSERT_TRUE(Until(a, b, [&] { return b.HasEvent("status 0 *** TNC-Verbindung verloren ***"); }, 10)) << dump();
  ASSERT_TRUE(rig.StartServer(1)) << rig.Error();
  ASSERT_TRUE(Until(a, b, [&] {
    return b.HasEvent("status 0 *** TNC wiederverbunden ***") && b.Count("status 0 *** Rufzeichen N0BBB registriert ***") == 2;
  }, 30)) << dump();
  EXPECT_NE(std::find(b.Logs.begin(), b.Logs.end(), "TCP-Verbindung zu AGWPE verloren"), b.Logs.end());
  EXPECT_NE(std::find(b.Logs.begin(), b.Logs.end(), "AGWPE: Reconnect erfolgreich"), b.Logs.end());

  ASSERT_TRUE(Until(a, b, [&] { return a.HasEvent("status 2 *** Verbindungsaufbau mit N0ZZZ läuft (20 s)... ***"); }, 40))
      << dump();
  ASSERT_TRUE(Until(a, b, [&] {
    return a.HasEvent("status 2 *** Keine Antwort von N0ZZZ – Verbindungsversuch nach 35 s abgebrochen ***");
  }, 30)) << dump();
  EXPECT_GE(Seconds(noAnswerStart), 34.0);
  // direwolf does not confirm the abandoned attempt; the channel is freed
  // 5 s later all the same.
  ASSERT_TRUE(Until(a, b, [&] { return a.HasEvent("status 2 *** Kanal 2 getrennt ***"); }, 15)) << dump();
  // No link stood: the give-up notice told the end, no link end follows.
  EXPECT_TRUE(a.HasEvent("chstatus 2 0  0"));
  EXPECT_FALSE(a.HasEvent("disconnect 2"));

  a.Drv->Close();
  b.Drv->Close();
}

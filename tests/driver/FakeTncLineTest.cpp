// The real drivers against FakeTnc on a pseudo-terminal and on a Unix
// socket, in real time.
#include "driver/uHostmodeFactory.h"
#include "tests/driver/TestDrivers.h"
#include "tests/fakes/FakeTnc.h"
#include "tests/fakes/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// One parameter per line kind: the line the fake TNC offers and the driver kind the factory is
// asked for; Name becomes the test name's suffix through the lambda given to
// INSTANTIATE_TEST_SUITE_P.
struct TLineCase {
  const char* Name;
  TFakeTnc::TLine Line;
  TTransportKind Kind;
};

class FakeTncLine : public ::testing::TestWithParam<TLineCase> {
protected:
  TTempDir Dir;
  std::unique_ptr<TFakeTnc> Tnc;
  // The driver posts work to this pump through TDriverEnv, and Until pumps it on the test thread,
  // so posted work runs only inside Until.
  std::shared_ptr<TPosterPump> Pump = std::make_shared<TPosterPump>();
  std::unique_ptr<TTNC3HostmodeBase> Drv;
  std::vector<std::string> Logs;
  TEventLog Events;

  // Starts the fake TNC either already in host mode or not, with its socket and links placed under
  // Dir, then builds the driver on the path the TNC reports.
  void Make(bool tncInHostmode) {
    TFakeTnc::TOptions o;
    o.Line = GetParam().Line;
    o.SocketPath = Dir.File("tnn.sock");
    o.StartInHostmode = tncInHostmode;
    o.LinkDir = Dir.Path();
    Tnc = std::make_unique<TFakeTnc>(o);
    ASSERT_TRUE(Tnc->Start());
    NewDriver();
  }
  // Events is reset and attached anew so that lines from an earlier driver are never counted for
  // this one.
  void NewDriver() {
    Drv = CreateHostmodeDriver(GetParam().Kind, Tnc->Path(), 9600, TDriverEnv{nullptr, Pump});
    Events = TEventLog{};
    Events.Attach(*Drv);
    Drv->OnDebug = [this](TTNC3HostmodeBase*, const std::string& m) { Logs.push_back(m); };
  }
  // Each round runs posted work, then lets ProcessEvents hand the queued events to the handlers;
  // without these two calls Events and Logs would never fill, whatever the worker received.
  bool Until(const std::function<bool()>& pred, int ms = 15000) {
    return WaitFor([&] {
      Pump->Pump();
      Drv->ProcessEvents();
      return pred();
    }, ms);
  }
  // An event must match a whole recorded line, not a part of it.
  bool Has(const std::string& e) const {
    return std::find(Events.Lines.begin(), Events.Lines.end(), e) != Events.Lines.end();
  }
  // Two channels, of which only channel 0 is polled, with 20 passed as the polling value.
  void OpenAndPoll() {
    ASSERT_TRUE(Drv->Open());
    Drv->SetChannelCount(2);
    Drv->SetPollChannel(0, true);
    Drv->EnablePolling(20);
  }
};

}  // namespace

TEST_P(FakeTncLine, ConnectTalkMonitorAndCloseWithDeinit) {
  Make(false);
  OpenAndPoll();
  // The remote station answers each piece of info with the same text behind "echo:".
  Tnc->With([](TFakeTncEngine& e) {
    e.SetRemoteStation([](int, const std::string& info) { return std::vector<std::string>{"echo:" + info}; });
  });
  Drv->SendCommand(1, "C DL1ABC");
  ASSERT_TRUE(Until([&] { return Has("connect 1 DL1ABC"); }));
  Drv->SendInfo(1, "hi\r");
  ASSERT_TRUE(Until([&] { return Has("data 1 echo:hi\r"); }));

  Tnc->With([](TFakeTncEngine& e) {
    e.QueueMonitor("fm DL1ABC to CQ ctl UI^");
    e.QueueMonitor("fm DL2XYZ to DL1ABC ctl I21", "\rtext");
  });
  // The second monitor line arrives as a header with its text joined behind it; it was queued
  // last, so once it is there the first one is checked directly.
  ASSERT_TRUE(Until([&] { return Has("mon 0 fm DL2XYZ to DL1ABC ctl I21\rtext"); }));
  EXPECT_TRUE(Has("mon 0 fm DL1ABC to CQ ctl UI^"));

  Drv->SendCommand(1, "D");
  ASSERT_TRUE(Until([&] { return Has("disconnect 1"); }));

  // Both commands are sent just before Close, and the check below expects them as the last two
  // before the host-mode exit command.
  Drv->SendCommand(0, "Y 0");
  Drv->SendCommand(0, "@B");
  Drv->Close();
  const auto cmds = Tnc->With([](TFakeTncEngine& e) { return e.Commands(0); });
  ASSERT_GE(cmds.size(), 3u);
  EXPECT_EQ(cmds[cmds.size() - 3], "Y 0");
  EXPECT_EQ(cmds[cmds.size() - 2], "@B");
  EXPECT_EQ(cmds.back(), Drv->IsTheNetNode() ? "JHOST0" : "JHOST 0");
  EXPECT_FALSE(Tnc->With([](TFakeTncEngine& e) { return e.InHostmode(); }));
  // Both leave host mode with the bare command: a CR would stay behind in
  // the terminal-mode line.
  const std::string raw = Tnc->RawReceived();
  // The frame holds channel 0, the byte 1 and a length byte one less than the text: 5 for the six
  // characters of JHOST0, 6 for the seven of JHOST 0, so the strings are 9 and 10 bytes long,
  // counted explicitly because of the leading NUL.
  EXPECT_NE(raw.find(Drv->IsTheNetNode() ? std::string("\x00\x01\x05JHOST0", 9) : std::string("\x00\x01\x06JHOST 0", 10)),
            std::string::npos);
  EXPECT_EQ(raw.find("JHOST 0\r"), std::string::npos);
}

TEST_P(FakeTncLine, ReopensATncLeftInHostMode) {
  Make(true);
  OpenAndPoll();
  Tnc->With([](TFakeTncEngine& e) { e.QueueData(1, "ok"); });
  EXPECT_TRUE(Until([&] { return Has("data 1 ok"); }));
}

// A TNC that was not in host mode is switched on by Open, and the partial frame head is what the
// resync must get past.
TEST_P(FakeTncLine, StrayBytesFromTheTncAndAResync) {
  Make(false);
  OpenAndPoll();
  Tnc->WriteRaw(std::string("\x03\x07", 2));  // a frame head that never completes
  Drv->RequestResync();
  bool result = false;
  Drv->OnResync = [&](TTNC3HostmodeBase*, bool ok) { result = ok; };
  // First the log shows that the resync worked, then the handler reports ok; data after it must
  // arrive again.
  ASSERT_TRUE(Until([&] { return std::find(Logs.begin(), Logs.end(), "Resync erfolgreich") != Logs.end(); }));
  ASSERT_TRUE(Until([&] { return result; }));
  Tnc->With([](TFakeTncEngine& e) { e.QueueData(1, "after"); });
  EXPECT_TRUE(Until([&] { return Has("data 1 after"); }));
}

TEST_P(FakeTncLine, ALineThatFailsIsReportedOnceAndReopenedWhenItIsBack) {
  Make(false);
  OpenAndPoll();
  // The line goes away under the driver, which must drop out of host mode and log the read error.
  Tnc->PullLine();
  ASSERT_TRUE(Until([&] { return !Drv->InHostmode(); }));
  ASSERT_TRUE(Until([&] {
    return std::find(Logs.begin(), Logs.end(), "Lesefehler, Resync wird ausgelöst") != Logs.end();
  }));
  // A short wait and one more pump give a repeated message time to appear before it is counted.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  Pump->Pump();
  EXPECT_EQ(std::count(Logs.begin(), Logs.end(), "Lesefehler, Resync wird ausgelöst"), 1);
  // Not a flood of attempts on the dead descriptor: one, then one per 5 s.
  EXPECT_LE(Drv->ResyncAttempts(), 2);
  ASSERT_TRUE(Tnc->PlugLine());
  // 20 s instead of the default, since retries after the failure come only every few seconds.
  ASSERT_TRUE(Until([&] { return Drv->InHostmode(); }, 20000));
  Tnc->With([](TFakeTncEngine& e) { e.QueueData(1, "back"); });
  EXPECT_TRUE(Until([&] { return Has("data 1 back"); }));
  // The whole outage, from pull to plug, starts exactly one resync.
  EXPECT_EQ(std::count(Logs.begin(), Logs.end(), "=== RESYNC gestartet ==="), 1);
  Drv->Close();
  EXPECT_FALSE(Drv->Active());
}

// The pty line is run under both serial kinds; the socket line only under the TheNetNode socket
// kind.
INSTANTIATE_TEST_SUITE_P(Lines, FakeTncLine,
                         ::testing::Values(TLineCase{"SerialPty", TFakeTnc::TLine::Pty, tkWA8DEDSerial},
                                           TLineCase{"NodeSocket", TFakeTnc::TLine::UnixSocket, tkTNNSocket},
                                           TLineCase{"NodeSerialPty", TFakeTnc::TLine::Pty, tkTNNSerial}),
                         [](const auto& info) { return std::string(info.param.Name); });

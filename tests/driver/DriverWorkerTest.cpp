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
  // Probe bytes written before host mode was found: every 0x01 ahead of
  // the last boundary check but the kind bytes of earlier checks. What
  // follows the check (the open's state queries) is host-mode traffic.
  size_t ProbeBytes() const {
    const std::string all = Line->Written();
    const std::string check("\x00\x01\x05JHOST1", 9);
    const std::string w = all.substr(0, std::min(all.rfind(check), all.size()));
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
  // Probes first: a TNC in terminal mode echoes them, and only then gets
  // the switch-on.
  const std::string w = l.Line->Written();
  const size_t on = w.find("\x11\x18\x1bJHOST1\r");
  ASSERT_NE(on, std::string::npos);
  EXPECT_GE(on, 1u);
  EXPECT_EQ(w.substr(0, on).find_first_not_of('\x01'), std::string::npos);
  // Then exactly two probe frames: one finds host mode, the next, a probe
  // at a time, shows where its frames end.
  EXPECT_EQ(l.ProbeBytes(), on + 10);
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

TEST(DriverWorker, AFrameRejectOnALinkedChannelRaisesNoDisconnect) {
  TLink l;
  ASSERT_TRUE(l.Drv->Open());
  l.Drv->EnablePolling(500);
  l.Line->With([](TFakeTncEngine& e) { e.RemoteConnect(1, "DL1ABC"); });
  ASSERT_TRUE(l.Until([&] { return l.HasEvent("connect 1 DL1ABC"); }));
  l.Line->With([](TFakeTncEngine& e) {
    e.QueueLinkMessage(1, "(1) FRAME REJECT fm DL1ABC (110000)");
    e.QueueLinkMessage(1, "(1) PID changed to (CF)");
  });
  ASSERT_TRUE(l.Until([&] { return l.HasEvent("status 1 (1) PID changed to (CF)"); }));
  EXPECT_TRUE(l.HasEvent("status 1 (1) FRAME REJECT fm DL1ABC (110000)"));
  EXPECT_FALSE(l.HasEvent("disconnect 1"));
  EXPECT_EQ(l.Drv->GetChannelStatus(1), (TChannelStatus{true, "DL1ABC", 4}));
  // The link goes on: its real end is still reported.
  l.Line->With([](TFakeTncEngine& e) { e.RemoteDisconnect(1); });
  EXPECT_TRUE(l.Until([&] { return l.HasEvent("disconnect 1"); }));
}

TEST(DriverWorker, AResyncKeepsTheQueueAndWhatWaitedGoesOutAfterIt) {
  TLink l;
  ASSERT_TRUE(l.Drv->Open());
  l.Drv->EnablePolling(500);
  l.Line->With([](TFakeTncEngine& e) { e.RemoteConnect(1, "DL1ABC"); });
  ASSERT_TRUE(l.Until([&] { return l.HasEvent("connect 1 DL1ABC"); }));
  l.Drv->HoldSending.store(true);
  ASSERT_TRUE(l.Drv->SendTyped(1, "getippt\r"));
  ASSERT_TRUE(l.Drv->SendInfo(1, std::string(300, 'b')));  // two blocks
  l.Drv->RequestResync();
  ASSERT_TRUE(l.Until([&] { return !l.Resyncs.empty(); }));
  EXPECT_TRUE(l.Resyncs[0]);
  EXPECT_EQ(l.Drv->TxQueueCount(), 3u);
  const size_t after = l.Line->Written().size();
  l.Drv->HoldSending.store(false);
  ASSERT_TRUE(l.Until([&] { return l.Drv->TxQueueCount() == 0; }));
  ASSERT_TRUE(l.Until([&] {
    return l.Line->With([](TFakeTncEngine& e) { return e.Infos(1).size() >= 3; });
  }));
  const auto info = l.Line->With([](TFakeTncEngine& e) { return e.Infos(1); });
  EXPECT_EQ(info[0], "getippt\r");  // in order, each whole
  EXPECT_EQ(info[1] + info[2], std::string(300, 'b'));
  EXPECT_NE(l.Line->Written().find("getippt\r", after), std::string::npos);
  EXPECT_EQ(l.Drv->TxQueueClears(1), 0u);
  EXPECT_TRUE(l.Drv->TakeNotSent().empty());
}

TEST(DriverWorker, WhatWaitedForALinkThatIsGoneAfterTheResyncIsNamedPerChannel) {
  TLink l;
  ASSERT_TRUE(l.Drv->Open());
  l.Drv->EnablePolling(500);
  std::vector<int> notSentEvents;
  l.Drv->OnParameter = [&](TTNC3HostmodeBase*, int ch, const std::string& p, const std::string&) {
    if (p == kParamNotSent) notSentEvents.push_back(ch);
  };
  l.Line->With([](TFakeTncEngine& e) {
    e.RemoteConnect(1, "DL1ABC");
    e.RemoteConnect(2, "DL2XYZ");
  });
  ASSERT_TRUE(l.Until([&] { return l.HasEvent("connect 2 DL2XYZ"); }));
  l.Drv->HoldSending.store(true);
  ASSERT_TRUE(l.Drv->SendTyped(1, "hallo\r"));
  ASSERT_TRUE(l.Drv->SendInfo(1, "Ausgabe"));
  ASSERT_TRUE(l.Drv->SendTyped(1, std::string(300, 'x') + "\r"));  // one line, two pieces
  ASSERT_TRUE(l.Drv->SendTyped(2, "an zwei\r"));
  l.Drv->SendCommand(0, "M N");
  // The TNC restarts behind the line: its links are gone, nothing says so.
  l.Line->With([](TFakeTncEngine& e) { e.RebootIntoTerminalMode(); });
  l.Drv->RequestResync();
  ASSERT_TRUE(l.Until([&] { return !l.Resyncs.empty() && notSentEvents.size() >= 2; }, 20000));
  EXPECT_TRUE(l.Resyncs[0]);
  ASSERT_TRUE(l.Until([&] { return l.HasEvent("disconnect 1") && l.HasEvent("disconnect 2"); }));
  auto reports = l.Drv->TakeNotSent();
  std::sort(reports.begin(), reports.end(), [](const TTxNotSent& a, const TTxNotSent& b) { return a.Channel < b.Channel; });
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].Channel, 1);
  EXPECT_EQ(reports[0].Typed, (std::vector<std::string>{"hallo\r", std::string(300, 'x') + "\r"}));
  EXPECT_EQ(reports[0].OtherBytes, 7u);
  EXPECT_EQ(reports[1].Channel, 2);
  EXPECT_EQ(reports[1].Typed, (std::vector<std::string>{"an zwei\r"}));
  EXPECT_EQ(l.Drv->TxQueueClears(1), 1u);
  EXPECT_EQ(l.Drv->TxQueueClears(3), 0u);
  // The command for the TNC itself stays and goes.
  l.Drv->HoldSending.store(false);
  ASSERT_TRUE(l.Until([&] { return l.Drv->TxQueueCount() == 0; }));
  EXPECT_TRUE(l.Until([&] {
    return l.Line->With([](TFakeTncEngine& e) {
      const auto& c = e.Commands(0);
      return std::find(c.begin(), c.end(), "M N") != c.end();
    });
  }));
  EXPECT_EQ(l.Line->Written().find("hallo"), std::string::npos);
}

TEST(DriverWorker, ACutWriteTakesOffTheRestOfItsLineOrFileAndNamesTheWholeLineOnce) {
  const std::string line300 = std::string(299, 'a') + "\r";
  const std::string line600 = std::string(250, 'p') + std::string(250, 'q') + std::string(99, 'r') + "\r";
  auto frameOf = [](const std::string& data) { return [data](const std::string& w) { return w.find(data) != std::string::npos; }; };
  struct TCase {
    const char* Name;
    std::function<void(TTNC3HostmodeBase&)> Queue;
    std::function<bool(const std::string&)> Cut;  // the write that is cut
    std::vector<std::string> Typed;             // named
    size_t OtherBytes;
    std::vector<std::string> Reached;           // what the station got
  };
  const std::vector<TCase> cases = {
      {"first piece of a 300-byte line", [&](TTNC3HostmodeBase& d) { d.SendTyped(1, line300); },
       frameOf(std::string(250, 'a')), {line300}, 0, {}},
      {"middle piece of a three-piece line", [&](TTNC3HostmodeBase& d) { d.SendTyped(1, line600); },
       frameOf(std::string(250, 'q')), {line600}, 0, {std::string(250, 'p')}},
      {"a file block: the later ones go too", [&](TTNC3HostmodeBase& d) {
         for (char c : std::string("ABCDE")) d.SendBinary(1, std::vector<uint8_t>(128, static_cast<uint8_t>(c)));
       },
       frameOf(std::string(128, 'B')), {}, 4 * 128, {std::string(128, 'A')}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TLink l;
    ASSERT_TRUE(l.Drv->Open());
    l.Drv->EnablePolling(500);
    std::vector<std::string> params;
    l.Drv->OnParameter = [&](TTNC3HostmodeBase*, int, const std::string& p, const std::string&) { params.push_back(p); };
    l.Line->With([](TFakeTncEngine& e) { e.RemoteConnect(1, "DL1ABC"); });
    ASSERT_TRUE(l.Until([&] { return l.HasEvent("connect 1 DL1ABC"); }));
    l.Drv->HoldSending.store(true);
    l.Line->CutWriteWhen(c.Cut);
    c.Queue(*l.Drv);
    l.Drv->HoldSending.store(false);
    ASSERT_TRUE(l.Until([&] { return !l.Resyncs.empty() && !params.empty(); }, 20000));
    EXPECT_TRUE(l.Resyncs.back());
    EXPECT_EQ(l.Line->CutWrites(), 1);
    EXPECT_EQ(std::count(params.begin(), params.end(), kParamNotSent), 1);
    const auto reports = l.Drv->TakeNotSent();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].WriteCut);
    EXPECT_EQ(reports[0].Typed, c.Typed);
    EXPECT_EQ(reports[0].OtherBytes, c.OtherBytes);
    EXPECT_EQ(l.Drv->TxQueueCount(), 0u);
    // After a cut file block no block of a file is taken until the end of
    // the transfer was given to the link; then text goes, and a new file.
    if (c.OtherBytes > 0) {
      EXPECT_FALSE(l.Drv->SendBinary(1, std::vector<uint8_t>(128, 'F')));
      EXPECT_TRUE(l.Drv->SendInfo(1, "#ABORT#\r"));
      EXPECT_TRUE(l.Drv->SendBinary(1, std::vector<uint8_t>(128, 'G')));
    } else {
      EXPECT_TRUE(l.Drv->SendTyped(1, "danach\r"));
    }
    ASSERT_TRUE(l.Until([&] { return l.Drv->TxQueueCount() == 0; }));
    ASSERT_TRUE(l.RoundTrip("sync"));
    auto reached = l.Line->With([](TFakeTncEngine& e) { return e.Infos(1); });
    const std::vector<std::string> after =
        c.OtherBytes > 0 ? std::vector<std::string>{"#ABORT#\r", std::string(128, 'G')} : std::vector<std::string>{"danach\r"};
    std::vector<std::string> expected = c.Reached;
    expected.insert(expected.end(), after.begin(), after.end());
    EXPECT_EQ(reached, expected);
  }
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
  // It gets the switch-on only every third attempt: in host mode it would
  // read it as the start of a long frame. The loss is told once, however
  // many attempts fail.
  ASSERT_TRUE(l.Until([&] { return l.Drv->ResyncAttempts() >= 4; }, 20000));
  ASSERT_EQ(l.Resyncs.size(), 1u);
  EXPECT_FALSE(l.Resyncs[0]);
  EXPECT_FALSE(l.Drv->InHostmode());
  const bool lossLogged = std::any_of(l.Logs.begin(), l.Logs.end(),
                                      [](const std::string& s) { return s.rfind("Hostmode-Verlust (rx=", 0) == 0; });
  EXPECT_TRUE(lossLogged);
  // The failure is told once, by the window (OnResync above), not again
  // in the log.
  EXPECT_EQ(l.CountLog("Resync fehlgeschlagen"), 0);
  EXPECT_EQ(l.CountLog("=== RESYNC gestartet ==="), 1);
  // The second pass of the third attempt switched host mode on again.
  EXPECT_NE(l.Line->Written().find("\x11\x18\x1bJHOST1\r", before), std::string::npos);
  // The TNC comes back: the next attempt succeeds.
  l.Line->With([](TFakeTncEngine& e) { e.SetSilent(false); });
  ASSERT_TRUE(l.Until([&] { return l.Resyncs.size() == 2 && l.Resyncs.back(); }, 20000));
  EXPECT_EQ(l.CountLog("Resync erfolgreich"), 1);
  EXPECT_TRUE(l.RoundTrip("back"));
}

TEST(DriverWorker, ALineThatFailsIsReopenedEveryFiveSecondsToldOnceAndKeepsTheQueue) {
  TLink l;
  ASSERT_TRUE(l.Drv->Open());
  l.Drv->EnablePolling(500);
  l.Drv->HoldSending.store(true);
  l.Drv->SendTyped(1, "queued\r");
  l.Line->SetReadFails(true);
  ASSERT_TRUE(l.Until([&] { return l.Drv->ResyncAttempts() >= 1; }, 20000));
  // The attempts begun between two looks are 5 s apart on the driver's clock.
  const int a1 = l.Drv->ResyncAttempts();
  const uint64_t t1 = l.ClockP->NowMs();
  ASSERT_TRUE(l.Until([&] { return l.Drv->ResyncAttempts() >= a1 + 3; }, 20000));
  const uint64_t t2 = l.ClockP->NowMs();
  const int a2 = l.Drv->ResyncAttempts();
  EXPECT_GE(t2 - t1, static_cast<uint64_t>(a2 - a1 - 1) * kResyncRetryMs);
  EXPECT_EQ(l.CountLog("Lesefehler, Resync wird ausgelöst"), 1);
  EXPECT_EQ(l.CountLog("=== RESYNC gestartet ==="), 1);
  ASSERT_EQ(l.Resyncs.size(), 1u);  // the first failure only
  EXPECT_FALSE(l.Resyncs[0]);
  EXPECT_EQ(l.Drv->TxQueueCount(), 1u);  // kept for when the line is back
  EXPECT_FALSE(l.Drv->InHostmode());
  // Every attempt closed the descriptor that reported the line gone and
  // opened it anew; one attempt per 5 s, not one a millisecond.
  EXPECT_GE(l.Line->CloseCount(), 4);
  const auto writes = l.Line->WithWritten([](TFakeTncEngine&, const std::string& w) { return w.size(); });
  l.Drv->HoldSending.store(false);
  // The line comes back: found at the next attempt, reported as back (the
  // TNC ran on in host mode, it did not restart) so the init goes again,
  // and the line typed meanwhile goes out.
  l.Line->SetReadFails(false);
  bool restarted = false, back = false;
  l.Drv->OnParameter = [&](TTNC3HostmodeBase*, int, const std::string& p, const std::string&) {
    restarted = restarted || p == kParamTncRestarted;
    back = back || p == kParamLineBack;
  };
  ASSERT_TRUE(l.Until([&] { return l.Resyncs.size() == 2 && l.Resyncs.back(); }, 20000));
  EXPECT_EQ(l.CountLog("Resync erfolgreich"), 1);
  EXPECT_TRUE(l.Until([&] { return back; }, 20000));
  EXPECT_FALSE(restarted);
  EXPECT_FALSE(std::any_of(l.Logs.begin(), l.Logs.end(),
                           [](const std::string& s) { return s.rfind("TNC neu gestartet", 0) == 0; }));
  ASSERT_TRUE(l.Until([&] { return l.Line->Written().find("queued\r", writes) != std::string::npos; }, 20000));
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

namespace {

// Parameter events (own call, restart) as "name value" lines.
std::vector<std::string> Parameters(TLink& l) {
  std::vector<std::string> r;
  for (const auto& e : l.Events.Lines)
    if (e.rfind("param ", 0) == 0) r.push_back(e.substr(6));
  return r;
}

bool SawParameter(TLink& l, const std::string& p) {
  const auto ps = Parameters(l);
  return std::find(ps.begin(), ps.end(), p) != ps.end();
}

void RecordParameters(TLink& l) {
  l.Drv->OnParameter = [&l](TTNC3HostmodeBase*, int, const std::string& p, const std::string& v) {
    l.Events.Lines.push_back("param " + p + " " + v);
  };
}

size_t Count(const std::string& hay, const std::string& needle) {
  size_t n = 0;
  for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++n;
  return n;
}


// Probe bytes among timed writes from a time on (boundary checks aside).
// Probe bytes written in [from, to): writes of nothing but 0x01. The
// polls and commands that went out before the TNC froze carry 0x01 as
// their code byte and are not probes.
size_t ProbesFrom(const std::vector<std::pair<uint64_t, std::string>>& writes, uint64_t from, uint64_t to) {
  size_t n = 0;
  for (const auto& [at, bytes] : writes)
    if (at >= from && at < to && !bytes.empty() && bytes.find_first_not_of('\x01') == std::string::npos)
      n += bytes.size();
  return n;
}

// When the last boundary check went out: host mode is back right after it.
uint64_t LastCheckAt(const std::vector<std::pair<uint64_t, std::string>>& writes) {
  uint64_t at = 0;
  for (const auto& [t, bytes] : writes)
    if (bytes == std::string("\x00\x01\x05JHOST1", 9)) at = t;
  return at;
}

// A link whose firmware runs on the driver's (fake) clock.
void UseClockedLine(TLink& l) {
  l.Line = std::make_shared<TFakeTncTransport>(false, l.ClockP);
  l.Drv = std::make_unique<TFakeLinkDriver>(l.Line, TDriverEnv{l.ClockP, l.Pump});
  l.Events = TEventLog{};
  l.Events.Attach(*l.Drv);
  l.Drv->OnDebug = [&l](TTNC3HostmodeBase*, const std::string& m) { l.Logs.push_back(m); };
  l.Drv->OnResync = [&l](TTNC3HostmodeBase*, bool ok) { l.Resyncs.push_back(ok); };
  RecordParameters(l);
}

}  // namespace

TEST(DriverWorker, AColdRestartIsSwitchedOnAtItsFirstEchoAndReportedWithTheCallItHolds) {
  // Restarted behind the line at once (the next poll is echoed), or
  // switched off for 10 s first (what is sent is lost, the answer time-out
  // finds it).
  for (const bool offFirst : {false, true}) {
    TLink l;
    UseClockedLine(l);
    l.Line->With([](TFakeTncEngine& e) { e.SetOwnCall("N0AAA"); });
    l.Drv->SetMyCall("N0AAA");
    ASSERT_TRUE(l.Drv->Open());
    l.Drv->EnablePolling(500);
    ASSERT_TRUE(l.RoundTrip("before"));
    const size_t before = l.Line->Written().size();
    uint64_t t0 = 0, back = 0;
    if (offFirst) {
      t0 = l.Line->PowerOffFor(10000);
      back = t0 + 10000;
    } else {
      t0 = back = l.Line->With([&](TFakeTncEngine& e) {
        e.RebootIntoTerminalMode();
        return l.ClockP->NowMs();
      });
    }
    // The restart comes with the events, the resync's result by its own
    // post: either may be handled first, so wait for both.
    ASSERT_TRUE(l.Until([&] {
      return SawParameter(l, std::string(kParamTncRestarted) + " ") && !l.Resyncs.empty() && l.Resyncs.back();
    })) << offFirst;
    EXPECT_TRUE(SawParameter(l, std::string(kParamOwnCall) + " ")) << offFirst;
    const auto writes = l.Line->TimedWrites();
    EXPECT_LE(LastCheckAt(writes), back + 5000) << offFirst << ": host mode back late";
    // Into the switched-off TNC: one probe now and then.
    EXPECT_LE(ProbesFrom(writes, t0, back), offFirst ? 5u : 0u) << offFirst;
    const std::string after = l.Line->Written().substr(before);
    const size_t switchOn = after.find("\x11\x18\x1bJHOST1\r");
    ASSERT_NE(switchOn, std::string::npos) << offFirst;
    EXPECT_EQ(Count(after, "\x11\x18\x1bJHOST1\r"), 1u) << offFirst;
    // Echoed probes are no answers: a few of them, then the switch-on.
    EXPECT_LE(ProbesFrom(writes, back, LastCheckAt(writes)), 12u) << offFirst;
    EXPECT_EQ(l.Line->With([](TFakeTncEngine& e) { return e.HostmodeEntries(); }), 2) << offFirst;
    EXPECT_TRUE(l.RoundTrip("after")) << offFirst;
  }
}

TEST(DriverWorker, AResyncReportsARestartOnlyWhenTheTncLostItsCall) {
  TLink l;
  RecordParameters(l);
  l.Drv->SetMyCall("N0AAA-0");
  ASSERT_TRUE(l.Drv->Open());
  l.Line->With([](TFakeTncEngine& e) { e.SetOwnCall("N0AAA"); });
  l.Drv->RequestResync();
  ASSERT_TRUE(l.Until([&] { return SawParameter(l, std::string(kParamOwnCall) + " N0AAA"); }));
  EXPECT_EQ(Parameters(l), std::vector<std::string>{std::string(kParamOwnCall) + " N0AAA"});
  // Still in host mode, but set back to no call (a restart too quick to
  // be noticed otherwise).
  l.Line->With([](TFakeTncEngine& e) { e.SetOwnCall(""); });
  l.Drv->RequestResync();
  ASSERT_TRUE(l.Until([&] { return SawParameter(l, std::string(kParamTncRestarted) + " "); }));
  // An "I" the session sends shows the call too.
  l.Drv->SendCommand(0, "I");
  ASSERT_TRUE(l.Until([&] { return Parameters(l).size() == 4; }));
  EXPECT_EQ(Parameters(l).back(), std::string(kParamOwnCall) + " ");
}

TEST(DriverWorker, AFrozenTncGetsAProbeNowAndThenAndIsFoundAtOnceWhenItAnswersAgain) {
  TLink l;
  UseClockedLine(l);
  ASSERT_TRUE(l.Drv->Open());
  l.Drv->EnablePolling(500);
  l.Line->With([](TFakeTncEngine& e) { e.RemoteConnect(1, "DL1ABC"); });
  ASSERT_TRUE(l.Until([&] { return l.HasEvent("connect 1 DL1ABC"); }));
  const uint64_t t0 = l.Line->StallFor(20000);
  ASSERT_TRUE(l.Until([&] { return l.ClockP->NowMs() > t0 + 20000 && !l.Resyncs.empty() && l.Resyncs.back(); },
                      60000));
  const auto writes = l.Line->TimedWrites();
  EXPECT_LE(ProbesFrom(writes, t0, t0 + 20000), 8u);
  EXPECT_LE(LastCheckAt(writes), t0 + 20000 + 5000) << "host mode back late";
  // Nothing of the probing reached the station, and the link stays up
  // without a second connect.
  EXPECT_TRUE(l.RoundTrip("after"));
  EXPECT_EQ(std::count(l.Events.Lines.begin(), l.Events.Lines.end(), "connect 1 DL1ABC"), 1);
  EXPECT_TRUE(l.Line->With([](TFakeTncEngine& e) { return e.Infos(1).empty(); }));
  EXPECT_EQ(Count(l.Line->Written(), "\x18\x1bJHOST1\r"), 1u) << "only the open's switch-on";
}

TEST(DriverWorker, ALinkUpBeforeTheOpenIsTheStartNotAConnectAndItsEndIsReported) {
  auto line = std::make_shared<TFakeTncTransport>();
  {
    // The run before: the link comes up and is seen.
    TLink first;
    first.Line = line;
    first.Drv = std::make_unique<TFakeLinkDriver>(line, TDriverEnv{first.ClockP, first.Pump});
    first.Events.Attach(*first.Drv);
    ASSERT_TRUE(first.Drv->Open());
    first.Drv->EnablePolling(500);
    line->With([](TFakeTncEngine& e) { e.RemoteConnect(2, "DL1ABC"); });
    ASSERT_TRUE(first.Until([&] { return first.HasEvent("connect 2 DL1ABC"); }));
    first.Drv->Close();
  }
  TLink l;
  l.Line = line;
  l.Drv = std::make_unique<TFakeLinkDriver>(line, TDriverEnv{l.ClockP, l.Pump});
  l.Events.Attach(*l.Drv);
  l.Drv->OnResync = [&l](TTNC3HostmodeBase*, bool ok) { l.Resyncs.push_back(ok); };
  ASSERT_TRUE(l.Drv->Open());
  l.Drv->EnablePolling(500);
  ASSERT_TRUE(l.Until([&] { return l.Drv->GetChannelStatus(2).Connected; }));
  EXPECT_EQ(l.Drv->GetChannelStatus(2).RemoteCall, "DL1ABC");
  l.Drv->RequestResync();
  ASSERT_TRUE(l.Until([&] { return !l.Resyncs.empty(); }));
  EXPECT_TRUE(l.RoundTrip("still linked"));
  for (const auto& e : l.Events.Lines) EXPECT_NE(e.rfind("connect", 0), 0u) << e;
  line->With([](TFakeTncEngine& e) { e.RemoteDisconnect(2); });
  EXPECT_TRUE(l.Until([&] { return l.HasEvent("disconnect 2"); }));
}

TEST(DriverWorker, AnAnswerIsAnEventBeforeTheQueueCountsAsSent) {
  TLink l;
  ASSERT_TRUE(l.Drv->Open());
  // The close shows the deinit answers as soon as the queue is through:
  // they must be there by then, every time.
  for (int i = 0; i < 30; ++i) {
    l.Drv->SendCommand(0, "U 1 " + std::string(80, 'x'));
    l.Drv->FlushTx();
    l.Drv->ProcessEvents();
    ASSERT_TRUE(l.HasEvent("status 0 FEHLER: MESSAGE TOO LONG")) << i;
    l.Events.Lines.clear();
  }
}

namespace {

// The TNC on an in-memory line, left by an earlier run (its host mode, its
// links and what it holds of a frame survive the program).
TLink OnLine(std::shared_ptr<TFakeTncTransport> line) {
  TLink l;
  l.Line = std::move(line);
  l.Drv = std::make_unique<TFakeLinkDriver>(l.Line, TDriverEnv{l.ClockP, l.Pump});
  l.Events.Attach(*l.Drv);
  l.Drv->OnDebug = [&l](TTNC3HostmodeBase*, const std::string& m) { l.Logs.push_back(m); };
  l.Drv->OnResync = [&l](TTNC3HostmodeBase*, bool ok) { l.Resyncs.push_back(ok); };
  return l;
}

// The TNC is at a frame boundary: the check frame is answered exactly 00 00.
bool AtBoundary(TFakeTncTransport& line) {
  return line.With([](TFakeTncEngine& e) { return e.Feed(std::string("\x00\x01\x05JHOST1", 9)); }) ==
         std::string(2, '\0');
}

}  // namespace

// Probes an earlier run left in the TNC (it stopped during a loss) make it
// read the switch-on as channel 1, code 0x11, length 0x18: a frame of
// information to the station linked there. The open finds the boundary
// first, with probes, which only ever make command frames.
TEST(DriverWorker, AnOpenFindsTheBoundaryBeforeItWritesAnythingThatCouldBeAFrame) {
  for (int left = 0; left <= 4; ++left) {
    auto line = std::make_shared<TFakeTncTransport>(true);
    line->With([&](TFakeTncEngine& e) {
      e.RemoteConnect(1, "N0BBB");
      e.Feed(std::string(static_cast<size_t>(left), '\x01'));
    });
    TLink l = OnLine(line);
    ASSERT_TRUE(l.Drv->Open()) << left;
    l.Drv->EnablePolling(500);
    ASSERT_TRUE(l.Until([&] { return l.Drv->GetChannelStatus(1).Connected; })) << left;
    EXPECT_TRUE(line->With([](TFakeTncEngine& e) { return e.Infos(1).empty(); })) << left;
    EXPECT_EQ(line->With([](TFakeTncEngine& e) { return e.HostmodeEntries(); }), 0) << left;
    EXPECT_EQ(line->Written().find("\x18\x1bJHOST1"), std::string::npos) << left << ": no switch-on needed";
    EXPECT_TRUE(l.RoundTrip("ok")) << left;
  }
}

// A TNC in host mode answers the probes with host-mode errors, but its
// answer to every boundary check comes garbled (a slow TNC on a loaded
// line): neither the open nor a resync may switch host mode on into it.
// The switch-on read as a frame in the middle of the probes' frame is a
// frame of information to the station linked on channel 1.
TEST(DriverWorker, ATncThatAnswersInHostModeNeverGetsTheSwitchOn) {
  for (const bool resync : {false, true}) {
    auto line = std::make_shared<TFakeTncTransport>(true);
    line->With([](TFakeTncEngine& e) { e.RemoteConnect(1, "N0BBB"); });
    TLink l = OnLine(line);
    if (resync) {
      ASSERT_TRUE(l.Drv->Open());
      l.Drv->EnablePolling(500);
      ASSERT_TRUE(l.Until([&] { return l.Drv->GetChannelStatus(1).Connected; }));
    }
    const size_t before = line->Written().size();
    line->SetWriteHook([](const std::string& written) {
      return written.find("JHOST1") != std::string::npos ? std::string("\x05") : std::string();
    });
    if (resync) {
      l.Drv->RequestResync();
      ASSERT_TRUE(l.Until([&] { return !l.Resyncs.empty(); }, 60000));
      EXPECT_FALSE(l.Resyncs.back());
    } else {
      EXPECT_FALSE(l.Drv->Open());
    }
    EXPECT_EQ(line->Written().find("\x18\x1bJHOST1", before), std::string::npos) << resync;
    EXPECT_TRUE(line->With([](TFakeTncEngine& e) { return e.Infos(1).empty(); })) << resync;
    l.Drv->Close();
  }
}

// A TNC in host mode whose answers reach us later than the fast probes
// follow each other: when the answer to a probe frame comes, more probes
// are already on their way, the first bytes of the next frame. The check
// frame sent then was read from the middle of that frame: its code byte
// made information to the station on channel 1, or the rest of it a long
// frame that the open gave up on. The boundary is found by single probes
// first, each given time for its answer; a resync does the same.
TEST(DriverWorker, AnOpenOfAHostModeTncWhoseAnswersLagSendsTheStationNothing) {
  for (const uint32_t lagMs : {25u, 45u, 65u, 85u, 105u}) {
    TLink l;
    l.Line = std::make_shared<TFakeTncTransport>(true, l.ClockP);
    l.Line->With([](TFakeTncEngine& e) { e.RemoteConnect(1, "N0BBB"); });
    l.Line->SetAnswerLag(lagMs);
    l.Drv = std::make_unique<TFakeLinkDriver>(l.Line, TDriverEnv{l.ClockP, l.Pump});
    l.Drv->OnResync = [&l](TTNC3HostmodeBase*, bool ok) { l.Resyncs.push_back(ok); };
    ASSERT_TRUE(l.Drv->Open()) << lagMs;
    // A resync asked for by the operator probes the same way.
    l.Drv->RequestResync();
    ASSERT_TRUE(l.Until([&] { return !l.Resyncs.empty(); })) << lagMs;
    EXPECT_TRUE(l.Resyncs.back()) << lagMs;
    EXPECT_EQ(l.Line->Written().find("\x18\x1bJHOST1"), std::string::npos) << lagMs;
    EXPECT_TRUE(l.Line->With([](TFakeTncEngine& e) { return e.Infos(1).empty(); })) << lagMs;
    l.Drv->Close();
  }
}

// The close comes while a resync waits for the answer to its first probe
// (the TNC went silent with a station linked on channel 1): the probe
// frame begun is finished, and the next open sends nothing to the station.
TEST(DriverWorker, ACloseDuringProbingLeavesNoHalfFrameAndTheNextOpenSendsTheStationNothing) {
  auto line = std::make_shared<TFakeTncTransport>(true);
  line->With([](TFakeTncEngine& e) { e.RemoteConnect(1, "N0BBB"); });
  {
    TLink first = OnLine(line);
    ASSERT_TRUE(first.Drv->Open());
    first.Drv->EnablePolling(500);
    ASSERT_TRUE(first.Until([&] { return first.HasEvent("connect 1 N0BBB"); }));
    // The first lone probe after the silence began is held on the line
    // until the close has asked the worker to stop.
    std::atomic<bool> silent{false}, held{false}, release{false};
    line->SetWriteHook([&](const std::string& w) {
      if (silent.load() && w == "\x01" && !held.exchange(true))
        while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return std::string();
    });
    line->With([](TFakeTncEngine& e) { e.SetSilent(true); });
    silent.store(true);
    ASSERT_TRUE(WaitFor([&] { return held.load(); }, 30000));
    std::thread releaser([&] {
      WaitFor([&] { return first.Drv->StopRequested(); });
      release.store(true);
    });
    first.Drv->Close();
    releaser.join();
    line->SetWriteHook(nullptr);
  }
  line->With([](TFakeTncEngine& e) { e.SetSilent(false); });
  EXPECT_TRUE(AtBoundary(*line)) << "a half frame was left in the TNC";
  TLink next = OnLine(line);
  ASSERT_TRUE(next.Drv->Open());
  next.Drv->EnablePolling(500);
  EXPECT_TRUE(next.RoundTrip("ok"));
  EXPECT_TRUE(line->With([](TFakeTncEngine& e) { return e.Infos(1).empty(); }));
  EXPECT_TRUE(next.Drv->GetChannelStatus(1).Connected);
}

// A TNC that answers nothing at open gets a few probes, the later ones one
// per slow wait, in whole probe frames, and no switch-on (were it in host
// mode, it would read that as the start of a long frame).
TEST(DriverWorker, AnOpenOfASilentTncProbesGentlyAndSendsNoSwitchOn) {
  TLink l;
  UseClockedLine(l);
  l.Line->With([](TFakeTncEngine& e) {
    e.SetHostmode(true);
    e.SetSilent(true);
  });
  const uint64_t t0 = l.ClockP->NowMs();
  EXPECT_FALSE(l.Drv->Open());
  const auto writes = l.Line->TimedWrites();
  const std::string all = l.Line->Written();
  EXPECT_LE(all.size(), 10u);
  EXPECT_EQ(all.size() % 5, 0u);
  EXPECT_EQ(all.find_first_not_of('\x01'), std::string::npos) << "probes only";
  // After the first probe frame: one probe per slow wait.
  ASSERT_GE(writes.size(), 6u);
  for (size_t i = 6; i < writes.size(); ++i) {
    if (writes[i].second.size() > 1) break;  // the rest of the frame, at once
    EXPECT_GE(writes[i].first - writes[i - 1].first, 3000u) << i;
  }
  EXPECT_LE(l.ClockP->NowMs() - t0, 8000u);
  // It comes back: the next open finds it at once.
  l.Line->With([](TFakeTncEngine& e) { e.SetSilent(false); });
  TLink again = OnLine(l.Line);
  EXPECT_TRUE(again.Drv->Open());
}

namespace {

// A clock that moves when the test's thread sleeps on it, and when the
// worker does while a flush waits: until the close, the worker idles in
// real time, so no answer time-out of its own comes first.
class TFlushClock final : public IClock {
public:
  uint64_t NowMs() const override { return Now.load(); }
  void SleepMs(uint32_t ms) override {
    if (std::this_thread::get_id() == Owner)
      Now.fetch_add(ms);
    else if (Driver && Driver->FlushRunning())
      Now.fetch_add(WorkerSleepMs.load() != 0 ? uint64_t{WorkerSleepMs.load()} : uint64_t{ms});
    else
      std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  TLocalTime LocalNow() const override { return {}; }
  const TTNC3HostmodeBase* Driver = nullptr;  // set before the worker runs
  // Not 0: each sleep of the worker during a flush takes this long (a
  // worker that got no processor for a while on a loaded machine).
  std::atomic<uint32_t> WorkerSleepMs{0};

private:
  std::thread::id Owner = std::this_thread::get_id();
  std::atomic<uint64_t> Now{1'000'000};
};

}  // namespace

namespace {

// The link on a line whose firmware runs on a flush clock.
void UseFlushClockedLine(TLink& l, const std::shared_ptr<TFlushClock>& clock) {
  l.Line = std::make_shared<TFakeTncTransport>(true, clock);
  l.Drv = std::make_unique<TFakeLinkDriver>(l.Line, TDriverEnv{l.ClockP, l.Pump});
  clock->Driver = l.Drv.get();
}

// The close sent the command queued and then "JHOST 0", which the TNC took.
void ExpectTheCloseSentAndLeftHostMode(TLink& l, const std::string& queued) {
  const auto cmds = l.Line->With([](TFakeTncEngine& e) { return e.Commands(0); });
  ASSERT_FALSE(cmds.empty());
  EXPECT_EQ(cmds.back(), "JHOST 0");
  EXPECT_NE(std::find(cmds.begin(), cmds.end(), queued), cmds.end());
  EXPECT_FALSE(l.Line->With([](TFakeTncEngine& e) { return e.InHostmode(); }));
}

}  // namespace

// The TNC freezes just before the close: the deinit queued then is not
// waited for beyond the close's budget, and nothing more is written into
// a TNC that answers nothing ("JHOST 0" neither).
TEST(DriverWorker, ACloseGivesATncThatAnswersNothingItsBudgetOnly) {
  auto clock = std::make_shared<TFlushClock>();
  TLink l(true, clock);
  clock->Driver = l.Drv.get();
  ASSERT_TRUE(l.Drv->Open());
  l.Drv->SendCommand(0, "I");
  l.Drv->FlushTx();  // the TNC answers until now
  l.Line->With([](TFakeTncEngine& e) { e.SetStalled(true); });
  for (const char* cmd : {"M N", "U 0", "T 30"}) l.Drv->SendCommand(0, cmd);
  ASSERT_TRUE(WaitFor([&] { return l.Drv->TxQueueCount() < 3; }));  // one is in flight
  const size_t before = l.Line->Written().size();
  const uint64_t t0 = clock->NowMs();
  l.Drv->Close();
  EXPECT_LE(clock->NowMs() - t0, static_cast<uint64_t>(kCloseBudgetMs));
  EXPECT_EQ(l.Line->Written().find("JHOST 0", before), std::string::npos);
  EXPECT_FALSE(l.Line->IsOpen());
}

// The menu's close shows the deinit answers first (a flush), then closes:
// a frame the flush gave up on is not waited for a second time.
TEST(DriverWorker, AFrameTheFlushGaveUpOnIsNotWaitedForAgainByTheClose) {
  auto clock = std::make_shared<TFlushClock>();
  TLink l(true, clock);
  clock->Driver = l.Drv.get();
  ASSERT_TRUE(l.Drv->Open());
  l.Drv->SendCommand(0, "I");
  l.Drv->FlushTx();
  l.Line->With([](TFakeTncEngine& e) { e.SetStalled(true); });
  for (const char* cmd : {"M N", "U 0"}) l.Drv->SendCommand(0, cmd);
  l.Drv->FlushTx();
  const uint64_t t0 = clock->NowMs();
  l.Drv->Close();
  EXPECT_LT(clock->NowMs() - t0, static_cast<uint64_t>(kCloseAnswerPatienceMs));
  EXPECT_FALSE(l.Line->IsOpen());
}

// With a TNC that answers, the close sends what is queued and leaves host
// mode, as ever.
TEST(DriverWorker, ACloseSendsTheQueueAndLeavesHostModeWhileTheTncAnswers) {
  auto clock = std::make_shared<TFakeClock>();
  TLink l(true, clock);
  ASSERT_TRUE(l.Drv->Open());
  for (const char* cmd : {"M N", "U 0", "T 30"}) l.Drv->SendCommand(0, cmd);
  l.Drv->Close();
  const auto cmds = l.Line->With([](TFakeTncEngine& e) { return e.Commands(0); });
  EXPECT_EQ(cmds, (std::vector<std::string>{"M N", "U 0", "T 30", "JHOST 0"}));
  EXPECT_FALSE(l.Line->With([](TFakeTncEngine& e) { return e.InHostmode(); }));
}

// The worker gets no processor for longer than the close's patience just
// after it sent a block; meanwhile the TNC answered. The answer waiting in
// the line is read before the TNC is judged silent: the close still sends
// its queue and leaves host mode.
TEST(DriverWorker, AWorkerThatRanLateReadsTheWaitingAnswerBeforeTheCloseGivesUpOnTheTnc) {
  auto clock = std::make_shared<TFlushClock>();
  TLink l(true, clock);
  UseFlushClockedLine(l, clock);
  ASSERT_TRUE(l.Drv->Open());
  l.Drv->FlushTx();
  // A TNC that answers within a tenth of a second; the worker's every
  // wait during the close overruns the patience.
  l.Line->With([](TFakeTncEngine& e) { e.SetPassTime(100); });
  clock->WorkerSleepMs.store(kCloseAnswerPatienceMs + 50);
  l.Drv->SendCommand(0, "T 30");
  l.Drv->Close();
  ExpectTheCloseSentAndLeftHostMode(l, "T 30");
}

// A block sent well before the close, its answer late but within the
// close's patience counted from when the close began: the close waits
// for it, sends the rest and leaves host mode (it gave up at once when
// the patience ran from the block's sending).
TEST(DriverWorker, ABlockSentBeforeTheCloseGetsTheWholePatienceFromTheClose) {
  auto clock = std::make_shared<TFlushClock>();
  TLink l(true, clock);
  UseFlushClockedLine(l, clock);
  ASSERT_TRUE(l.Drv->Open());
  l.Drv->SendCommand(0, "I");
  l.Drv->FlushTx();  // behind the open's queries: the worker owes nothing now
  const uint64_t busy = kCloseAnswerPatienceMs + 150;
  l.Line->StallFor(busy);  // busy with something else for a while
  l.Drv->SendCommand(0, "T 30");
  ASSERT_TRUE(WaitFor([&] { return l.Drv->TxQueueCount() == 0; }));  // written, not answered
  clock->SleepMs(kCloseAnswerPatienceMs - 50);
  l.Drv->Close();
  ExpectTheCloseSentAndLeftHostMode(l, "T 30");
}

// A station that leaves while the open runs: the state query finds the
// channel free, and the TNC's "DISCONNECTED" that follows is the end of
// the link the program had before the start.
TEST(DriverWorker, AnEndTheTncStillHeldAtOpenIsReportedAsADisconnect) {
  auto line = std::make_shared<TFakeTncTransport>(true);
  line->With([](TFakeTncEngine& e) {
    e.RemoteConnect(1, "N0BBB");
    e.Feed(std::string("\x01\x01\x00G", 4));  // the run before took the connect
    e.RemoteDisconnect(1);
  });
  TLink l = OnLine(line);
  ASSERT_TRUE(l.Drv->Open());
  l.Drv->EnablePolling(500);
  ASSERT_TRUE(l.Until([&] { return l.HasEvent("disconnect 1"); }));
  EXPECT_FALSE(l.Drv->GetChannelStatus(1).Connected);
  // Only once: a later link and its end are the usual ones.
  line->With([](TFakeTncEngine& e) { e.RemoteConnect(1, "DL1ABC"); });
  ASSERT_TRUE(l.Until([&] { return l.HasEvent("connect 1 DL1ABC"); }));
  line->With([](TFakeTncEngine& e) { e.RemoteDisconnect(1); });
  ASSERT_TRUE(l.Until([&] {
    return std::count(l.Events.Lines.begin(), l.Events.Lines.end(), "disconnect 1") == 2;
  }));
}

// A channel found free at open ends what the run before held there with
// the first look the program takes at it: a connect it then sends, or the
// first round of polls. A failing connect later is only the TNC's line,
// not the end of a link (with the channel list and with the rotation).
TEST(DriverWorker, AFailedConnectOnAChannelFreeAtOpenIsNoDisconnect) {
  for (const bool list : {true, false}) {
    SCOPED_TRACE(list ? "channel list" : "rotation");
    auto line = std::make_shared<TFakeTncTransport>(true);
    line->With([&](TFakeTncEngine& e) {
      e.SetChannelListPoll(list);
      e.RefuseConnectsTo("N0ZZZ");
    });
    TLink l = OnLine(line);
    ASSERT_TRUE(l.Drv->Open());
    // Sent before any poll: its failure is the first link message there.
    l.Drv->SendCommand(1, "C N0ZZZ");
    ASSERT_TRUE(l.Until([&] {
      return line->With([](TFakeTncEngine& e) {
        const auto& c = e.Commands(1);
        return std::find(c.begin(), c.end(), "C N0ZZZ") != c.end();
      });
    }));
    l.Drv->EnablePolling(500);
    ASSERT_TRUE(l.Until([&] { return l.HasEvent("status 1 (1) LINK FAILURE with N0ZZZ"); }));
    // A channel nobody sent to, seen free by the first polls.
    ASSERT_TRUE(l.Until([&] {
      return line->With([&](TFakeTncEngine& e) { return e.PollCount(list ? 255 : 2) >= 2; });
    }));
    line->With([](TFakeTncEngine& e) { e.QueueLinkMessage(2, "(2) LINK FAILURE with N0YYY"); });
    ASSERT_TRUE(l.Until([&] { return l.HasEvent("status 2 (2) LINK FAILURE with N0YYY"); }));
    l.Drv->ProcessEvents();
    for (const auto& e : l.Events.Lines) EXPECT_NE(e.rfind("disconnect", 0), 0u) << e;
  }
}

// The whole terminal, offscreen, against FakeTnc on a pseudo-terminal after
// each kind of fault (a stall, a cold restart, a pulled line): what the
// monitor shows of it. The program's own status queries are answered by the
// TNC too; their answers belong in the status bar, never in the monitor as
// lines the TNC said, and each fault is told once. Real time; every wait is
// for a condition, with generous bounds.
#include "tests/driver/TestDrivers.h"
#include "tests/terminal/session/FakeTncProgramTest.h"

#include <algorithm>
#include <cstdio>

extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

class FaultAftermathEndToEnd : public TFakeTncProgramTest {
protected:
  void SetUp() override {
    TFakeTncProgramTest::SetUp();
    Tnc.With([](TFakeTncEngine& e) { e.SetLinkAnswer(1, "0 0 0 0 0 4"); });
  }
  size_t CountFrom(size_t from, const std::string& part) const {
    size_t n = 0;
    for (size_t i = from; i < Monitor().size(); ++i)
      if (Monitor()[i].find(part) != std::string::npos) ++n;
    return n;
  }
  void Open() {
    Start();
    ASSERT_TRUE(Until([&] { return MonitorHas("*** TNC verbunden"); }));
    Tnc.With([](TFakeTncEngine& e) { e.RemoteConnect(1, "DL1ABC"); });
    ASSERT_TRUE(Until([&] { return Form->State().Driver->GetChannelStatus(1).Connected; }));
    // Every query of the poll timer has gone out once.
    WaitForEveryQueryAskedAndAnsweredAfter(0);
  }
  // The poll's own round (the link state every 5 s, the monitor mode and
  // the free buffers every 10 s) has asked every query after mark; then the
  // TNC has been polled a few times more, which the driver does only once
  // each answer before is read (lock-step), and the window has taken every
  // event the driver had for it.
  void WaitForEveryQueryAskedAndAnsweredAfter(uint64_t mark) {
    ASSERT_TRUE(Until([&] {
      const auto& s = Form->State();
      return s.LastLinkQueryTick > mark && s.LastModeQueryTick > mark && s.LastBufferQueryTick > mark;
    }));
    const int polls = Tnc.With([](TFakeTncEngine& e) { return e.PollCount(255); });
    ASSERT_TRUE(Until([&] { return Tnc.With([](TFakeTncEngine& e) { return e.PollCount(255); }) > polls + 3; }));
    ASSERT_TRUE(Until([&] { return !Form->State().Driver->EventsWaiting(); }));
  }
  // How often the TNC has taken the init's last command.
  size_t InitsTaken() {
    return Tnc.With([](TFakeTncEngine& e) {
      const auto& c = e.Commands(0);
      return static_cast<size_t>(
          std::count_if(c.begin(), c.end(), [](const std::string& x) { return x.rfind("Y ", 0) == 0; }));
    });
  }
};

// The program's own lines about a fault, and the TNC's lines that are not
// its link messages ("<TNC>: (1) ..."): answers to the status queries would
// land there.
struct TToldAfter {
  size_t TncLines = 0, Failed = 0, FailedByWindow = 0, Restarted = 0, LineBack = 0;
};

TEST_F(FaultAftermathEndToEnd, AfterAStallAColdRestartAndAPulledLineNoQueryAnswerIsATncLineAndEachFaultIsToldOnce) {
  Tnc.SetPassTime(100);  // a busy firmware: a frame every 100 ms
  Open();
  struct TFault {
    const char* Name;
    std::function<void()> Cause;
    bool Restart, Back;
  };
  const std::vector<TFault> faults = {
      {"stall 8 s",
       [&] {
         // Every query falls due as the TNC freezes: they wait it out.
         Form->State().LastBufferQueryTick = Form->State().LastModeQueryTick = Form->State().LastLinkQueryTick = 0;
         Tnc.StallFor(8000);
       },
       false, false},
      {"cold restart", [&] { Tnc.Reboot(); }, true, false},
      {"line pulled 15 s",
       [&] {
         Tnc.PullLine();
         RunFor(15000);
         ASSERT_TRUE(Tnc.PlugLine());
       },
       false, true},
  };
  for (const auto& f : faults) {
    SCOPED_TRACE(f.Name);
    const size_t from = Monitor().size();
    const int attempts = Driver().ResyncAttempts();
    const size_t inits = InitsTaken();
    f.Cause();
    ASSERT_TRUE(Until([&] { return Driver().ResyncAttempts() > attempts; }));
    ASSERT_TRUE(Until([&] { return Form->State().Driver->InHostmode(); }));
    const uint64_t back = SystemClock()->NowMs();
    if (f.Restart || f.Back) {
      ASSERT_TRUE(Until([&] { return InitsTaken() > inits; }));  // set up anew
    }
    WaitForEveryQueryAskedAndAnsweredAfter(back);  // every query asked again and answered
    TToldAfter t;
    for (size_t i = from; i < Monitor().size(); ++i) {
      const std::string& l = Monitor()[i];
      if (l.rfind("<TNC>:", 0) == 0 && l.rfind("<TNC>: (", 0) != 0) ++t.TncLines;
      if (l.find("Resync fehlgeschlagen") != std::string::npos) ++t.Failed;
      if (l.rfind("*** Resync fehlgeschlagen *** am ", 0) == 0) ++t.FailedByWindow;
      if (l.find("TNC neu gestartet \xE2\x80\x93 sende Init erneut") != std::string::npos) ++t.Restarted;
      if (l.find("Verbindung zum TNC wieder da \xE2\x80\x93 sende Init erneut") != std::string::npos) ++t.LineBack;
    }
    std::printf("[ figures ] %s: %zu monitor lines, %zu query answers as TNC lines, failures told %zu (by the window "
                "%zu), restart told %zu, line back told %zu, %d resync attempts\n",
                f.Name, Monitor().size() - from, t.TncLines, t.Failed, t.FailedByWindow, t.Restarted, t.LineBack,
                Driver().ResyncAttempts() - attempts);
    for (size_t i = from; i < Monitor().size(); ++i) std::printf("            %s\n", Monitor()[i].c_str());
    EXPECT_EQ(t.TncLines, 0u);
    EXPECT_EQ(t.Failed, t.FailedByWindow);
    EXPECT_LE(t.FailedByWindow, 1u);
    EXPECT_EQ(t.Restarted, f.Restart ? 1u : 0u);
    EXPECT_EQ(t.LineBack, f.Back ? 1u : 0u);
    EXPECT_EQ(Form->StatusPanels[2]->text().toStdString(), "Puffer: 8192");
  }
}

TEST_F(FaultAftermathEndToEnd, ALongLineWhoseFirstBlockWasCutIsNamedWholeAndNothingOfItFollows) {
  // The same firmware on an in-memory line, whose write of the line's
  // first block breaks: the line is pulled in the middle of it.
  auto line = std::make_shared<TFakeTncTransport>(false);
  Form = std::make_unique<TVantrelleForm>([&](int32_t, const std::string&, int32_t) -> std::unique_ptr<ITerminalDriver> {
    return std::make_unique<TTerminalDriverAdapter>(
        std::make_unique<TFakeLinkDriver>(line, TDriverEnv{SystemClock(), Poster}));
  });
  Form->show();
  ASSERT_TRUE(Until([&] { return MonitorHas("*** TNC verbunden"); }));
  line->With([](TFakeTncEngine& e) {
    e.SetLinkAnswer(1, "0 0 0 0 0 4");
    e.RemoteConnect(1, "DL1ABC");
  });
  ASSERT_TRUE(Until([&] { return Form->State().Driver->GetChannelStatus(1).Connected; }));
  ASSERT_TRUE(Until([&] { return MonitorHas("Begr\xC3\xBC\xC3\x9Fungstext an DL1ABC gesendet"); }));
  auto type = [&](const std::string& text) {
    Form->Input->setPlainText(QString::fromStdString(text));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(Form->Input, &enter);
  };
  std::string typed;
  for (int i = 0; i < 300; ++i) typed.push_back(static_cast<char>('a' + i % 26));
  line->CutWriteWhen([&](const std::string& w) { return w.find(typed.substr(0, 250)) != std::string::npos; });
  const size_t infosBefore = line->With([](TFakeTncEngine& e) { return e.Infos(1).size(); });
  type(typed);
  ASSERT_TRUE(Until([&] { return MonitorHas("*** Resync erfolgreich ***"); }));
  type("danach");
  ASSERT_TRUE(Until([&] { return line->With([](TFakeTncEngine& e) {
    const auto& i = e.Infos(1);
    return std::find(i.begin(), i.end(), "danach\r") != i.end();
  }); }));
  RunFor(2000);
  const auto infos = line->With([](TFakeTncEngine& e) { return e.Infos(1); });
  size_t ofTheLine = 0;
  for (size_t i = infosBefore; i < infos.size(); ++i)
    if (infos[i] != "danach\r") ofTheLine += infos[i].size();
  std::string shown;
  for (const auto& l : Form->State().Channel(0).ChannelBuffers) shown += l;
  const std::string named =
      "*** Nicht gesendet (Schreiben zum TNC abgebrochen, der Anfang kann die Station erreicht haben): " + typed + " ***";
  size_t namedTimes = 0;
  for (size_t at = shown.find(named); at != std::string::npos; at = shown.find(named, at + 1)) ++namedTimes;
  size_t notSentNotices = 0;
  for (size_t at = shown.find("Nicht gesendet"); at != std::string::npos; at = shown.find("Nicht gesendet", at + 1))
    ++notSentNotices;
  std::printf("[ figures ] 300-byte line, first block cut: %d write cut, named whole %zu times (%zu notices in the "
              "channel), %zu bytes of it reached the station afterwards, next line arrived: yes\n",
              line->CutWrites(), namedTimes, notSentNotices, ofTheLine);
  EXPECT_EQ(line->CutWrites(), 1);
  EXPECT_EQ(namedTimes, 1u);
  EXPECT_EQ(notSentNotices, 1u);
  EXPECT_EQ(ofTheLine, 0u);
}

}  // namespace

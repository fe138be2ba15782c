// The whole terminal, offscreen, against FakeTnc on a pseudo-terminal: the
// real serial driver, its worker and the window's timers.
#include "terminal/core/session/TerminalDriverAdapter.h"
#include "terminal/core/config/uAppConfig.h"
#include "terminal/gui/QtGuiPoster.h"
#include "terminal/gui/TerminalPane.h"
#include "terminal/gui/uVantrelle.h"
#include "tests/fakes/EventLoopWait.h"
#include "tests/fakes/FakeTnc.h"
#include "tests/fakes/TempDir.h"
#include "tests/fakes/WholeProgramConfig.h"
#include "common/AtomicFile.h"
#include "terminal/core/window/HistoryStart.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QToolButton>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

QApplication& App() { return TestApplication(); }

class TerminalEndToEnd : public testing::Test {
protected:
  void SetUp() override {
    App();
    ASSERT_TRUE(Tnc.Start());
    ConfigureForFakeTnc(Home.Path(), Tnc.Path());
    AppConfig.TNC.Deinit = "M N, U 1 \"bin weg, 73\"";
    Poster = std::make_shared<TQtGuiPoster>(qApp);
  }
  void TearDown() override {
    Form.reset();
    Tnc.Stop();
  }
  bool Until(const std::function<bool()>& pred, int timeoutMs = 30000) { return RunEventsUntil(pred, timeoutMs); }
  bool MonitorHas(const std::string& s) const {
    const auto& m = Form->State().MonitorLines;
    return std::find(m.begin(), m.end(), s) != m.end();
  }
  bool TncGot(int ch, const std::string& cmd) {
    return Tnc.With([&](TFakeTncEngine& e) {
      const auto& c = e.Commands(ch);
      return std::find(c.begin(), c.end(), cmd) != c.end();
    });
  }
  std::string Panel(int i) const { return Form->StatusPanels[static_cast<size_t>(i)]->text().toStdString(); }

  TTempDir Home;
  TFakeTnc Tnc;
  std::shared_ptr<TQtGuiPoster> Poster;
  std::unique_ptr<TVantrelleForm> Form;
};

TEST_F(TerminalEndToEnd, OpenTrafficTypingSilenceResyncAndClose) {
  Tnc.With([](TFakeTncEngine& e) {
    e.SetLinkAnswer(1, "0 0 0 0 0 4");
    e.SetCommandAnswer("M", 1, "IUSC");
  });
  Form = std::make_unique<TVantrelleForm>(HostmodeDriverFactory({SystemClock(), Poster}));
  Form->show();  // opens the link, as every start does
  ASSERT_TRUE(Until([&] { return MonitorHas("*** TNC verbunden – Hostmode aktiv ***"); }));
  EXPECT_TRUE(MonitorHas("[TNC] Port erfolgreich geöffnet."));
  ASSERT_TRUE(Until([&] { return TncGot(0, "Y 4"); }));
  const auto init = Tnc.With([](TFakeTncEngine& e) { return e.Commands(0); });
  EXPECT_EQ(std::vector<std::string>(init.begin(), init.begin() + 7),
            (std::vector<std::string>{"M USIC", "E 1", "U 0", "T 30", "R 1", "I DL9TST", "Y 4"}));
  ASSERT_TRUE(Until([&] { return Panel(1) == "M.Mode: IUSC"; }));

  // A station connects and talks; the monitor hears a frame.
  Tnc.With([](TFakeTncEngine& e) {
    e.RemoteConnect(1, "DL1ABC");
    e.QueueData(1, "Hallo vom Funk\r");
    e.QueueMonitor("fm DL1ABC to CQ ctl UI^ pid F0", "cq de DL1ABC");
  });
  // The connect notices come first, then the station's text.
  const auto& buffer = Form->State().Channel(0).ChannelBuffers;
  ASSERT_TRUE(Until([&] { return !buffer.empty() && buffer.back() == "Hallo vom Funk"; }));
  const int shown = static_cast<int>(buffer.size());
  ASSERT_TRUE(Until([&] { return Form->SynEditOutput->ShownLines() == shown; }));
  EXPECT_EQ(Form->SynEditOutput->LineText(shown - 1).toStdString(), "Hallo vom Funk");
  ASSERT_TRUE(Until([&] { return MonitorHas("fm DL1ABC to CQ ctl UI^ pid F0cq de DL1ABC"); }));
  ASSERT_TRUE(Until([&] { return Panel(7) == "Link: Information Transfer"; }));
  ASSERT_TRUE(Until([&] { return Form->ChannelButtons[0]->text() == "1:DL1ABC"; }));

  // A typed line reaches the station.
  Form->Input->setPlainText("Guten Tag");
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(Form->Input, &enter);
  ASSERT_TRUE(Until([&] {
    return Tnc.With([](TFakeTncEngine& e) {
      const auto& i = e.Infos(1);
      return std::find(i.begin(), i.end(), "Guten Tag\r") != i.end();
    });
  }));

  // The TNC falls silent: the driver notices the loss; once the TNC
  // answers again its resync brings the link back.
  Tnc.With([](TFakeTncEngine& e) { e.SetSilent(true); });
  ASSERT_TRUE(Until([&] { return !Form->State().Driver->InHostmode(); }, 60000));
  Tnc.With([](TFakeTncEngine& e) { e.SetSilent(false); });
  ASSERT_TRUE(Until([&] { return MonitorHas("*** Resync erfolgreich ***"); }, 60000));
  Tnc.With([](TFakeTncEngine& e) { e.QueueData(1, "wieder da\r"); });
  ASSERT_TRUE(Until([&] { return Form->State().Channel(0).ChannelBuffers.back() == "wieder da"; }));

  // Close from the menu: deinit before host mode is left.
  Form->MenuTNCClose->trigger();
  EXPECT_FALSE(Form->State().Driver);
  EXPECT_EQ(Panel(7), "TNC getrennt");
  EXPECT_EQ(Form->ChannelButtons[1]->text(), "2:...........");
  auto cmds = Tnc.With([](TFakeTncEngine& e) { return e.Commands(0); });
  ASSERT_GE(cmds.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(cmds.end() - 3, cmds.end()),
            (std::vector<std::string>{"M N", "U 1 bin weg, 73", "JHOST 0"}));

  // Open again from the menu, then close the window: deinit again.
  Form->MenuTNCOpen->trigger();
  ASSERT_TRUE(Until([&] { return Tnc.With([](TFakeTncEngine& e) { return e.HostmodeEntries() == 2; }); }));
  ASSERT_TRUE(Until([&] { return Panel(7).rfind("Hostmode aktiv", 0) == 0 || Panel(7).rfind("Link:", 0) == 0; }));
  Form->close();
  // The window went at once; the link's close runs on (the program's end
  // waits for it).
  Form->TncSession().WaitForCloses();
  cmds = Tnc.With([](TFakeTncEngine& e) { return e.Commands(0); });
  EXPECT_EQ(std::vector<std::string>(cmds.end() - 3, cmds.end()),
            (std::vector<std::string>{"M N", "U 1 bin weg, 73", "JHOST 0"}));
  EXPECT_FALSE(Tnc.With([](TFakeTncEngine& e) { return e.InHostmode(); }));
}

}  // namespace

namespace {

// A long German text comes in frames cut wherever 256 bytes end: a
// character split between two frames is shown whole.
TEST_F(TerminalEndToEnd, ACharacterSplitBetweenTwoFramesIsShownWhole) {
  Form = std::make_unique<TVantrelleForm>(HostmodeDriverFactory({SystemClock(), Poster}));
  Form->show();
  ASSERT_TRUE(Until([&] { return MonitorHas("*** TNC verbunden – Hostmode aktiv ***"); }));
  Tnc.With([](TFakeTncEngine& e) {
    e.RemoteConnect(1, "DL1ABC");
    e.QueueData(1, "Gr\xC3");
    e.QueueData(1, "\xBC\xC3\x9F" "e aus K\xC3");
    e.QueueData(1, "\xB6ln\r");
  });
  ASSERT_TRUE(Until([&] {
    const auto& b = Form->State().Channel(0).ChannelBuffers;
    return !b.empty() && b.back().find("ln") != std::string::npos;
  }));
  EXPECT_EQ(Form->State().Channel(0).ChannelBuffers.back(), "Grüße aus Köln");
  // The connect notice comes first; the station's line is the last one shown.
  ASSERT_TRUE(Until([&] {
    const int shown = Form->SynEditOutput->ShownLines();
    return shown > 0 && Form->SynEditOutput->LineText(shown - 1).toStdString() == "Grüße aus Köln";
  }));
  Form->grab().save(QString::fromStdString(std::string(VANTRELLE_TEST_OUTPUT_DIR) + "/terminal_split_character.png"));
}

// A history nested deeper than any the program writes crashed every start.
// Now the start reports it, keeps it beside as qso.json.bad, and the next
// start reads the history the close wrote.
TEST_F(TerminalEndToEnd, ADeeplyNestedHistoryIsKeptAsBadAndTheNextStartIsClean) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  ASSERT_TRUE(WriteFileAtomic(HistoryFilePath(), deep, 0644));
  // A theme change at start would empty the history before it is read.
  AppConfig.ColorTheme.LastAppliedTheme = AppConfig.ColorTheme.Theme;
  Form = std::make_unique<TVantrelleForm>(HostmodeDriverFactory({SystemClock(), Poster}));
  Form->show();
  const std::string report = "Kanalinhalte aus " + HistoryFilePath() +
                             " nicht geladen: Die Datei ist zu tief verschachtelt; sie bleibt als qso.json.bad erhalten";
  const auto& m = Form->State().MonitorLines;
  EXPECT_TRUE(std::any_of(m.begin(), m.end(),
                          [](const std::string& l) { return l.rfind("*** Kanalinhalte aus ", 0) == 0; }));
  const auto boxes = Form->findChildren<QMessageBox*>();
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_EQ(boxes[0]->text().toStdString(), report);
  Form->grab().save(QString::fromStdString(std::string(VANTRELLE_TEST_OUTPUT_DIR) + "/terminal_deep_history.png"));
  std::string kept;
  ASSERT_TRUE(ReadWholeFile(HistoryFilePath() + ".bad", kept));
  EXPECT_EQ(kept, deep);
  ASSERT_TRUE(Until([&] { return MonitorHas("*** TNC verbunden – Hostmode aktiv ***"); }));
  Form->close();
  Form.reset();

  ASSERT_TRUE(std::filesystem::exists(HistoryFilePath()));
  Form = std::make_unique<TVantrelleForm>(HostmodeDriverFactory({SystemClock(), Poster}));
  EXPECT_TRUE(Form->findChildren<QMessageBox*>().empty());
  EXPECT_FALSE(std::filesystem::exists(HistoryFilePath() + ".bad.2"));
}

}  // namespace

namespace {

int Count(const std::vector<std::string>& lines, const std::string& s) {
  return static_cast<int>(std::count(lines.begin(), lines.end(), s));
}

}  // namespace

// As a user meets it: a station connects and is greeted; the TNC is
// switched off and on (a cold restart: terminal mode, no call, monitor
// off); it is set up again and the station can connect and is greeted;
// then the program restarts while the link is up and a stall follows: the
// link is not greeted a second time.
TEST_F(TerminalEndToEnd, ARestartedTncIsSetUpAgainAndAKeptLinkIsNotGreetedTwice) {
  using TSteady = std::chrono::steady_clock;
  const std::string greeted = "*** Begr\xC3\xBC\xC3\x9Fungstext an DL1ABC gesendet ***";
  Form = std::make_unique<TVantrelleForm>(HostmodeDriverFactory({SystemClock(), Poster}));
  Form->show();
  ASSERT_TRUE(Until([&] { return TncGot(0, "Y 4"); }));
  Tnc.With([](TFakeTncEngine& e) { e.RemoteConnect(1, "DL1ABC"); });
  ASSERT_TRUE(Until([&] { return MonitorHas(greeted); }));

  Tnc.PowerCycle(2000);
  ASSERT_TRUE(Until([&] { return !Tnc.PoweredOff(); }));
  const auto back = TSteady::now();
  ASSERT_TRUE(Until([&] { return MonitorHas("*** TNC neu gestartet \xE2\x80\x93 sende Init erneut ***"); }));
  ASSERT_TRUE(Until([&] {
    return Tnc.With([](TFakeTncEngine& e) { return e.OwnCallSign() == "DL9TST" && e.MonitorMode() == "USIC"; });
  }));
  const double setUp = std::chrono::duration<double>(TSteady::now() - back).count();
  std::printf("cold restart: set up again %.2f s after the TNC was back\n", setUp);
  EXPECT_LE(setUp, 5.0);
  ASSERT_TRUE(Until([&] { return Panel(0) == "DL9TST"; }));
  ASSERT_TRUE(Until([&] { return MonitorHas("*** Kanal 1 getrennt von DL1ABC ***"); }));
  Tnc.With([](TFakeTncEngine& e) { e.RemoteConnect(1, "DL1ABC"); });
  ASSERT_TRUE(Until([&] { return Count(Form->State().MonitorLines, greeted) == 2; }));

  // The program restarts; the link stays up in the TNC.
  Form->close();
  Form.reset();
  ASSERT_TRUE(Tnc.With([](TFakeTncEngine& e) { return e.Connected(1); }));
  Form = std::make_unique<TVantrelleForm>(HostmodeDriverFactory({SystemClock(), Poster}));
  Form->show();
  ASSERT_TRUE(Until([&] { return MonitorHas("*** TNC verbunden \xE2\x80\x93 Hostmode aktiv ***"); }));
  ASSERT_TRUE(Until([&] { return Form->State().Driver->GetChannelStatus(1).Connected; }));
  ASSERT_TRUE(Until([&] { return Form->ChannelButtons[0]->text() == "1:DL1ABC"; }));
  // The channel keeps its history from the run before.
  auto connectNotices = [&] {
    const auto& b = Form->State().Channel(0).ChannelBuffers;
    return std::count_if(b.begin(), b.end(), [](const std::string& l) { return l.find("verbunden mit") != std::string::npos; });
  };
  const auto noticesBefore = connectNotices();
  Tnc.StallFor(8000);
  ASSERT_TRUE(Until([&] { return MonitorHas("*** Resync erfolgreich ***"); }, 30000));
  Tnc.With([](TFakeTncEngine& e) { e.QueueData(1, "noch da\r"); });
  const auto& buffer = Form->State().Channel(0).ChannelBuffers;
  ASSERT_TRUE(Until([&] { return !buffer.empty() && buffer.back() == "noch da"; }));
  const auto& mon = Form->State().MonitorLines;
  EXPECT_EQ(Count(mon, greeted), 0);
  EXPECT_EQ(Count(mon, "*** Kanal 1 verbunden mit DL1ABC ***"), 0);
  EXPECT_EQ(connectNotices(), noticesBefore);
  Form->grab().save(QString::fromStdString(std::string(VANTRELLE_TEST_OUTPUT_DIR) + "/terminal_kept_link_after_restart.png"));
  // The far side ends it: announced as any other end.
  Tnc.With([](TFakeTncEngine& e) { e.RemoteDisconnect(1); });
  ASSERT_TRUE(Until([&] { return MonitorHas("*** Kanal 1 getrennt von DL1ABC ***"); }));
}

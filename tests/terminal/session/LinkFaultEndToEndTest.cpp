// The whole terminal, offscreen, against FakeTnc on a pseudo-terminal when
// the link fails: a TNC that stalls and a line that is pulled and plugged
// in again. Real time; every wait is for a condition, with generous bounds.
#include "terminal/core/config/uAppConfig.h"
#include "terminal/core/session/TerminalDriverAdapter.h"
#include "terminal/gui/QtGuiPoster.h"
#include "terminal/gui/uVantrelle.h"
#include "tests/fakes/EventLoopWait.h"
#include "tests/fakes/FakeTnc.h"
#include "tests/fakes/TempDir.h"
#include "tests/fakes/WholeProgramConfig.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>

extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

using TSteady = std::chrono::steady_clock;

int64_t MsSince(TSteady::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(TSteady::now() - t).count();
}

class LinkFaultEndToEnd : public testing::Test {
protected:
  void SetUp() override {
    TestApplication();
    ASSERT_TRUE(Tnc.Start());
    ConfigureForFakeTnc(Home.Path(), Tnc.Path());
    AppConfig.Terminal.MaxChannels = 2;
    AppConfig.Terminal.SoundEnabled = false;
    Poster = std::make_shared<TQtGuiPoster>(qApp);
    Tnc.With([](TFakeTncEngine& e) { e.SetLinkAnswer(1, "0 0 0 0 0 4"); });
  }
  void TearDown() override {
    Form.reset();
    Tnc.Stop();
  }
  bool Until(const std::function<bool()>& pred, int timeoutMs = 60000) { return RunEventsUntil(pred, timeoutMs); }
  // Lets the program run for ms (its timers, the driver's worker).
  void RunFor(int ms) {
    const auto start = TSteady::now();
    Until([&] { return MsSince(start) >= ms; }, ms + 1000);
  }
  bool MonitorHas(const std::string& part) const {
    for (const auto& l : Form->State().MonitorLines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  bool StationGot(const std::string& text) {
    return Tnc.With([&](TFakeTncEngine& e) {
      const auto& i = e.Infos(1);
      return std::find(i.begin(), i.end(), text) != i.end();
    });
  }
  void TypeLine(const std::string& text) {
    Form->Input->setPlainText(QString::fromStdString(text));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(Form->Input, &enter);
  }
  std::string Panel(int i) const { return Form->StatusPanels[static_cast<size_t>(i)]->text().toStdString(); }
  TTNC3HostmodeBase& Driver() { return dynamic_cast<TTerminalDriverAdapter&>(*Form->State().Driver).Driver(); }
  void OpenWithStation() {
    Form = std::make_unique<TVantrelleForm>(HostmodeDriverFactory({SystemClock(), Poster}));
    Form->show();
    ASSERT_TRUE(Until([&] { return MonitorHas("*** TNC verbunden"); }));
    Tnc.With([](TFakeTncEngine& e) { e.RemoteConnect(1, "DL1ABC"); });
    ASSERT_TRUE(Until([&] { return Form->State().Driver->GetChannelStatus(1).Connected; }));
    ASSERT_TRUE(Until([&] { return MonitorHas("Begr\xC3\xBC\xC3\x9Fungstext an DL1ABC gesendet"); }));
  }
  bool NamedUnsent() const {
    for (const auto& l : Form->State().Channel(0).ChannelBuffers)
      if (l.find("Nicht gesendet") != std::string::npos) return true;
    return false;
  }

  TTempDir Home;
  TTempDir LinkDir;
  TFakeTnc Tnc{TFakeTnc::TOptions{TFakeTnc::TLine::Pty, "", false, 0, true, LinkDir.Path()}};
  std::shared_ptr<TQtGuiPoster> Poster;
  std::unique_ptr<TVantrelleForm> Form;
};

TEST_F(LinkFaultEndToEnd, ALineTypedDuringATncStallReachesTheStation) {
  OpenWithStation();
  for (const int stallMs : {8000, 20000}) {
    SCOPED_TRACE(stallMs);
    const std::string line = "getippt waehrend " + std::to_string(stallMs) + " ms";
    const auto start = TSteady::now();
    Tnc.StallFor(stallMs);
    RunFor(3000);  // typed 3 s into the stall
    TypeLine(line);
    ASSERT_TRUE(Until([&] { return StationGot(line + "\r"); }, stallMs + 60000));
    const int64_t reached = MsSince(start);
    std::printf("[ figures ] stall %d ms: typed line reached the station %lld ms after the stall began, "
                "%lld ms after it ended; resync attempts so far %d\n",
                stallMs, static_cast<long long>(reached), static_cast<long long>(reached - stallMs),
                Driver().ResyncAttempts());
    EXPECT_FALSE(NamedUnsent());
    ASSERT_TRUE(Until([&] { return Form->State().Driver->InHostmode(); }));
    EXPECT_TRUE(Form->State().Driver->GetChannelStatus(1).Connected);
  }
}

TEST_F(LinkFaultEndToEnd, APulledLineIsRetriedEveryFiveSecondsToldOnceAndComesBackByItself) {
  OpenWithStation();
  const size_t monitorBefore = Form->State().MonitorLines.size();
  const int attemptsBefore = Driver().ResyncAttempts();
  const size_t initsBefore = Tnc.With([](TFakeTncEngine& e) {
    const auto& c = e.Commands(0);
    return static_cast<size_t>(std::count(c.begin(), c.end(), "I DL9TST"));
  });
  Tnc.PullLine();
  const auto pulled = TSteady::now();
  ASSERT_TRUE(Until([&] { return !Form->State().Driver->InHostmode(); }, 30000));
  RunFor(15000 - static_cast<int>(std::min<int64_t>(MsSince(pulled), 15000)));
  const int attempts = Driver().ResyncAttempts() - attemptsBefore;
  const int64_t pulledMs = MsSince(pulled);
  // Lines the monitor got while the line was out (the loss told once).
  const size_t told = Form->State().MonitorLines.size() - monitorBefore;
  std::printf("[ figures ] line pulled %lld ms: %d resync attempts, %zu monitor lines\n",
              static_cast<long long>(pulledMs), attempts, told);
  EXPECT_LE(attempts, static_cast<int>(pulledMs / 5000) + 1);
  EXPECT_GE(attempts, 2);
  EXPECT_LE(told, 8u);
  EXPECT_EQ(Panel(7), "Resync fehlgeschlagen \xE2\x80\x93 versuche weiter...");

  ASSERT_TRUE(Tnc.PlugLine());
  const auto plugged = TSteady::now();
  ASSERT_TRUE(Until([&] { return Form->State().Driver->InHostmode(); }, 30000));
  const int64_t backMs = MsSince(plugged);
  // Set up as after a cold restart: the init, the own call, the links asked.
  ASSERT_TRUE(Until([&] {
    return Tnc.With([&](TFakeTncEngine& e) {
      const auto& c = e.Commands(0);
      return static_cast<size_t>(std::count(c.begin(), c.end(), "I DL9TST")) > initsBefore;
    });
  }, 30000));
  std::printf("[ figures ] line plugged in again: host mode back after %lld ms, %d attempts in all\n",
              static_cast<long long>(backMs), Driver().ResyncAttempts() - attemptsBefore);
  EXPECT_LE(backMs, 30000);
  EXPECT_TRUE(MonitorHas("*** Resync erfolgreich ***"));
  EXPECT_NE(Panel(7), "Resync fehlgeschlagen \xE2\x80\x93 versuche weiter...");
  // The station's link survived in the TNC: a typed line reaches it.
  ASSERT_TRUE(Until([&] { return Form->State().Driver->GetChannelStatus(1).Connected; }));
  TypeLine("wieder da");
  EXPECT_TRUE(Until([&] { return StationGot("wieder da\r"); }));
}

}  // namespace

// The whole program, offscreen, as a newcomer and a station meet it: the
// first start in an empty home (what the monitor says, the link buttons'
// names as a screen reader reads them, a picture of the window with a
// tooltip showing, under the build folder), then a station on FakeTnc that
// reads the help, asks for its locator, and asks for a bridge that fails
// and for one whose far side goes. What the monitor and the station got
// goes to the test's output.
#include "terminal/core/config/uAppConfig.h"
#include "terminal/gui/ProgramBody.h"
#include "terminal/gui/uVantrelle.h"
#include "tests/fakes/FakeTnc.h"
#include "tests/fakes/TempDir.h"
#include "tests/fakes/WholeProgramConfig.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QToolTip>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

int RunProgram(const std::function<void(QWidget*)>& onShown) {
  char name[] = "vantrelle";
  char* argv[] = {name, nullptr};
  TRunHooks hooks;
  hooks.OnShown = onShown;
  return RunVantrelle(1, argv, &hooks);
}

// Runs the event loop until done() holds, at most 30 s.
bool RunUntil(const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < 30000) QApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

bool MonitorHas(const std::string& part) {
  const auto& m = VantrelleForm->State().MonitorLines;
  return std::any_of(m.begin(), m.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

// Control bytes made visible for the test's output.
std::string Shown(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out;
}

// The window with the tooltip that shows over it, as the screen shows both.
QImage WindowWithTooltip(QWidget* window) {
  QImage shot = window->grab().toImage();
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (!top->inherits("QTipLabel") || !top->isVisible()) continue;
    QPainter p(&shot);
    p.drawPixmap(window->mapFromGlobal(top->mapToGlobal(QPoint(0, 0))), top->grab());
  }
  return shot;
}

const char* const kSetupHint =
    "[TNC] Anschluss des TNC und eigenes Rufzeichen werden unter \"Programm\" \xE2\x86\x92 \"Einstellungen\" "
    "eingestellt.";

TEST(NewcomerCheck, FirstStartInAnEmptyHome) {
  TTempDir home;
  setenv("HOME", home.Path().c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  InitAppConfig();
  ASSERT_FALSE(std::filesystem::exists(DataDir + "settings.ini"));
  ASSERT_FALSE(std::filesystem::exists(AppConfig.V24.Port)) << "a TNC is plugged in here";

  std::vector<std::string> monitor;
  std::string callPanel, connectName, disconnectName, tip;
  bool picture = false;
  const int rc = RunProgram([&](QWidget* w) {
    RunUntil([] { return MonitorHas("ffnen fehlgeschlagen"); });
    RunUntil([] { return MonitorHas("Einstellungen"); });
    monitor = VantrelleForm->State().MonitorLines;
    callPanel = VantrelleForm->StatusPanels[0]->text().toStdString();
    QToolButton* connectButton = VantrelleForm->ConnectButton;
    QToolButton* disconnectButton = VantrelleForm->DisconnectButton;
    if (auto* a = QAccessible::queryAccessibleInterface(connectButton)) connectName = a->text(QAccessible::Name).toStdString();
    if (auto* a = QAccessible::queryAccessibleInterface(disconnectButton))
      disconnectName = a->text(QAccessible::Name).toStdString();
    // The pointer rests on the connect button.
    const QPoint at = connectButton->rect().center();
    QHelpEvent hover(QEvent::ToolTip, at, connectButton->mapToGlobal(at));
    QApplication::sendEvent(connectButton, &hover);
    tip = QToolTip::text().toStdString();
    // The panes draw their new lines at their own pace: a few turns first.
    QElapsedTimer drawn;
    drawn.start();
    while (drawn.elapsed() < 300) QApplication::processEvents(QEventLoop::AllEvents, 20);
    const QString dir = QStringLiteral(VANTRELLE_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    const QImage window = WindowWithTooltip(w);
    picture = window.save(dir + "/newcomer-first-start.png");
    // The two buttons and the tooltip, three times as large, to look at.
    const QRect buttons(connectButton->mapTo(w, QPoint(-300, 0)), QSize(400, 90));
    picture = window.copy(buttons).scaled(buttons.size() * 3).save(dir + "/newcomer-link-buttons.png") && picture;
    QToolTip::hideText();
    w->close();
  });
  EXPECT_EQ(rc, 0);
  for (const auto& l : monitor) std::printf("monitor: %s\n", l.c_str());
  std::printf("status panel 0: %s\naccessible names: \"%s\", \"%s\"\ntooltip: \"%s\"\n", callPanel.c_str(),
              connectName.c_str(), disconnectName.c_str(), tip.c_str());
  EXPECT_TRUE(picture);
  EXPECT_EQ(connectName, "Verbinden");
  EXPECT_EQ(disconnectName, "Trennen");
  EXPECT_EQ(tip, "Verbinden");
  const auto failed = std::find_if(monitor.begin(), monitor.end(), [](const std::string& l) {
    return l.rfind("[TNC] \xC3\x96" "ffnen fehlgeschlagen", 0) == 0;
  });
  ASSERT_NE(failed, monitor.end());
  ASSERT_NE(failed + 1, monitor.end());
  EXPECT_EQ(*(failed + 1), kSetupHint);
}

TEST(NewcomerCheck, AStationReadsTheHelpAndIsToldWhatBecameOfItsBridges) {
  TTempDir home;
  TFakeTnc tnc;
  ASSERT_TRUE(tnc.Start());
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ConfigureForFakeTnc(home.Path(), tnc.Path());
  AppConfig.Terminal.RemoteEnabled = true;
  AppConfig.Terminal.SoundEnabled = false;
  AppConfig.Terminal.MaxChannels = 3;
  ASSERT_TRUE(SaveSettings());
  tnc.With([](TFakeTncEngine& e) {
    e.SetLinkAnswer(1, "0 0 0 0 0 4");
    e.RefuseConnectsTo("N0CCC");
  });
  auto infos = [&](int ch) {
    return tnc.With([&](TFakeTncEngine& e) {
      std::string all;
      for (const auto& i : e.Infos(ch)) all += i;
      return all;
    });
  };
  // The station sends line; what came back once it holds want.
  auto ask = [&](const std::string& line, const std::string& want) {
    const size_t before = infos(1).size();
    tnc.With([&](TFakeTncEngine& e) { e.QueueData(1, line + "\r"); });
    RunUntil([&] { return infos(1).find(want, before) != std::string::npos; });
    const std::string got = infos(1).substr(before);
    std::printf("station> %s\n%s\n\n", line.c_str(), Shown(got).c_str());
    return got;
  };

  std::string shortHelp, longHelp, locator, bridgeAnswer, failedLater, endedLater;
  bool told = false, endedBeforeD = false, welcomed = false;
  const int rc = RunProgram([&](QWidget* w) {
    if (!RunUntil([] { return VantrelleForm->State().Driver && VantrelleForm->State().Driver->InHostmode(); })) {
      w->close();
      return;
    }
    tnc.With([](TFakeTncEngine& e) { e.RemoteConnect(1, "DL1ABC"); });
    welcomed = RunUntil([&] { return infos(1).find("DL1ABC de DL9TST>>") != std::string::npos; });
    shortHelp = ask("//H", "DL1ABC de DL9TST>>");
    longHelp = ask("//H HELP", "Alle Befehle muessen mit // beginnen.");
    locator = ask("//LOCATOR 48.79559 9.21837", "Dein Locator = ");

    // A bridge to a station that never answers.
    size_t before = infos(1).size();
    bridgeAnswer = ask("//C N0CCC", "wird aufgebaut...");
    told = RunUntil([&] { return infos(1).find("fehlgeschlagen", before) != std::string::npos; });
    failedLater = infos(1).substr(before);

    // A bridge that stands, then its far side goes.
    ask("//C DL2XYZ", "wird aufgebaut...");
    RunUntil([] { return MonitorHas("[Bridge] Kanal 1 <-> 2 verbunden"); });
    before = infos(1).size();
    tnc.With([](TFakeTncEngine& e) { e.RemoteDisconnect(2); });
    RunUntil([&] { return tnc.With([](TFakeTncEngine& e) { return !e.Connected(1); }); });
    endedLater = infos(1).substr(before);
    tnc.With([&](TFakeTncEngine& e) {
      // On channel 1: the notice, then the disconnect.
      bool notice = false;
      for (const auto& f : e.Frames()) {
        if (f.Channel != 1) continue;
        if (f.Kind == 0 && f.Data.find("Bridge beendet") != std::string::npos) notice = true;
        if (f.Kind == 1 && f.Data == "D") {
          endedBeforeD = notice;
          break;
        }
      }
    });
    w->close();
  });
  tnc.Stop();
  EXPECT_EQ(rc, 0);
  std::printf("after //C N0CCC the station got: %s\nafter DL2XYZ left the station got: %s\n",
              Shown(failedLater).c_str(), Shown(endedLater).c_str());
  EXPECT_TRUE(welcomed);
  EXPECT_NE(shortHelp.find("H HELP"), std::string::npos);
  EXPECT_NE(longHelp.find("\r\nLOCATOR Breite Laenge - Berechnet den Maidenhead Locator\r\n"), std::string::npos);
  EXPECT_NE(locator.find("Dein Locator = JN48OT"), std::string::npos);
  EXPECT_NE(bridgeAnswer.find("Verbindung zu N0CCC auf Kanal 2 wird aufgebaut..."), std::string::npos);
  EXPECT_TRUE(told);
  EXPECT_NE(failedLater.find("\r*** Bridge zu N0CCC auf Kanal 2 fehlgeschlagen: keine Antwort von N0CCC ***\r"),
            std::string::npos);
  EXPECT_NE(endedLater.find("\r*** Bridge beendet: Verbindung zu DL2XYZ auf Kanal 2 getrennt ***\r"),
            std::string::npos);
  EXPECT_TRUE(endedBeforeD);
}

}  // namespace

#pragma once
// The whole terminal, offscreen, against FakeTnc on a pseudo-terminal whose
// line can be pulled: the fixture those tests share. SetUp starts the fake
// and the settings for two channels without sound; a test's own SetUp calls
// this one first and then sets what it is about. Real time; every wait is
// for a condition, with generous bounds.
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
#include <chrono>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>

using TSteady = std::chrono::steady_clock;

inline int64_t MsSince(TSteady::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(TSteady::now() - t).count();
}

// How often part stands in text, overlapping ones counted.
inline size_t CountOf(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class TFakeTncProgramTest : public testing::Test {
protected:
  void SetUp() override {
    TestApplication();
    ASSERT_TRUE(Tnc.Start());
    ConfigureForFakeTnc(Home.Path(), Tnc.Path());
    AppConfig.Terminal.MaxChannels = 2;
    AppConfig.Terminal.SoundEnabled = false;
    Poster = std::make_shared<TQtGuiPoster>(qApp);
  }
  void TearDown() override {
    Form.reset();
    Tnc.Stop();
  }

  // Turns the event loop until pred holds; WaitMs unless told otherwise.
  bool Until(const std::function<bool()>& pred) { return RunEventsUntil(pred, WaitMs); }
  bool Until(const std::function<bool()>& pred, int timeoutMs) { return RunEventsUntil(pred, timeoutMs); }
  // Lets the program run for ms (its timers, the driver's worker).
  void RunFor(int ms) {
    const auto start = TSteady::now();
    Until([&] { return MsSince(start) >= ms; }, ms + 1000);
  }

  const TTextLines& Monitor() const { return Form->State().MonitorLines; }
  // Whether a monitor line from the index from on holds part.
  bool MonitorHas(const std::string& part, size_t from = 0) const {
    for (size_t i = from; i < Monitor().size(); ++i)
      if (Monitor()[i].find(part) != std::string::npos) return true;
    return false;
  }
  void TypeLine(const std::string& text) {
    Form->Input->setPlainText(QString::fromStdString(text));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(Form->Input, &enter);
  }
  std::string Panel(int i) const { return Form->StatusPanels[static_cast<size_t>(i)]->text().toStdString(); }
  TTNC3HostmodeBase& Driver() { return dynamic_cast<TTerminalDriverAdapter&>(*Form->State().Driver).Driver(); }

  // The main window, shown; it opens the link by itself.
  void Start() {
    Form = std::make_unique<TVantrelleForm>(HostmodeDriverFactory({SystemClock(), Poster}));
    Form->show();
  }
  // Start, the link up, and DL1ABC connected on channel 1 and greeted.
  void OpenWithStation() {
    Start();
    ASSERT_TRUE(Until([&] { return MonitorHas("*** TNC verbunden"); }));
    Tnc.With([](TFakeTncEngine& e) { e.RemoteConnect(1, "DL1ABC"); });
    ASSERT_TRUE(Until([&] { return Form->State().Driver->GetChannelStatus(1).Connected; }));
    ASSERT_TRUE(Until([&] { return MonitorHas("Begr\xC3\xBC\xC3\x9Fungstext an DL1ABC gesendet"); }));
  }

  int WaitMs = 60000;
  TTempDir Home;
  TTempDir LinkDir;
  TFakeTnc Tnc{TFakeTnc::TOptions{TFakeTnc::TLine::Pty, "", false, 0, true, LinkDir.Path()}};
  std::shared_ptr<TQtGuiPoster> Poster;
  std::unique_ptr<TVantrelleForm> Form;
};

// The whole terminal, offscreen, under a monitor stream from FakeAgwpeServer
// (UI frames as direwolf reports them): what the operator sees in the
// monitor pane while 12,000 frames go by and at the end.
#include "terminal/core/config/uAppConfig.h"
#include "terminal/core/session/TerminalDriverAdapter.h"
#include "terminal/gui/QtGuiPoster.h"
#include "terminal/gui/TerminalPane.h"
#include "terminal/gui/uVantrelle.h"
#include "tests/fakes/EventLoopWait.h"
#include "tests/fakes/FakeAgwpeServer.h"
#include "tests/fakes/TempDir.h"

#include <QScrollBar>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

const char* const kCalls[] = {"DL1ABC", "DB0XYZ-2", "OE3KLM", "PA2BCD-7", "F4EFG", "G0HIJ-1", "OK1NOP", "HB9QRS"};

std::string FrameText(int i) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "Bake #%06d Kanal frei, QRV auf 438.300", i);
  return buf;
}

// The "U" frame direwolf writes for a heard UI frame, and the monitor line
// the terminal makes of it.
struct TUiFrame {
  std::string Bytes;
  std::string Line;
};

TUiFrame UiFrame(int i) {
  const std::string from = kCalls[i % 8];
  const std::string text = FrameText(i);
  char head[160];
  std::snprintf(head, sizeof head, "1:Fm %s To CQ Via WIDE1-1 <UI pid=F0 Len=%zu PF=0 >[13:%02d:%02d]", from.c_str(),
                text.size(), (i / 60) % 60, i % 60);
  const std::string data = std::string(" ") + head + "\r" + text + "\r\r" + std::string(1, '\0');
  return {TFakeAgwpeServer::Frame('U', 0, from, "CQ", data), std::string(head) + " \xC2\xBB " + text};
}

class MonitorStreamEndToEnd : public testing::Test {
protected:
  void SetUp() override {
    TestApplication();
    setenv("HOME", Home.Path().c_str(), 1);
    InitAppConfig();
    AppConfig.V24.Port = Server.Endpoint();
    AppConfig.V24.Transport = tkAGWPE;
    AppConfig.TNC.MyCall = "DL9TST";
    Poster = std::make_shared<TQtGuiPoster>(qApp);
  }
  void TearDown() override { Form.reset(); }
  bool Until(const std::function<bool()>& pred, int timeoutMs = 30000) { return RunEventsUntil(pred, timeoutMs); }
  bool MonitorHasPrefix(const std::string& s) const {
    for (const auto& l : Form->State().MonitorLines)
      if (l.rfind(s, 0) == 0) return true;
    return false;
  }
  std::string Shown(int i) const { return Form->SynEditMonitor->LineText(i).toStdString(); }

  TTempDir Home;
  TFakeAgwpeServer Server;
  std::shared_ptr<TQtGuiPoster> Poster;
  std::unique_ptr<TVantrelleForm> Form;
};

TEST_F(MonitorStreamEndToEnd, EveryFrameReachesThePaneInOrderAndTheViewEndsOnTheLastOne) {
  Form = std::make_unique<TVantrelleForm>(HostmodeDriverFactory({SystemClock(), Poster}));
  Form->show();
  auto monitor = [&] {
    std::string all;
    for (const auto& l : Form->State().MonitorLines) all += l + "\n";
    return all;
  };
  ASSERT_TRUE(Until([&] { return MonitorHasPrefix("<TNC>: *** Rufzeichen DL9TST registriert ***"); })) << monitor();
  ASSERT_TRUE(Until([&] { return MonitorHasPrefix("<TNC>: *** Port 1: Port1 "); })) << monitor();

  TTerminalPane* pane = Form->SynEditMonitor;
  const int frames = 12'000, chunk = 400;
  std::vector<std::string> lines;
  const int refreshesBefore = pane->Refreshes();
  const auto t0 = std::chrono::steady_clock::now();
  for (int from = 0; from < frames; from += chunk) {
    std::string bytes;
    for (int i = from; i < from + chunk; ++i) {
      TUiFrame f = UiFrame(i);
      ASSERT_LT(f.Line.size(), 120u) << "one frame, one pane line";
      bytes += f.Bytes;
      lines.push_back(std::move(f.Line));
    }
    if (from == 0) {
      // First as a modem reports them, one frame at a time, each taken in
      // before the next comes; then in bursts, as a busy channel brings them.
      const int single = 200;
      for (int i = 0; i < single; ++i) {
        ASSERT_TRUE(Server.InjectRaw(UiFrame(i).Bytes));
        ASSERT_TRUE(Until([&] { return Form->State().MonitorLines.back() == lines[static_cast<size_t>(i)]; }));
      }
      std::string rest;
      for (int i = single; i < chunk; ++i) rest += UiFrame(i).Bytes;
      ASSERT_TRUE(Server.InjectRaw(rest));
    } else {
      ASSERT_TRUE(Server.InjectRaw(bytes));
    }
    const int last = from + chunk - 1;
    ASSERT_TRUE(Until([&] { return pane->ShownLines() > 0 && Shown(pane->ShownLines() - 1) == lines.back(); }))
        << "frame " << last << " never shown";
    // The pane holds the 150 frames that end with it, in the order sent.
    ASSERT_EQ(pane->ShownLines(), 150);
    for (int k = 0; k < 150; ++k) ASSERT_EQ(Shown(k), lines[static_cast<size_t>(last - 149 + k)]) << "line " << k;
  }
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  // Drawn in batches: a refresh at most every 50 ms, not one per frame.
  const int refreshes = pane->Refreshes() - refreshesBefore;
  EXPECT_LE(refreshes, static_cast<int>(ms / 50.0) + 1) << "in " << ms << " ms";
  EXPECT_LT(refreshes, frames / 10);

  // The view ends as the operator expects: the caret at the start of the
  // last line, the last lines in view.
  QScrollBar* bar = pane->verticalScrollBar();
  EXPECT_EQ(bar->value(), bar->maximum());
  EXPECT_EQ(pane->Caret().Line, 149);
  EXPECT_EQ(pane->Caret().Column, 0);
  EXPECT_TRUE(pane->viewport()->rect().contains(pane->LineRect(pane->Caret().Line)));
  EXPECT_EQ(Form->State().MonitorLines.size(), 150u);
  pane->grab().save(QString::fromStdString(std::string(VANTRELLE_TEST_OUTPUT_DIR) + "/monitor_stream_12000.png"));
}

}  // namespace

// The whole program, offscreen, as a user runs it, against FakeTnc on a
// pseudo-terminal at the real firmware's pace (100 ms a pass, answers byte
// by byte): a station linked on channel 1, the TNC frozen, the window
// closed; then the next start once the TNC is back. And a start with the
// TNC switched off. The figures go to the test's output.
#include "terminal/core/config/uAppConfig.h"
#include "terminal/core/connect/MHeardList.h"
#include "terminal/core/window/HistoryStart.h"
#include "terminal/gui/ProgramBody.h"
#include "terminal/gui/uVantrelle.h"
#include "tests/fakes/FakeTnc.h"
#include "tests/fakes/TempDir.h"
#include "tests/fakes/WholeProgramConfig.h"

#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>

extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

using TSteady = std::chrono::steady_clock;

double Seconds(TSteady::time_point from, TSteady::time_point to = TSteady::now()) {
  return std::chrono::duration<double>(to - from).count();
}

std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

bool Has(const TTextLines& lines, const std::string& prefix) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

// Runs the program until step (on the GUI thread, every 20 ms) says the
// window is to close, or limitMs passed. Returns the seconds from the
// close to the program's end; closed tells whether step asked for it.
double RunProgram(const std::function<bool(TVantrelleForm&)>& step, int limitMs, bool& closed) {
  TSteady::time_point closeAt{};
  closed = false;
  TRunHooks hooks;
  hooks.OnShown = [&](QWidget* w) {
    auto* form = static_cast<TVantrelleForm*>(w);
    const auto start = TSteady::now();
    auto* timer = new QTimer(w);
    QObject::connect(timer, &QTimer::timeout, w, [&, form, timer, start] {
      const bool done = step(*form);
      if (!done && Seconds(start) * 1000 < limitMs) return;
      closed = done;
      timer->stop();
      closeAt = TSteady::now();
      form->close();
    });
    timer->start(20);
  };
  std::string name = "vantrelle";
  char* argv[] = {name.data(), nullptr};
  RunVantrelle(1, argv, &hooks);
  return Seconds(closeAt);
}

struct TUserRig {
  TTempDir Home;
  std::unique_ptr<TFakeTnc> Tnc;
  TUserRig() {
    TFakeTnc::TOptions o;
    o.PassMs = 100;
    Tnc = std::make_unique<TFakeTnc>(o);
    Tnc->With([](TFakeTncEngine& e) {
      e.SetRemoteStation([](int, const std::string& info) { return std::vector<std::string>{"ECHO: " + info}; });
    });
    EXPECT_TRUE(Tnc->Start());
    ConfigureForFakeTnc(Home.Path(), Tnc->Path());
    AppConfig.TNC.Deinit = "M N, U 1 \"bin weg, 73\"";
    EXPECT_TRUE(SaveSettings());
  }
  bool TncGot(int ch, const std::string& cmd) {
    return Tnc->With([&](TFakeTncEngine& e) {
      const auto& c = e.Commands(ch);
      return std::find(c.begin(), c.end(), cmd) != c.end();
    });
  }
  size_t Infos(int ch) {
    return Tnc->With([&](TFakeTncEngine& e) { return e.Infos(ch).size(); });
  }
};

}  // namespace

// Frozen 0.3 s before the close (the driver still takes it for answering)
// and 4 s before it (a resync is probing by then).
TEST(ProgramClose, AFrozenTncNeverHoldsTheCloseAndTheNextStartSendsTheStationNothing) {
  for (const int frozenMs : {300, 4000}) {
    TUserRig rig;
    int phase = 0;
    TSteady::time_point frozenAt{};
    bool closed = false;
    const double closeSeconds = RunProgram(
        [&](TVantrelleForm& f) {
          if (phase == 0 && rig.TncGot(0, "Y 4")) {
            rig.Tnc->With([](TFakeTncEngine& e) { e.RemoteConnect(1, "N0BBB"); });
            phase = 1;
          } else if (phase == 1 && Has(f.State().MonitorLines, "*** Kanal 1 verbunden mit N0BBB ***") &&
                     rig.Tnc->With([](TFakeTncEngine& e) { return e.Infos(1).size(); }) > 0) {
            // Greeted; frozen a while after the greeting went out.
            rig.Tnc->StallFor(frozenMs + 3000);
            frozenAt = TSteady::now();
            phase = 2;
          }
          return phase == 2 && Seconds(frozenAt) * 1000 >= frozenMs;
        },
        60000, closed);
    ASSERT_TRUE(closed) << frozenMs;
    std::printf("frozen %d ms before the close: program ended %.3f s after the close\n", frozenMs, closeSeconds);
    // The second the close may take is a figure for the reader, not a test
    // condition: a loaded machine's fsyncs and scheduling are not ours to
    // count. The close's own bound is tested on a fake clock; this only
    // catches a close that hangs.
    EXPECT_LT(closeSeconds, 10.0) << frozenMs;
    // The files are written as ever.
    EXPECT_NE(ReadAll(DataDir + "settings.ini").find("DL9TST"), std::string::npos) << frozenMs;
    EXPECT_NE(ReadAll(HistoryFilePath()).find("verbunden mit N0BBB"), std::string::npos)
        << frozenMs;
    EXPECT_TRUE(std::ifstream(MHeardFilePath()).good()) << frozenMs;

    // The TNC thaws and works off what it got; then the next start.
    ASSERT_TRUE(rig.Tnc->WaitUntil([](const TFakeTncEngine& e) { return !e.IsStalled() && e.Backlog() == 0; },
                                   30000));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const size_t infos = rig.Infos(1);
    const size_t rawBefore = rig.Tnc->RawReceived().size();
    const auto start = TSteady::now();
    double hostmodeSeconds = -1;
    std::string monitor;  // what the second start showed, for a failure
    const double secondClose = RunProgram(
        [&](TVantrelleForm& f) {
          if (hostmodeSeconds < 0 && Has(f.State().MonitorLines, "*** TNC verbunden"))
            hostmodeSeconds = Seconds(start);
          monitor.clear();
          for (const auto& line : f.State().MonitorLines) monitor += line + "\n";
          return hostmodeSeconds >= 0 && f.State().Driver && f.State().Driver->GetChannelStatus(1).Connected;
        },
        30000, closed);
    ASSERT_TRUE(closed) << frozenMs << "\n" << monitor;
    std::printf("next start: host mode after %.2f s, %zu bytes written before the close, closed in %.3f s\n",
                hostmodeSeconds, rig.Tnc->RawReceived().size() - rawBefore, secondClose);
    EXPECT_EQ(rig.Infos(1), infos) << frozenMs << ": something reached the station as information";
    EXPECT_TRUE(rig.Tnc->With([](TFakeTncEngine& e) { return e.Connected(1); })) << frozenMs;
  }
}

// A TNC that is off: the open probes it gently and gives up.
TEST(ProgramClose, AnOpenOfATncThatIsOffWritesAFewBytesOnly) {
  TUserRig rig;
  rig.Tnc->With([](TFakeTncEngine& e) { e.SetPoweredOff(true); });
  const auto start = TSteady::now();
  double failedAfter = -1;
  bool closed = false;
  RunProgram(
      [&](TVantrelleForm& f) {
        if (Has(f.State().MonitorLines, "[TNC] \xC3\x96" "ffnen fehlgeschlagen")) failedAfter = Seconds(start);
        return failedAfter >= 0;
      },
      60000, closed);
  ASSERT_TRUE(closed);
  const std::string raw = rig.Tnc->RawReceived();
  std::printf("TNC off: open failed after %.2f s, %zu bytes written\n", failedAfter, raw.size());
  EXPECT_LE(raw.size(), 10u);
  EXPECT_EQ(raw.find("JHOST1"), std::string::npos);
}

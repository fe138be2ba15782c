// The whole terminal, offscreen, against a hostile AGWPE server: a header
// with a length no frame can have, monitor floods at loopback speed and
// 60,000-byte data frames. The link must serve the next station within
// seconds, memory must stay bounded and the window must keep turning.
// The figures measured are printed; the checks' bounds lie far from them.
#include "terminal/core/config/uAppConfig.h"
#include "terminal/core/session/TerminalDriverAdapter.h"
#include "terminal/gui/QtGuiPoster.h"
#include "terminal/gui/uVantrelle.h"
#include "tests/fakes/EventLoopWait.h"
#include "tests/fakes/FakeAgwpeServer.h"
#include "tests/fakes/FakeTnc.h"
#include "tests/fakes/TempDir.h"
#include "tests/fakes/WholeProgramConfig.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <thread>

extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

using TSteady = std::chrono::steady_clock;

// Kilobytes of a field of /proc/self/status ("VmRSS", "VmHWM").
long StatusKb(const std::string& field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
  return -1;
}

std::string UiFrame(int i) {
  char head[160];
  const std::string text = "Bake #" + std::to_string(i) + " Kanal frei, QRV auf 438.300";
  std::snprintf(head, sizeof head, "1:Fm DL1ABC To CQ Via WIDE1-1 <UI pid=F0 Len=%zu PF=0 >[13:%02d:%02d]",
                text.size(), (i / 60) % 60, i % 60);
  return TFakeAgwpeServer::Frame('U', 0, "DL1ABC", "CQ", std::string(" ") + head + "\r" + text + "\r\r" + '\0');
}

  // Runs the GUI's own event loop for ms while a 10 ms timer ticks; the
// longest gap between two ticks.
double RunMeasuringStall(int ms) {
  QEventLoop loop;
  QElapsedTimer clock;
  clock.start();
  qint64 last = 0, worst = 0;
  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const qint64 now = clock.nsecsElapsed();
    if (last && now - last > worst) worst = now - last;
    last = now;
  });
  tick.start(10);
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
  return static_cast<double>(worst) / 1e6;
}


class HostileAgwpeEndToEnd : public testing::Test {
protected:
  void SetUp() override {
    TestApplication();
    setenv("HOME", Home.Path().c_str(), 1);
    InitAppConfig();
    AppConfig.V24.Port = Server.Endpoint();
    AppConfig.V24.Transport = tkAGWPE;
    AppConfig.TNC.MyCall = "DL9TST";
    AppConfig.Terminal.RemoteEnabled = true;
    Poster = std::make_shared<TQtGuiPoster>(qApp);
    Form = std::make_unique<TVantrelleForm>(HostmodeDriverFactory({SystemClock(), Poster}));
    Form->show();
  }
  void TearDown() override { Form.reset(); }
  bool Until(const std::function<bool()>& pred, int timeoutMs = 30000) { return RunEventsUntil(pred, timeoutMs); }
  bool MonitorHas(const std::string& s) const {
    for (const auto& l : Form->State().MonitorLines)
      if (l.find(s) != std::string::npos) return true;
    return false;
  }
  size_t Registrations() const { return Server.CountKind('X'); }
  // A station connects on the server and asks for the time: true once the
  // answer went to the server.
  bool StationServed(const std::string& call) {
    auto answers = [&] {
      size_t n = 0;
      for (const auto& f : Server.FramesOfKind('D'))
        n += f.To == call && f.Data.find(call + " de DL9TST") != std::string::npos;
      return n;
    };
    const size_t before = answers();
    if (!Server.Inject('C', 0, call, "DL9TST", "*** CONNECTED With " + call + "\r")) return false;
    if (!Until([&] { return Form->State().Channel(0).ChannelRemoteCalls == call; }, 10000)) return false;
    if (!Server.Inject('D', 0, call, "DL9TST", "//TIME\r", 0xF0)) return false;
    return Until([&] { return answers() > before; }, 10000);
  }
  TTempDir Home;
  TFakeAgwpeServer Server;
  std::shared_ptr<TQtGuiPoster> Poster;
  std::unique_ptr<TVantrelleForm> Form;
};

TEST_F(HostileAgwpeEndToEnd, AfterAHeaderWithAnImpossibleLengthTheNextStationIsServedWithinSeconds) {
  ASSERT_TRUE(Until([&] { return MonitorHas("Rufzeichen DL9TST registriert"); }));
  for (int32_t bad : {-1, 0x7FFFFFFF, -256, 60001}) {
    const size_t registered = Registrations();
    std::string header = TFakeAgwpeServer::Frame('U', 0, "DL1ABC", "CQ", "");
    for (int i = 0; i < 4; ++i) header[28 + i] = static_cast<char>((static_cast<uint32_t>(bad) >> (8 * i)) & 0xFF);
    std::string stream = UiFrame(1) + header;
    for (int i = 2; i < 200; ++i) stream += UiFrame(i);
    const auto t0 = TSteady::now();
    Server.InjectRaw(stream);  // the program hangs up part way through
    ASSERT_TRUE(Until([&] { return MonitorHas("(L\xC3\xA4nge " + std::to_string(bad) + ")"); })) << bad;
    ASSERT_TRUE(Until([&] { return Registrations() > registered && Server.HasClient(); })) << bad;
    ASSERT_TRUE(StationServed("DB0ABC")) << bad;
    const double s = std::chrono::duration<double>(TSteady::now() - t0).count();
    std::printf("[figure] header length %d: station served %.1f s after the bad header\n", bad, s);
    EXPECT_LT(s, 20.0) << bad;
  }
  Form->grab().save(QString(VANTRELLE_TEST_OUTPUT_DIR) + "/hostile_agwpe_bad_header.png");
}

TEST_F(HostileAgwpeEndToEnd, FloodsAtLoopbackSpeedKeepMemoryBoundedAndTheWindowTurning) {
  ASSERT_TRUE(Until([&] { return MonitorHas("Rufzeichen DL9TST registriert"); }));
  ASSERT_TRUE(Until([&] { return MonitorHas("Port 1: Port1"); }));
  ASSERT_TRUE(StationServed("DB0ABC"));
  RunMeasuringStall(500);
  const long rssBefore = StatusKb("VmRSS"), peakBefore = StatusKb("VmHWM");
  const double idleStall = RunMeasuringStall(1000);

  struct TPhase {
    const char* Name;
    std::string Chunk;
  };
  std::string monitor;
  for (int i = 0; monitor.size() < 64 * 1024; ++i) monitor += UiFrame(i);
  std::string data;
  for (int i = 0; i < 4; ++i)
    data += TFakeAgwpeServer::Frame('D', 0, "DB0ABC", "DL9TST", std::string(60000, static_cast<char>('a' + i)), 0xF0);
  for (TPhase& p : std::vector<TPhase>{{"monitor flood", monitor}, {"60000-byte data frames", data}}) {
    std::atomic<bool> stop{false}, ended{false};
    std::atomic<size_t> written{0};
    std::thread flood([&] {
      while (!stop.load() && Server.InjectRaw(p.Chunk)) written += p.Chunk.size();
      ended.store(true);
    });
    const double stall = RunMeasuringStall(8000);
    stop.store(true);
    // The writer ends once the program takes in its last chunk, which it
    // does only while the window takes in what waits: the event loop runs
    // until then (a join alone would hold the window, and so the writer).
    const bool writerEnded = Until([&] { return ended.load(); }, 120000);
    if (!writerEnded) Server.AbortWrites();
    flood.join();
    ASSERT_TRUE(writerEnded) << p.Name << ": the program stopped taking in the server's frames";
    const long peak = StatusKb("VmHWM");
    std::printf("[figure] %s 8 s: %.1f MB written by the server, longest gap between 10 ms ticks %.0f ms "
                "(idle %.0f ms), RSS before %ld MiB, peak now %ld MiB (peak before %ld MiB)\n",
                p.Name, static_cast<double>(written.load()) / 1e6, stall, idleStall, rssBefore / 1024, peak / 1024,
                peakBefore / 1024);
#ifdef NDEBUG
    // Optimised builds only: under the address sanitizer freed blocks stay
    // in its quarantine (the resident size grows anyway), and the same work
    // costs several times as much time.
    EXPECT_LT(stall, 2000.0) << p.Name;
    EXPECT_LT(peak - peakBefore, 300L * 1024) << p.Name;
#endif
  }
  // The link is still whole: the station is answered at once.
  const auto t0 = TSteady::now();
  ASSERT_TRUE(Until([&] { return StationServed("DB0ABC"); }, 30000));
  std::printf("[figure] //TIME after the floods answered in %.2f s\n",
              std::chrono::duration<double>(TSteady::now() - t0).count());
  Form->grab().save(QString(VANTRELLE_TEST_OUTPUT_DIR) + "/hostile_agwpe_floods.png");
}

// The same window against a WA8DED TNC whose monitor brings more than the
// window can show: the polls are held, the TNC keeps the rest, and the
// lock-step holds.
TEST(HostmodeMonitorFloodEndToEnd, AMonitorBacklogInTheTncKeepsTheWindowTurning) {
  TestApplication();
  TTempDir home;
  TFakeTnc tnc;
  ASSERT_TRUE(tnc.Start());
  ConfigureForFakeTnc(home.Path(), tnc.Path());
  auto poster = std::make_shared<TQtGuiPoster>(qApp);
  auto form = std::make_unique<TVantrelleForm>(HostmodeDriverFactory({SystemClock(), poster}));
  form->show();
  ASSERT_TRUE(RunEventsUntil([&] { return form->State().Driver && form->State().Driver->InHostmode(); }, 30000));
  RunMeasuringStall(1000);
  const size_t frames = 20000;
  tnc.With([&](TFakeTncEngine& e) {
    for (size_t i = 0; i < frames; ++i) e.QueueMonitor("fm DL1ABC to CQ ctl UI^ pid F0 #" + std::to_string(i));
  });
  const long peakBefore = StatusKb("VmHWM");
  const double stall = RunMeasuringStall(8000);
  const size_t left = tnc.With([](TFakeTncEngine& e) { return e.QueuedFrames(0); });
  std::printf("[figure] WA8DED monitor backlog of %zu frames, 8 s: %zu fetched, longest gap between 10 ms ticks "
              "%.0f ms, peak RSS %ld -> %ld MiB\n",
              frames, frames - left, stall, peakBefore / 1024, StatusKb("VmHWM") / 1024);
  EXPECT_LT(stall, 2000.0);
  EXPECT_TRUE(form->State().Driver->InHostmode());
  form.reset();
  tnc.Stop();
}

}  // namespace

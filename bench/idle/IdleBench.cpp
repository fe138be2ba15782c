// The whole terminal (offscreen), idle for a while: CPU and wake-ups
// (voluntary context switches, from /proc) of the program's own threads,
// with a host-mode link to FakeTnc on a pty, with an AGWPE link to
// FakeAgwpeServer, and with no link. The fakes' threads run in the same
// process and are left out of the figures. With a link it also measures how
// long a received frame takes to reach its handler and a queued block to
// reach the line.
// Run: QT_QPA_PLATFORM=offscreen ./idle_bench hostmode|agwpe|none [seconds]
#include "terminal/core/config/uAppConfig.h"
#include "terminal/core/session/TerminalDriverAdapter.h"
#include "terminal/gui/QtGuiPoster.h"
#include "terminal/gui/uVantrelle.h"
#include "tests/fakes/FakeAgwpeServer.h"
#include "tests/fakes/FakeTnc.h"
#include "tests/fakes/ProcessThreads.h"
#include "tests/fakes/TempDir.h"

#include <QApplication>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using TClockT = std::chrono::steady_clock;

struct TUsage {
  double CpuSeconds = 0;
  long long Wakeups = 0;
};

// Per thread not in `skip` (the fakes').
std::map<int, TUsage> Usage(const std::set<int>& skip) {
  std::map<int, TUsage> all;
  for (int tid : process_threads::Ids()) {
    if (skip.count(tid)) continue;
    TUsage& u = all[tid];
    u.CpuSeconds = process_threads::CpuSeconds(tid);
    u.Wakeups = std::max(0LL, process_threads::VoluntarySwitches(tid));
  }
  return all;
}

// What the threads alive at the end did since `from` (a thread that ended
// meanwhile is not counted; the figures say how many did).
TUsage Since(const std::map<int, TUsage>& from, const std::map<int, TUsage>& to, int& ended) {
  TUsage d;
  for (const auto& [tid, u] : to) {
    auto it = from.find(tid);
    d.CpuSeconds += u.CpuSeconds - (it == from.end() ? 0 : it->second.CpuSeconds);
    d.Wakeups += u.Wakeups - (it == from.end() ? 0 : it->second.Wakeups);
  }
  ended = 0;
  for (const auto& [tid, u] : from) ended += to.count(tid) ? 0 : 1;
  return d;
}

bool Until(const std::function<bool()>& pred, int timeoutMs) {
  const auto end = TClockT::now() + std::chrono::milliseconds(timeoutMs);
  while (!pred()) {
    if (TClockT::now() >= end) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// Without turning the event loop: the worker alone must get it there.
double SpinMs(const std::function<bool()>& pred, int timeoutMs) {
  const auto t0 = TClockT::now();
  while (!pred()) {
    if (TClockT::now() - t0 > std::chrono::milliseconds(timeoutMs)) return -1;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return std::chrono::duration<double, std::milli>(TClockT::now() - t0).count();
}

double UntilMs(const std::function<bool()>& pred, int timeoutMs) {
  const auto t0 = TClockT::now();
  if (!Until(pred, timeoutMs)) return -1;
  return std::chrono::duration<double, std::milli>(TClockT::now() - t0).count();
}

void Idle(QApplication& app, int seconds) {
  QTimer::singleShot(seconds * 1000, &app, [&] { app.exit(0); });
  app.exec();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "hostmode";
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 30;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  TTempDir home;
  setenv("HOME", home.Path().c_str(), 1);
  QApplication app(argc, argv);
  InitAppConfig();
  AppConfig.TNC.MyCall = "DL9TST";

  const std::set<int> before = process_threads::Ids();
  std::unique_ptr<TFakeTnc> tnc;
  std::unique_ptr<TFakeAgwpeServer> agw;
  if (mode == "hostmode") {
    tnc = std::make_unique<TFakeTnc>();
    if (!tnc->Start()) return 1;
    AppConfig.V24.Port = tnc->Path();
    AppConfig.V24.Transport = tkWA8DEDSerial;
  } else if (mode == "agwpe") {
    agw = std::make_unique<TFakeAgwpeServer>();
    AppConfig.V24.Port = agw->Endpoint();
    AppConfig.V24.Transport = tkAGWPE;
  } else {
    AppConfig.V24.Port = home.Path() + "/no-such-tty";
    AppConfig.V24.Transport = tkWA8DEDSerial;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::set<int> fakes;
  for (int tid : process_threads::Ids())
    if (!before.count(tid)) fakes.insert(tid);

  auto poster = std::make_shared<TQtGuiPoster>(&app);
  auto form = std::make_unique<TVantrelleForm>(HostmodeDriverFactory({SystemClock(), poster}));
  form->show();
  if (mode != "none") {
    auto connected = [&] {
      const auto& m = form->State().MonitorLines;
      return std::find(m.begin(), m.end(), "*** TNC verbunden – Hostmode aktiv ***") != m.end();
    };
    if (!Until(connected, 30000)) {
      std::fprintf(stderr, "open failed\n");
      return 1;
    }
  }
  Until([] { return false; }, 1500);  // settle: init, link queries, first answers

  const auto u0 = Usage(fakes);
  const auto t0 = TClockT::now();
  Idle(app, seconds);
  const double wall = std::chrono::duration<double>(TClockT::now() - t0).count();
  int ended = 0;
  const TUsage d = Since(u0, Usage(fakes), ended);
  std::printf("%s idle %.1f s: %.1f wake-ups/s, %.3f %% of one core (%zu threads, %d ended meanwhile)\n",
              mode.c_str(), wall, static_cast<double>(d.Wakeups) / wall, 100.0 * d.CpuSeconds / wall, u0.size(),
              ended);

  int rc = 0;
  auto& drv = form->State().Driver;
  if (tnc && drv) {
    // A block queued while idle, until the TNC has it.
    double worst = 0;
    for (int i = 0; i < 10; ++i) {
      Until([] { return false; }, 137);  // somewhere between two polls
      const size_t n = tnc->With([](TFakeTncEngine& e) { return e.Commands(1).size(); });
      drv->SendCommand(1, "L");
      const double ms = SpinMs([&] { return tnc->With([](TFakeTncEngine& e) { return e.Commands(1).size(); }) > n; }, 3000);
      worst = std::max(worst, ms < 0 ? 1e9 : ms);
    }
    std::printf("hostmode queued block to the TNC: worst of 10 %.1f ms\n", worst);
    // Data waiting at the TNC reaches the pane at the next poll (every 500 ms).
    tnc->With([](TFakeTncEngine& e) { e.RemoteConnect(1, "DL1ABC"); });
    const double ms = UntilMs([&] { return form->ChannelButtons[0]->text() == "1:DL1ABC"; }, 5000);
    std::printf("hostmode connect at the TNC to the caption: %.1f ms (includes the wait for the next poll)\n", ms);
  }
  if (agw && drv) {
    agw->Inject('C', 0, "DL1ABC", "DL9TST", "*** CONNECTED With DL1ABC\r" + std::string(1, '\0'));
    if (UntilMs([&] { return form->ChannelButtons[0]->text() == "1:DL1ABC"; }, 5000) < 0) rc = 2;
    double worstRx = 0, worstTx = 0;
    for (int i = 0; i < 10; ++i) {
      Until([] { return false; }, 137);
      const size_t lines = form->State().Channel(0).ChannelBuffers.size();
      agw->Inject('D', 0, "DL1ABC", "DL9TST", "line " + std::to_string(i) + "\r", 0xF0);
      const double rx = UntilMs([&] { return form->State().Channel(0).ChannelBuffers.size() > lines; }, 3000);
      worstRx = std::max(worstRx, rx < 0 ? 1e9 : rx);
      Until([] { return false; }, 137);
      const size_t d = agw->CountKind('D');
      drv->SendInfo(1, "answer\r");
      const double tx = SpinMs([&] { return agw->CountKind('D') > d; }, 3000);
      worstTx = std::max(worstTx, tx < 0 ? 1e9 : tx);
    }
    std::printf("agwpe received frame to the pane: worst of 10 %.1f ms\n", worstRx);
    std::printf("agwpe queued block to the server: worst of 10 %.1f ms\n", worstTx);
  }
  form->close();
  form.reset();
  return rc;
}

// The whole terminal (offscreen) against FakeTnc on a pty:
// - idle: CPU of the process over 30 s with the link open and nothing said
//   (the in-process FakeTnc thread is counted too, so this is an upper bound);
// - burst: 200 frames of 256 bytes on channel 1 written to the line at once,
//   and the time until the last one is in the channel pane.
// Run: QT_QPA_PLATFORM=offscreen ./session_bench [idle_seconds]
#include "terminal/core/session/TerminalDriverAdapter.h"
#include "terminal/core/config/uAppConfig.h"
#include "terminal/gui/QtGuiPoster.h"
#include "terminal/gui/TerminalPane.h"
#include "terminal/gui/uVantrelle.h"
#include "tests/fakes/FakeTnc.h"
#include "tests/fakes/TempDir.h"

#include <QApplication>
#include <QTimer>
#include <QToolButton>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sys/resource.h>

namespace {

double CpuSeconds() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

bool Until(const std::function<bool()>& pred, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int idleSeconds = argc > 1 ? std::atoi(argv[1]) : 30;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  TTempDir home;
  setenv("HOME", home.Path().c_str(), 1);
  QApplication app(argc, argv);
  InitAppConfig();
  TFakeTnc tnc;
  if (!tnc.Start()) return 1;
  AppConfig.V24.Port = tnc.Path();
  AppConfig.V24.Transport = tkWA8DEDSerial;
  auto poster = std::make_shared<TQtGuiPoster>(&app);
  auto form = std::make_unique<TVantrelleForm>(HostmodeDriverFactory({SystemClock(), poster}));
  form->show();
  auto connected = [&] {
    const auto& m = form->State().MonitorLines;
    return std::find(m.begin(), m.end(), "*** TNC verbunden – Hostmode aktiv ***") != m.end();
  };
  if (!Until(connected, 30000)) {
    std::fprintf(stderr, "open failed\n");
    return 1;
  }
  Until([] { return false; }, 1000);  // settle: link queries, first answers

  // Idle: the event loop runs as it would, with nothing to do.
  const double c0 = CpuSeconds();
  const auto t0 = std::chrono::steady_clock::now();
  app.processEvents();
  QTimer::singleShot(idleSeconds * 1000, &app, [&] { app.exit(0); });
  app.exec();
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("idle: %.2f %% of one core over %.1f s\n", 100.0 * (CpuSeconds() - c0) / wall, wall);

  // Burst: 200 frames of 256 bytes, each ending its line.
  tnc.With([](TFakeTncEngine& e) { e.RemoteConnect(1, "DL1ABC"); });
  Until([&] { return form->ChannelButtons[0]->text() == "1:DL1ABC"; }, 10000);
  std::string burst;
  for (int i = 0; i < 200; ++i) {
    std::string data(255, static_cast<char>('a' + i % 26));
    data.push_back('\r');
    burst += std::string("\x01\x07\xFF", 3) + data;
  }
  const std::string last(255, static_cast<char>('a' + 199 % 26));
  auto shown = [&] {
    auto* pane = form->SynEditOutput;
    const int n = pane->ShownLines();
    return n > 0 && pane->LineText(n - 1).toStdString() == last.substr(240) &&
           form->State().ChannelBuffers[0].size() >= 200 * 4 / 4;
  };
  const auto b0 = std::chrono::steady_clock::now();
  tnc.WriteRaw(burst);
  const bool ok = Until(shown, 10000);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - b0).count();
  std::printf("burst: 200 x 256 bytes %s in %.0f ms after the write (%zu buffer lines)\n",
              ok ? "shown" : "NOT shown", ms, form->State().ChannelBuffers[0].size());
  form->close();
  form.reset();
  return ok ? 0 : 2;
}

// Main window throughput on the offscreen platform: received lines into the
// shown channel, ten channels receiving at once (longest event-loop stall),
// and resident memory with every channel full.
#include "terminal/core/config/uAppConfig.h"
#include "terminal/gui/uVantrelle.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

std::string Line80(int i) {
  std::string s = "DL1ABC de DB0XYZ " + std::to_string(i) + " ";
  s.resize(80, 'x');
  return s + "\r";
}

long ResidentKiB() {
  std::ifstream f("/proc/self/status");
  std::string key;
  while (f >> key) {
    if (key == "VmRSS:") {
      long kb = 0;
      f >> kb;
      return kb;
    }
  }
  return -1;
}

void BM_TenThousandLinesIntoShownChannel(benchmark::State& st) {
  for (auto _ : st) {
    st.PauseTiming();
    auto form = std::make_unique<TVantrelleForm>();
    form->show();
    QApplication::processEvents();
    st.ResumeTiming();
    // Delivered as poll ticks would: batchSize frames, then the event loop
    // runs (pane update, layout, paint).
    const int batch = static_cast<int>(st.range(0));
    for (int i = 0; i < 10000; ++i) {
      form->AddChannelText(0, Line80(i), ThemeColors.ColorRxText);
      if ((i + 1) % batch == 0) {
        QApplication::processEvents();
      }
    }
    QApplication::processEvents();
    st.PauseTiming();
    form.reset();
    st.ResumeTiming();
  }
  st.SetItemsProcessed(st.iterations() * 10000);
}
BENCHMARK(BM_TenThousandLinesIntoShownChannel)->Arg(1)->Arg(10)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Ten channels receive a line each every tick of a 1 ms timer (a busy
// radio channel is far slower); a 5 ms probe timer measures how late the
// event loop runs it.
void BM_TenChannelsAtOnceStall(benchmark::State& st) {
  for (auto _ : st) {
    auto form = std::make_unique<TVantrelleForm>();
    form->show();
    QApplication::processEvents();
    int n = 0;
    qint64 worstGapMs = 0;
    QElapsedTimer clock;
    clock.start();
    qint64 lastProbe = clock.elapsed();
    QTimer feed, probe;
    QEventLoop loop;
    QObject::connect(&feed, &QTimer::timeout, [&] {
      for (int c = 0; c < 10; ++c) form->AddChannelText(c, Line80(n), ThemeColors.ColorRxText);
      form->AddMonitorLine("fm DB0XYZ to DL1ABC ctl I00 pid F0 " + std::to_string(n), ThemeColors.ColorMonitorText);
      if (++n == 3000) loop.quit();
    });
    QObject::connect(&probe, &QTimer::timeout, [&] {
      const qint64 now = clock.elapsed();
      worstGapMs = std::max(worstGapMs, now - lastProbe);
      lastProbe = now;
    });
    feed.start(1);
    probe.start(5);
    loop.exec();
    st.counters["worst_gap_ms"] = static_cast<double>(worstGapMs);
    st.counters["lines"] = n * 11;
    form.reset();
  }
}
BENCHMARK(BM_TenChannelsAtOnceStall)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ResidentMemoryTenFullChannels(benchmark::State& st) {
  for (auto _ : st) {
    AppConfig.Terminal.MaxChannels = 10;
    auto form = std::make_unique<TVantrelleForm>();
    form->show();
    for (int c = 0; c < 10; ++c) {
      for (int i = 0; i < 300; ++i) form->AddChannelText(c, Line80(i), ThemeColors.ColorRxText);
    }
    for (int i = 0; i < 150; ++i) form->AddMonitorLine(Line80(i), ThemeColors.ColorMonitorText);
    for (int c = 0; c < 10; ++c) form->SelectChannel(c);  // every pane shown once
    QApplication::processEvents();
    st.counters["rss_MiB"] = static_cast<double>(ResidentKiB()) / 1024.0;
    form.reset();
  }
}
BENCHMARK(BM_ResidentMemoryTenFullChannels)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  char tmpl[] = "/tmp/vantrelle-bench-XXXXXX";
  const char* home = mkdtemp(tmpl);
  if (home) setenv("HOME", home, 1);
  InitAppConfig();
  AppConfig.ColorTheme.LastAppliedTheme = AppConfig.ColorTheme.Theme;
  AppConfig.Terminal.ClearChannels = true;
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (home) {
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
  }
  return 0;
}

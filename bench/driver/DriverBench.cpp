// Receive parser throughput, cost of an idle polled link, and the delay
// from a frame on the line to its handler.
#include "driver/HostmodeFrameParser.h"
#include "driver/uHostmodeFactory.h"
#include "tests/driver/TestDrivers.h"
#include "tests/fakes/FakeTnc.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace {

std::string MixedStream() {
  std::string s;
  const std::string nul(1, '\0');
  for (int i = 0; i < 64; ++i) {
    s += std::string("\x01\x07\xFF", 3) + std::string(256, static_cast<char>('a' + i % 26));
    s += std::string("\x00\x05", 2) + "fm DL1ABC to DL2XYZ via DB0ABC ctl I21 pid F0" + nul;
    s += std::string("\x00\x06\x3F", 3) + std::string(64, 'm');
    s += std::string("\x02\x01", 2) + "3 0 0 0 2 4" + nul;
    s += std::string("\x00\x00", 2);
  }
  return s;
}

struct TCountSink : IHostmodeFrameSink {
  size_t Frames = 0, Bytes = 0;
  void OnFrame(uint8_t, uint8_t, const uint8_t*, size_t len) override {
    ++Frames;
    Bytes += len;
  }
};

void BM_FrameParser(benchmark::State& state) {
  const std::string s = MixedStream();
  THostmodeFrameParser p;
  TCountSink sink;
  for (auto _ : state) {
    p.Feed(reinterpret_cast<const uint8_t*>(s.data()), s.size(), sink);
    benchmark::DoNotOptimize(sink.Bytes);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.size()));
}
BENCHMARK(BM_FrameParser);

// Parser plus event queueing and link messages, as the worker runs it.
void BM_ParserToEvents(benchmark::State& state) {
  const std::string s = MixedStream();
  auto clock = std::make_shared<TFakeClock>();
  TFakeLinkDriver d(std::make_shared<TFakeTncTransport>(), {clock, nullptr});
  size_t n = 0;
  d.OnData = [&](TTNC3HostmodeBase*, int, const std::string& x) { n += x.size(); };
  for (auto _ : state) {
    d.Feed(s);
    d.ProcessEvents();
  }
  benchmark::DoNotOptimize(n);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.size()));
}
BENCHMARK(BM_ParserToEvents);

double ProcessCpuSeconds() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// A serial driver opened on a FakeTnc pty; null when that failed.
std::unique_ptr<TTNC3HostmodeBase> OpenOnFakeTnc(TFakeTnc& tnc, std::shared_ptr<TPosterPump> pump) {
  if (!tnc.Start()) return nullptr;
  auto drv = CreateHostmodeDriver(tkWA8DEDSerial, tnc.Path(), 9600, {nullptr, std::move(pump)});
  if (!drv->Open()) return nullptr;
  return drv;
}

// An open link, four connection channels, polling every 500 ms, nothing to say: the
// whole process (driver and FakeTnc) over 10 s.
void BM_IdleLinkCpu(benchmark::State& state) {
  TFakeTnc tnc;
  auto pump = std::make_shared<TPosterPump>();
  auto drv = OpenOnFakeTnc(tnc, pump);
  if (!drv) {
    state.SkipWithError("open failed");
    return;
  }
  drv->SetChannelCount(4);
  drv->SetPollChannel(0, true);
  drv->EnablePolling(500);
  for (auto _ : state) {
    const double c0 = ProcessCpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 50; ++i) {  // the GUI's 200 ms timer
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      pump->Pump();
      drv->ProcessEvents();
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.counters["cpu_percent"] = 100.0 * (ProcessCpuSeconds() - c0) / wall;
  }
  drv->Close();
}
BENCHMARK(BM_IdleLinkCpu)->Iterations(1)->Unit(benchmark::kSecond);

// From the TNC writing a frame to the frame's handler, with ProcessEvents
// called in a loop (the GUI timer would add its own 200 ms period).
void BM_FrameToHandlerDelay(benchmark::State& state) {
  TFakeTnc tnc;
  auto pump = std::make_shared<TPosterPump>();
  auto drv = OpenOnFakeTnc(tnc, pump);
  if (!drv) {
    state.SkipWithError("open failed");
    return;
  }
  drv->EnablePolling(500);
  std::atomic<bool> got{false};
  drv->OnData = [&](TTNC3HostmodeBase*, int, const std::string&) { got.store(true); };
  double worst = 0, total = 0;
  int n = 0;
  for (auto _ : state) {
    got.store(false);
    const auto t0 = std::chrono::steady_clock::now();
    tnc.WriteRaw(std::string("\x01\x07\x01ok", 5));
    while (!got.load()) drv->ProcessEvents();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    worst = std::max(worst, ms);
    total += ms;
    ++n;
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
  }
  state.counters["mean_ms"] = total / n;
  state.counters["worst_ms"] = worst;
  drv->Close();
}
BENCHMARK(BM_FrameToHandlerDelay)->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

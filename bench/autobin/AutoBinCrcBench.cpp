// Throughput of the AutoBin CRC over a large file's bytes (a file is
// checked whole before it is offered and after it is received). The
// figure to watch: well over 100 MB/s in an optimised build.
#include "transfer/core/uAutoBin.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>

namespace {

void BM_AutoBinCrc(benchmark::State& state) {
  std::string data(static_cast<size_t>(state.range(0)) << 20, '\0');
  std::mt19937 rng(1);
  for (size_t i = 0; i < data.size(); i += 64) data[i] = static_cast<char>(rng());
  for (auto _ : state) benchmark::DoNotOptimize(AutoBinCrc16(0, data));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_AutoBinCrc)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

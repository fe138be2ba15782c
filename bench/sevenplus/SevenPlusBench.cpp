// Encode and decode throughput of the 7PLUS codec on a 2 MB file (the
// largest that fits the default part size), one core.
#include "transfer/core/SevenPlus.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

// Decimal megabytes: 2,000,000 bytes is the input size for both benchmarks and the byte count
// behind their throughput figures.
constexpr std::size_t FileSize = 2 * 1000 * 1000;

std::string RandomFile() {
  // A fixed seed gives every run the same input, and each 32-bit rng() value keeps only its low
  // byte when cast to char.
  std::mt19937 rng(2024);
  std::string s(FileSize, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

TSevenPlusEncodeOptions Options() {
  TSevenPlusEncodeOptions o = DefaultEncodeOptions();
  o.FileName = "bench.bin";
  // A fixed timestamp keeps the encode options the same from run to run, so repeated runs encode
  // the same thing.
  o.Timestamp = 0x58B16DAF;
  return o;
}

void BM_Encode(benchmark::State& state) {
  const std::string data = RandomFile();
  const TSevenPlusEncodeOptions o = Options();
  for (auto _ : state) {
    TSevenPlusPartArray parts = SevenPlusEncode(data, o);
    // Keeps the compiler from dropping the encode as unused.
    benchmark::DoNotOptimize(parts.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * FileSize);
}
BENCHMARK(BM_Encode)->Unit(benchmark::kMillisecond);

void BM_Decode(benchmark::State& state) {
  // Encoding happens once, outside the timed loop, so only SevenPlusDecode is measured; each input
  // pairs a part's file name with its text.
  const TSevenPlusPartArray parts = SevenPlusEncode(RandomFile(), Options());
  TSevenPlusDecodeInputArray inputs;
  for (const auto& p : parts) inputs.push_back({p.FileName, p.Data});
  for (auto _ : state) {
    TSevenPlusDecodeResult r = SevenPlusDecode(inputs);
    benchmark::DoNotOptimize(r.Data.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * FileSize);
}
BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

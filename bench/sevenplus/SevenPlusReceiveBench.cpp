// Receiving a 1 MiB file as 7PLUS text in 256-byte pieces, as the received
// data dispatch hands them on: CPU time per file, and the peak of heap
// bytes held (counted by the replaced allocation functions below).
#include "transfer/core/SevenPlusReceiver.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>
#include <random>

namespace {
// Bytes currently allocated through the replaced operator new, counted by malloc_usable_size, so a
// block counts at its usable size rather than the n that was asked for.
std::atomic<int64_t> Live{0};
std::atomic<int64_t> Peak{0};
// Adds the block to Live and raises Peak if needed; on failure compare_exchange_weak reloads peak,
// so the loop ends once Peak is at least now.
void Count(void* p) {
  const int64_t now = Live += static_cast<int64_t>(malloc_usable_size(p));
  int64_t peak = Peak.load();
  while (now > peak && !Peak.compare_exchange_weak(peak, now)) {
  }
}
}  // namespace

// A request for zero bytes still gets a real block of one byte, and a null result throws as the
// standard operator new must.
void* operator new(std::size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  Count(p);
  return p;
}
void operator delete(void* p) noexcept {
  if (!p) return;
  // Subtracts the same usable size that Count added, so Live returns to its earlier value once
  // every block is freed.
  Live -= static_cast<int64_t>(malloc_usable_size(p));
  std::free(p);
}
// The size the caller passes is ignored, because the count relies on the block's own usable size.
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

constexpr std::size_t FileSize = 1 << 20;

void BM_Receive1MiB(benchmark::State& state) {
  std::mt19937 rng(7);
  std::string data(FileSize, '\0');
  for (char& c : data) c = static_cast<char>(rng());
  TSevenPlusEncodeOptions o = DefaultEncodeOptions();
  o.FileName = "one-mib.bin";
  o.Timestamp = 0x58B16DAF;
  std::string text;
  for (const auto& p : SevenPlusEncode(data, o)) text += p.Data;
  const int64_t encoded = static_cast<int64_t>(text.size());
  int64_t peakHeld = 0;

  for (auto _ : state) {
    const int64_t base = Live.load();
    // Peak is reset to the current live total, so Peak minus base is only the growth during this
    // one receive.
    Peak = base;
    TSevenPlusReceiver rx(10);
    bool ok = false;
    rx.OnFile = [&](int32_t, const std::string&, const std::string& d, int32_t, int32_t m) {
      // ok is set only when the callback's last argument is zero and the rebuilt bytes equal the
      // original input.
      ok = m == 0 && d == data;
    };
    std::string rest;
    for (std::size_t at = 0; at < text.size(); at += 256)
      rx.ProcessText(1, std::string_view(text).substr(at, 256), rest);
    if (!ok) state.SkipWithError("file not rebuilt");
    peakHeld = std::max(peakHeld, Peak.load() - base);
  }
  state.counters["encoded_bytes"] = static_cast<double>(encoded);
  state.counters["peak_heap_bytes"] = static_cast<double>(peakHeld);
  // Peak heap growth per byte of 7PLUS text fed in.
  state.counters["peak_per_encoded"] = static_cast<double>(peakHeld) / static_cast<double>(encoded);
  // Throughput counts the 1 MiB file, not the larger encoded text.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * FileSize));
}
BENCHMARK(BM_Receive1MiB)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

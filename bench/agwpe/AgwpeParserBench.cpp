// Throughput of the AGWPE stream parser on a realistic mix of frames
// (monitor texts, connected data, raw frames), fed in TCP-sized reads.
#include "driver/AgwpeFrame.h"

#include <benchmark/benchmark.h>

namespace {

// Counts the frames and payload bytes the parser hands over. There is one instance for all
// iterations, so its totals keep growing.
struct TCount : IAGWFrameSink {
  size_t Frames = 0, Bytes = 0;
  void OnAGWFrame(const TAGWHeader&, const std::string& d) override {
    ++Frames;
    Bytes += d.size();
  }
};

std::string Stream() {
  std::string s;
  // 6000 frames in all. Each round adds a monitor text, 256 data bytes whose value follows i
  // (wrapping through the char cast), and a 20-byte raw frame.
  for (int i = 0; i < 2000; ++i) {
    s += EncodeAGWFrame('U', 0, "N0AAA", "CQ", " 1:Fm N0AAA To CQ <UI pid=F0 Len=14 >[13:23:03]\rhello unproto\r\r", 0xF0);
    s += EncodeAGWFrame('D', 0, "N0AAA", "N0BBB", std::string(256, static_cast<char>(i)), 0xF0);
    s += EncodeAGWFrame('K', 0, "N0AAA", "N0BBB", std::string(20, 'k'), 0);
  }
  return s;
}

void BM_AgwpeParser(benchmark::State& state) {
  const std::string s = Stream();
  const size_t read = static_cast<size_t>(state.range(0));
  TCount c;
  for (auto _ : state) {
    // A fresh parser each iteration, so no half frame carries over between runs. The last read is
    // cut to the bytes that remain.
    TAGWStreamParser p;
    for (size_t at = 0; at < s.size(); at += read)
      p.Feed(reinterpret_cast<const uint8_t*>(s.data()) + at, std::min(read, s.size() - at), c);
    benchmark::DoNotOptimize(c.Frames);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.size()));
}
BENCHMARK(BM_AgwpeParser)->Arg(1)->Arg(1024)->Arg(65536);

}  // namespace

BENCHMARK_MAIN();

// GUI-thread time per received piece in 7PLUS reception, as the program
// runs it: the receiver in the data event, decoding and writing handed to
// the store worker (here: moved or copied into a queue, which is what the
// GUI thread pays). Reports the worst single piece, not the average.
#include "transfer/core/SevenPlusReceiver.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <random>

namespace {

using Clock = std::chrono::steady_clock;

struct TRun {
  TSevenPlusReceiver Rx{10};
  std::vector<TSevenPlusCompleteTransfer> Decodes;
  std::vector<TSevenPlusPartArray> PartFiles;
  double WorstMs = 0;
  std::size_t MostHeld = 0;
  TRun() {
    Rx.OnTransferComplete = [this](int32_t, TSevenPlusCompleteTransfer t) { Decodes.push_back(std::move(t)); };
    // The channel layer moves the parts into the worker's job.
    Rx.OnPartFiles = [this](int32_t, TSevenPlusPartArray p) { PartFiles.push_back(std::move(p)); };
  }
  template <class F>
  void Timed(F&& f) {
    const auto t0 = Clock::now();
    f();
    WorstMs = std::max(WorstMs, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    MostHeld = std::max(MostHeld, Rx.HeldBytes(1));
  }
  void Feed(const std::string& text, std::size_t piece) {
    std::string rest;
    for (std::size_t at = 0; at < text.size(); at += piece)
      Timed([&] { Rx.ProcessText(1, std::string_view(text).substr(at, piece), rest); });
  }
};

std::string LargestFile() {
  std::mt19937 rng(5);
  std::string data(8000000, '\0');
  for (char& c : data) c = static_cast<char>(rng());
  TSevenPlusEncodeOptions o = DefaultEncodeOptions();
  o.FileName = "largest.bin";
  o.MaxPartBytes = 31744;  // 512 lines a part, 253 parts
  std::string text;
  for (const auto& p : SevenPlusEncode(data, o)) text += p.Data;
  return text;
}

// The largest file a sender can make, whole: the last piece hands the
// transfer over.
void BM_GuiTimeLargestFile(benchmark::State& state) {
  const std::string text = LargestFile();
  double worst = 0;
  std::size_t held = 0;
  for (auto _ : state) {
    TRun r;
    r.Feed(text, 256);
    if (r.Decodes.size() != 1) state.SkipWithError("not handed over");
    worst = std::max(worst, r.WorstMs);
    held = std::max(held, r.MostHeld);
  }
  state.counters["worst_piece_ms"] = worst;
  state.counters["most_held_bytes"] = static_cast<double>(held);
}
BENCHMARK(BM_GuiTimeLargestFile)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same file without its last part, then the station goes: 252 parts
// leave as part files.
void BM_GuiTimeDisconnectWithPartFiles(benchmark::State& state) {
  const std::string text = LargestFile();
  const std::size_t lastPart = text.rfind(" go_7+.");
  double worst = 0;
  for (auto _ : state) {
    TRun r;
    r.Feed(text.substr(0, lastPart), 256);
    r.Timed([&] { r.Rx.EndChannel(1, "Verbindung getrennt"); });
    if (r.PartFiles.size() != 1 || r.PartFiles[0].size() != 252) state.SkipWithError("parts not kept");
    worst = std::max(worst, r.WorstMs);
  }
  state.counters["worst_piece_ms"] = worst;
}
BENCHMARK(BM_GuiTimeDisconnectWithPartFiles)->Unit(benchmark::kMillisecond)->Iterations(3);

// A hostile station: the fullest parts it can send (512 lines announced,
// the margin used, 254 parts), two such files, the first crowded out.
void BM_GuiTimeHostileFlood(benchmark::State& state) {
  std::mt19937 rng(9);
  std::string one(62, '\0');
  for (char& c : one) c = static_cast<char>(rng());
  const std::string code(EncodeCodeLine(one, 3).data(), SevenPlusLineLength);
  std::string text;
  char line[SevenPlusLineLength];
  for (const char* name : {"flood1.bin", "flood2.bin"}) {
    const std::string shortName = MakeShortFileName(name);
    for (int32_t k = 1; k < SevenPlusMaxParts; ++k) {
      BuildHeaderLine(line, k, SevenPlusMaxParts, shortName, 8000000, 0xFFFF, 0x200, false);
      text.append(line, SevenPlusLineLength).append("\r\n");
      for (int32_t i = 0; i < SevenPlusMaxPartLines + SevenPlusPartLineMargin; ++i) text += code + "\r\n";
      text += std::string(1200, 'J') + "\r\n";  // junk between, refused
      BuildFooterLine(line, shortName, k, SevenPlusMaxParts, 0x58B16DAF);
      text.append(line, SevenPlusLineLength).append("\r\n");
    }
  }
  double worst = 0;
  std::size_t held = 0;
  for (auto _ : state) {
    TRun r;
    r.Feed(text, 256);
    worst = std::max(worst, r.WorstMs);
    held = std::max(held, r.MostHeld);
  }
  state.counters["text_bytes"] = static_cast<double>(text.size());
  state.counters["worst_piece_ms"] = worst;
  state.counters["most_held_bytes"] = static_cast<double>(held);
  state.counters["budget_bytes"] = static_cast<double>(SevenPlusHeldBytesPerChannel);
}
BENCHMARK(BM_GuiTimeHostileFlood)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

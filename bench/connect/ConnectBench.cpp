// Recording one monitored frame into a full MHeard list, and the time from
// a connect event to its greeting being queued (notices, the settings
// save, reading ctext.txt, the placeholders).
#include "remote/core/StationTexts.h"
#include "terminal/core/config/uAppConfig.h"
#include "terminal/core/connect/ConnectControl.h"
#include "terminal/core/connect/MHeardList.h"
#include "terminal/core/session/MonitorLines.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// Frozen at 1000 ms and at one fixed local time, so every caller sees the same moment and SleepMs
// returns at once.
class TStillClock final : public IClock {
public:
  uint64_t NowMs() const override { return 1000; }
  void SleepMs(uint32_t) override {}
  TLocalTime LocalNow() const override { return Now; }
  TLocalTime Now{2024, 5, 17, 14, 0, 0, 0, 5};
};

// A view with no effects. AskYesNo always answers no, so no question can hold up a connect.
struct TQuietView final : IVantrelleView {
  void ShowChannelPane() override {}
  void UpdateChannelPane() override {}
  void UpdateMonitorPane() override {}
  void SetStatusPanel(int, const std::string&) override {}
  void CreateChannelButtons(int) override {}
  void SetChannelButtonDown(int) override {}
  void FocusInput() override {}
  int ChannelPaneHeight() const override { return 0; }
  void SetChannelPaneHeight(int) override {}
  std::string InputText() const override { return {}; }
  void SetInputText(const std::string&, int) override {}
  void SetPaneColors(TColor, TColor, TColor, TColor) override {}
  void ShowNotice(const std::string&) override {}
  void SetChannelCaption(int, const std::string&, TColor) override {}
  void SetBusyCursor(bool) override {}
  bool AskYesNo(const std::string&) override { return false; }
  void SetPollTimer(bool) override {}
  void SetLinkQueryTimer(bool, int) override {}
};

// Every connect dialog is declined, and messages go nowhere.
struct TNoDialogs final : IConnectDialogs {
  bool ShowConnectDialog(const TConnectDialogRequest&, std::string&, std::string&) override { return false; }
  void ShowMessage(const std::string&) override {}
};

// Notes when the greeting is handed over.
class TTimingDriver final : public ITerminalDriver {
public:
  bool InHostmode() const override { return true; }
  void SendCommand(int32_t, const std::string&) override {}
  bool SendInfo(int32_t, const std::string&) override { return true; }
  // Only the chunked text path stamps Queued. A greeting sent through SendInfo or SendCommand
  // leaves the previous stamp in place.
  bool SendTextChunked(int32_t, const std::string&) override { Queued = std::chrono::steady_clock::now(); return true; }
  std::chrono::steady_clock::time_point Queued;
};

// A full list of 100 stations, then frames of calls the list does not
// hold (each insertion sorts and cuts) or of a call it holds.
void BM_RecordFrameIntoFullList(benchmark::State& state) {
  TStillClock clock;
  TMHeardList list(clock);
  // Fills the list with the 100 calls DL0AA to DL99AA. DL50AA is among them, so Arg(0) always hits
  // an existing entry.
  for (int i = 0; i < 100; ++i) list.RecordHeard("DL" + std::to_string(i) + "AA");
  const bool newCalls = state.range(0) != 0;
  const std::string header = "fm DL5XYZ to CQ ctl UI^ pid F0";
  int n = 0;
  for (auto _ : state) {
    // With Arg(1), n % 1000 cycles through DN0 to DN999, none of which the list was filled with.
    const std::string call = newCalls ? "DN" + std::to_string(n++ % 1000) : "DL50AA";
    const std::string line = "fm " + call + " to CQ ctl UI^ pid F0";
    // The source is extracted and checked for plausibility before recording, so both costs are
    // part of the figure. A rejected source is not recorded.
    const std::string source = ExtractMonitorSource(line);
    if (IsPlausibleCall(source)) list.RecordHeard(source);
    benchmark::DoNotOptimize(list.Entries().data());
  }
}
BENCHMARK(BM_RecordFrameIntoFullList)->Arg(1)->Arg(0);

void BM_ConnectEventToGreetingQueued(benchmark::State& state) {
  // HOME points at a fresh temp directory, so InitAppConfig and the settings save touch no real
  // user files. If mkdtemp fails, the benchmark returns without running any iteration.
  char dir[] = "/tmp/vantrelle-bench-XXXXXX";
  if (!mkdtemp(dir)) return;
  setenv("HOME", dir, 1);
  InitAppConfig();
  AppConfig.TNC.MyCall = "DL9TST";
  TVantrelleState s;
  s.ChannelCount = 4;
  CreateChannelRecords(s);
  auto driver = std::make_unique<TTimingDriver>();
  TTimingDriver* d = driver.get();
  s.Driver = std::move(driver);
  TQuietView view;
  TChannelOutput output(s, view);
  TStillClock clock;
  TNoDialogs dialogs;
  TConnectControl control(s, view, output, clock, dialogs);
  // Each call reads the connect text from DataDir again and fills in the placeholders, so the file
  // read is part of every measured connect.
  control.ConnectGreeting = [](const std::string& call) {
    return ReplaceStationPlaceholders(LoadConnectText(DataDir), AppConfig.TNC.MyCall, call);
  };
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    control.HandleConnect(1, "(1) CONNECTED to DL1ABC");
    // The iteration's time is the span from before HandleConnect to the moment the driver stamped
    // the chunked send.
    state.SetIterationTime(std::chrono::duration<double>(d->Queued - start).count());
    // Clears the remote calls kept on Channel(0), so the next connect starts from an empty list
    // there.
    s.Channel(0).ChannelRemoteCalls.clear();
  }
}
// Manual time, so only the span up to the queued greeting counts, not the clearing after it.
BENCHMARK(BM_ConnectEventToGreetingQueued)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

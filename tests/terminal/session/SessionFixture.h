#pragma once
// The TNC session on a scripted driver, a recording view, a fake clock and a
// poster the test pumps; HOME is a fresh folder (the status answers save
// settings).
#include "terminal/core/window/ChannelOutput.h"
#include "terminal/core/session/TncSession.h"
#include "terminal/core/config/uAppConfig.h"
#include "tests/fakes/FakeClock.h"
#include "tests/fakes/PosterPump.h"
#include "tests/fakes/TempDir.h"
#include "tests/terminal/window/RecordingView.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <utility>

// A driver whose every answer the test sets; what the session asks of it
// goes into Log ('C' command, 'I' info, 'T' chunked, 'D' data, 'B' binary, and 'X' for
// the calls Open, Close, Poll, Resync, Process with the detail in Data).
class TScriptedDriver : public ITerminalDriver {
public:
  explicit TScriptedDriver(std::vector<TSentBlock>* log) : Log(log) {}
  bool InHostmode() const override { return Host.load(); }
  void SendCommand(int32_t ch, const std::string& cmd) override { Add('C', ch, cmd); }
  bool SendInfo(int32_t ch, const std::string& d) override { Add('I', ch, d); return true; }
  bool SendTextChunked(int32_t ch, const std::string& t) override { Add('T', ch, t); return true; }
  bool SendData(int32_t ch, const std::string& d) override { Add('D', ch, d); return true; }
  // Refused blocks are not logged: the real driver queues nothing of them.
  bool SendBinary(int32_t ch, const std::string& d) override {
    if (RefuseBinary > 0) {
      --RefuseBinary;
      return false;
    }
    Add('B', ch, d);
    if (KeepBinary) ++NotSent;
    return true;
  }
  int32_t FramesNotSent(int32_t) const override { return NotSent.load(); }
  uint64_t TxQueueClears(int32_t ch) const override {
    return ClearsOn.load() == 0 || ClearsOn.load() == ch ? QueueClears.load() : 0;
  }
  TTransportKind Kind() const override { return DriverKind; }
  bool Active() const override { return IsActive.load(); }
  bool Open() override {
    ++OpenCalls;
    std::unique_lock<std::mutex> l(M);
    Cv.wait(l, [&] { return !HoldOpen || Cancelled; });
    if (Cancelled || !OpenResult) return false;
    IsActive = true;
    Host = true;
    return true;
  }
  void Close() override {
    {
      std::unique_lock<std::mutex> l(M);
      Cancelled = true;
      if (OnClose) OnClose();
      // Held only off the test's thread: a close on it must not hang.
      if (std::this_thread::get_id() != TestThread) Cv.wait(l, [&] { return !HoldClose; });
    }
    Cv.notify_all();
    Add('X', 0, "Close");
    IsActive = false;
    Host = false;
  }
  void ReleaseClose() {
    {
      std::lock_guard<std::mutex> l(M);
      HoldClose = false;
    }
    Cv.notify_all();
  }
  void ReleaseOpen() {
    {
      std::lock_guard<std::mutex> l(M);
      HoldOpen = false;
    }
    Cv.notify_all();
  }
  void ProcessEvents() override {
    ++ProcessCalls;
    if (OnProcess) OnProcess(Events);
  }
  void RequestResync() override { Add('X', 0, "Resync"); }
  void EnablePolling(uint32_t ms) override { Add('X', 0, "Poll " + std::to_string(ms)); }
  void SetChannelCount(int32_t n) override { Add('X', 0, "Count " + std::to_string(n)); }
  void SetPollChannel(int32_t ch, bool on) override { Add('X', ch, on ? "PollOn" : "PollOff"); }
  TChannelStatus GetChannelStatus(int32_t ch) const override {
    return ch >= 0 && ch < 11 ? Statuses[ch] : TChannelStatus{};
  }
  void SetEvents(TTerminalDriverEvents e) override { Events = std::move(e); }
  std::vector<TTxNotSent> TakeNotSent() override { return std::exchange(Dropped, {}); }
  std::vector<TTxNotSent> TakeBacklogsAtClose() override { return std::exchange(Backlogs, {}); }
  // What TakeNotSent and TakeBacklogsAtClose hand over next.
  std::vector<TTxNotSent> Dropped, Backlogs;

  std::vector<TSentBlock>* Log;
  std::atomic<bool> Host{false}, IsActive{false};
  std::atomic<int> OpenCalls{0};
  std::atomic<int32_t> NotSent{0};
  std::atomic<uint64_t> QueueClears{0};
  std::atomic<int32_t> ClearsOn{0};  // the channel QueueClears counts for (0: every channel)
  // The next this many SendBinary calls are refused, as by a full queue.
  std::atomic<int> RefuseBinary{0};
  // Blocks given to SendBinary stay unsent (NotSent grows): a TNC that
  // takes nothing.
  std::atomic<bool> KeepBinary{false};
  int ProcessCalls = 0;
  bool OpenResult = true;
  bool HoldOpen = false;
  bool HoldClose = false;  // under M
  const std::thread::id TestThread = std::this_thread::get_id();
  // Runs in Close, on the thread that closes (set it before the close).
  std::function<void()> OnClose;
  bool Cancelled = false;
  TTransportKind DriverKind = tkWA8DEDSerial;
  TChannelStatus Statuses[11];
  TTerminalDriverEvents Events;
  // Runs inside ProcessEvents: the test delivers events here.
  std::function<void(TTerminalDriverEvents&)> OnProcess;

private:
  void Add(char k, int32_t ch, const std::string& s) {
    std::lock_guard<std::mutex> l(LogLock);
    Log->push_back({k, ch, s});
  }
  std::mutex LogLock;
  std::mutex M;
  std::condition_variable Cv;
};

// HOME in home, the default settings and the standard theme.
inline void UseFreshConfig(const TTempDir& home) {
  setenv("HOME", home.Path().c_str(), 1);
  InitAppConfig();
  AppConfig = DefaultAppConfig();
  ThemeColors = ThemeColorsFor("Standard (VN)");
}

class TSessionTest : public testing::Test {
protected:
  void SetUp() override {
    UseFreshConfig(Home);
    Build(4);
  }
  void TearDown() override { Session.reset(); }

  void Build(int32_t channels) {
    Session.reset();
    State = std::make_unique<TVantrelleState>();
    State->ChannelCount = channels;
    CreateChannelRecords(*State);
    View = std::make_unique<TRecordingView>(*State);
    Output = std::make_unique<TChannelOutput>(*State, *View);
    Drivers.clear();
    Session = std::make_unique<TTncSession>(
        *State, *View, *Output, Clock,
        [this](int32_t, const std::string&, int32_t) {
          auto d = std::make_unique<TScriptedDriver>(&Sent);
          Configure(*d);
          Drivers.push_back(d.get());
          return d;
        },
        Pump);
  }
  // Hook for tests that need the driver set up before the session sees it.
  std::function<void(TScriptedDriver&)> Configure = [](TScriptedDriver&) {};

  TScriptedDriver& Driver() { return *Drivers.back(); }
  // Open from the menu and let the opener's end reach the "GUI thread".
  void OpenLink() {
    Session->WaitForCloses();  // a window close before may still run on
    Session->CreateDriver();
    Session->MenuTNCOpenClick();
    ASSERT_TRUE(Pump->WaitForPost(10000));
    Pump->Pump();
    Sent.clear();
  }
  std::vector<std::string> Commands(int32_t channel = -1) const {
    std::vector<std::string> out;
    for (const auto& b : Sent) {
      if (b.Kind == 'C' && (channel < 0 || b.Channel == channel)) out.push_back(b.Data);
    }
    return out;
  }
  std::vector<std::string> Monitor() const { return View->MonitorTexts(); }
  bool MonitorHas(const std::string& line) const {
    const auto m = Monitor();
    return std::find(m.begin(), m.end(), line) != m.end();
  }

  TTempDir Home;
  TFakeClock Clock;
  std::shared_ptr<TPosterPump> Pump = std::make_shared<TPosterPump>();
  std::vector<TSentBlock> Sent;
  std::vector<TScriptedDriver*> Drivers;
  std::unique_ptr<TVantrelleState> State;
  std::unique_ptr<TRecordingView> View;
  std::unique_ptr<TChannelOutput> Output;
  std::unique_ptr<TTncSession> Session;
};

#pragma once
// Drivers for tests: a WA8DED driver on an in-memory FakeTnc line, with the
// protected parser reachable and block sending that can be held back.
#include "driver/uHostmodeTypes.h"
#include "tests/fakes/FakeClock.h"
#include "tests/fakes/FakeTncTransport.h"
#include "tests/fakes/PosterPump.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

class TFakeLinkDriver final : public TTNC3HostmodeBase {
public:
  TFakeLinkDriver(std::shared_ptr<TFakeTncTransport> line, TDriverEnv env)
      : TTNC3HostmodeBase("fake", 9600, std::move(env)), Line(std::move(line)) {}
  ~TFakeLinkDriver() override { StopWorker(); }
  TTransportKind Kind() const override { return tkWA8DEDSerial; }

  void Feed(const std::string& bytes) {
    ParseReceived(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  std::atomic<bool> HoldSending{false};
  // While parked the worker does nothing at all (queue tests).
  std::atomic<bool> ParkWorker{false};
  void SimulateLoss() { FInHostmode.store(false); }
  // As the worker queues what it received (from any thread).
  void QueueData(int channel, std::string data) { QueueEvent(etData, channel, std::move(data)); }

protected:
  std::shared_ptr<ITransport> CreateTransport() override { return Line; }
  bool EnterHostmode() override { return SwitchOnAndProbe(TProbeTimings{}); }
  void LeaveHostmode() override { SendCommandDirect(0, "JHOST 0"); }
  void Execute() override {
    while (ParkWorker.load() && !StopRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    TTNC3HostmodeBase::Execute();
  }
  void SendNextBlock() override {
    if (HoldSending.load()) {
      Clock().SleepMs(1);
      return;
    }
    TTNC3HostmodeBase::SendNextBlock();
  }

private:
  std::shared_ptr<TFakeTncTransport> Line;
};

// A clock that runs ten times faster than real time: code that sleeps
// still takes real (short) time, so another thread can act meanwhile.
class TScaledClock final : public IClock {
public:
  uint64_t NowMs() const override { return Now.load(); }
  void SleepMs(uint32_t ms) override {
    std::this_thread::sleep_for(std::chrono::microseconds(ms * 100));
    Now.fetch_add(ms);
  }
  TLocalTime LocalNow() const override { return {}; }

private:
  std::atomic<uint64_t> Now{1'000'000};
};

// Real-time wait for a condition (the worker runs in its own thread).
inline bool WaitFor(const std::function<bool()>& pred, int timeoutMs = 10000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Records every event a driver delivers, as text lines.
struct TEventLog {
  std::vector<std::string> Lines;
  void Attach(TTNC3HostmodeBase& d) {
    d.OnData = [this](TTNC3HostmodeBase*, int ch, const std::string& s) { Add("data", ch, s); };
    d.OnMonitor = [this](TTNC3HostmodeBase*, int ch, const std::string& s) { Add("mon", ch, s); };
    d.OnStatus = [this](TTNC3HostmodeBase*, int ch, const std::string& s) { Add("status", ch, s); };
    d.OnConnect = [this](TTNC3HostmodeBase*, int ch, const std::string& s) { Add("connect", ch, s); };
    d.OnDisconnect = [this](TTNC3HostmodeBase*, int ch) { Add("disconnect", ch, ""); };
    d.OnChannelStatus = [this](TTNC3HostmodeBase*, int ch, const TChannelStatus& st) {
      Add("chstatus", ch, std::string(st.Connected ? "1 " : "0 ") + st.RemoteCall + " " + std::to_string(st.LinkState));
    };
  }
  void Add(const char* kind, int ch, const std::string& s) {
    Lines.push_back(std::string(kind) + " " + std::to_string(ch) + (s.empty() ? "" : " " + s));
  }
};

#pragma once
// An AGWPE driver on a FakeAgwpeServer, with a clock the test moves by
// hand: sleeps take a little real time but no clock time, so time-outs
// fire exactly when the test advances past them.
#include "driver/uDireWolfAGWPE.h"
#include "tests/driver/TestDrivers.h"
#include "tests/fakes/FakeAgwpeServer.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

class TManualClock final : public IClock {
public:
  uint64_t NowMs() const override { return Now.fetch_add(PerReading.load()); }
  // Every reading moves the clock on, as real time does between two.
  void MoveOnEachReading(uint64_t ms) { PerReading.store(ms); }
  void SleepMs(uint32_t ms) override {
    {
      std::unique_lock<std::mutex> lock(GateLock);
      if (Holding) {
        ++Parked;
        GateChanged.notify_all();
        GateChanged.wait(lock, [&] { return !Holding; });
        --Parked;
      }
    }
    if (ms) std::this_thread::sleep_for(std::chrono::microseconds(ms > 2 ? 1000 : 200));
  }
  // Whoever sleeps next (the worker, at the end of a turn) stands still
  // until Release: the test queues blocks the worker cannot send meanwhile.
  // Only the worker may sleep while held.
  bool HoldSleeper(int ms = 10000) {
    std::unique_lock<std::mutex> lock(GateLock);
    Holding = true;
    return GateChanged.wait_for(lock, std::chrono::milliseconds(ms), [&] { return Parked > 0; });
  }
  void Release() {
    {
      std::lock_guard<std::mutex> lock(GateLock);
      Holding = false;
    }
    GateChanged.notify_all();
  }
  TLocalTime LocalNow() const override { return {2024, 5, 17, 9, 5, 7, 0, 5}; }
  void Advance(uint64_t ms) { Now.fetch_add(ms); }

private:
  mutable std::atomic<uint64_t> Now{1'000'000};
  std::mutex GateLock;
  std::condition_variable GateChanged;
  bool Holding = false;
  int Parked = 0;
  std::atomic<uint64_t> PerReading{0};
};

struct TAgwLink {
  std::shared_ptr<TManualClock> Clock = std::make_shared<TManualClock>();
  std::shared_ptr<TPosterPump> Pump = std::make_shared<TPosterPump>();
  TFakeAgwpeServer Server;
  std::unique_ptr<TTNC3HostmodeAGWPE> Drv;
  TEventLog Events;
  std::vector<std::string> Logs;
  std::vector<bool> Resyncs;

  TAgwLink() { Recreate(Server.Endpoint()); }
  void Recreate(const std::string& port) {
    Drv = std::make_unique<TTNC3HostmodeAGWPE>(port, 0, TDriverEnv{Clock, Pump});
    Events.Attach(*Drv);
    Drv->OnDebug = [this](TTNC3HostmodeBase*, const std::string& m) { Logs.push_back(m); };
    Drv->OnResync = [this](TTNC3HostmodeBase*, bool ok) { Resyncs.push_back(ok); };
  }
  // Pumps the GUI side until pred holds.
  bool Until(const std::function<bool()>& pred, int ms = 10000) {
    return WaitFor([&] {
      Pump->Pump();
      Drv->ProcessEvents();
      return pred();
    }, ms);
  }
  bool HasEvent(const std::string& e) const {
    return std::find(Events.Lines.begin(), Events.Lines.end(), e) != Events.Lines.end();
  }
  bool HasLog(const std::string& l) const { return std::find(Logs.begin(), Logs.end(), l) != Logs.end(); }
  int CountLog(const std::string& l) const { return static_cast<int>(std::count(Logs.begin(), Logs.end(), l)); }
  bool WaitEvent(const std::string& e) { return Until([&] { return HasEvent(e); }); }
  // Events after the first one equal to `from`, in order, without the
  // link-state answers the helpers ask for.
  // Events after the line `from`; with a channel, only that channel's (a
  // late notice of another channel may land in between at any time).
  std::vector<std::string> EventsAfter(const std::string& from, int channel = -1) const {
    auto it = std::find(Events.Lines.begin(), Events.Lines.end(), from);
    std::vector<std::string> out;
    if (it == Events.Lines.end()) return out;
    const std::string tag = " " + std::to_string(channel);
    for (++it; it != Events.Lines.end(); ++it) {
      if (it->find(" 0 0 0 0 0 ") != std::string::npos) continue;
      const size_t sp = it->find(' ');
      if (channel >= 0 && it->compare(sp, tag.size() + 1, tag + " ") != 0 && it->substr(sp) != tag) continue;
      out.push_back(*it);
    }
    return out;
  }
  // Everything the server sent before has been handled by the driver once
  // this marker line has arrived.
  void ServerMark(const std::string& tag) {
    ASSERT_TRUE(Server.Inject('Q', 3, "", "", tag));
    ASSERT_TRUE(WaitEvent("mon 3 " + tag));
  }
  // Open and register the own call, answers seen.
  void OpenAs(const std::string& call = "N0CALL") {
    ASSERT_TRUE(Drv->Open());
    Drv->SendCommand(0, "I " + call);
    ASSERT_TRUE(WaitEvent("status 0 *** Rufzeichen " + UpperAscii(call) + " registriert ***"));
    ASSERT_TRUE(WaitEvent("status 0 *** AGWPE: 1 Port(s) erkannt ***"));
  }
  // Sends a command and waits until the driver has handled it: the "L"
  // answer that follows on the same channel comes after it.
  void Command(int ch, const std::string& cmd) {
    const size_t before = Events.Lines.size();
    Drv->SendCommand(ch, cmd);
    Drv->SendCommand(ch, "L");
    ASSERT_TRUE(Until([&] {
      for (size_t i = before; i < Events.Lines.size(); ++i)
        if (Events.Lines[i].rfind("status " + std::to_string(ch) + " 0 0 0 0 0 ", 0) == 0) return true;
      return false;
    })) << cmd;
  }
  // Waits until the server has recorded everything the driver wrote so
  // far: a heard-list request for port 9 is written after it.
  void SyncServer() {
    auto syncs = [](const std::vector<TAgwFrame>& fs) {
      size_t n = 0;
      for (const auto& f : fs) n += f.Kind == 'H' && f.Port == 9;
      return n;
    };
    const size_t seen = syncs(Server.Frames());
    Drv->SendCommand(0, "@H 9");
    ASSERT_TRUE(Server.WaitForFrames([&](const std::vector<TAgwFrame>& fs) { return syncs(fs) > seen; }));
  }
  // The kinds of the frames recorded, without the periodic "y" query and
  // the sync frames.
  std::string Kinds() const {
    std::string k;
    for (const auto& f : Server.Frames())
      if (f.Kind != 'y' && !(f.Kind == 'H' && f.Port == 9)) k.push_back(f.Kind);
    return k;
  }
  // The link state the driver reports for a channel ("L").
  int LinkState(int ch) {
    const size_t before = Events.Lines.size();
    Drv->SendCommand(ch, "L");
    int state = -1;
    Until([&] {
      for (size_t i = before; i < Events.Lines.size(); ++i) {
        const std::string p = "status " + std::to_string(ch) + " 0 0 0 0 0 ";
        if (Events.Lines[i].rfind(p, 0) == 0) {
          state = std::stoi(Events.Lines[i].substr(p.size()));
          return true;
        }
      }
      return false;
    });
    return state;
  }
  // A connection on a channel from a "C" command answered by the server.
  void Connect(int ch, const std::string& call, const std::string& own = "N0CALL") {
    Drv->SendCommand(ch, "C " + call);
    ASSERT_TRUE(Server.WaitForFrames([&](const std::vector<TAgwFrame>& fs) {
      return std::any_of(fs.begin(), fs.end(), [&](const TAgwFrame& f) { return f.Kind == 'C' && f.To == call; });
    }));
    Server.Inject('C', 0, call, own, "*** CONNECTED With " + call + "\r" + std::string(1, '\0'));
    ASSERT_TRUE(WaitEvent("connect " + std::to_string(ch) + " " + call));
  }
};

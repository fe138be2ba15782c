#pragma once
// The session on one of the program's own drivers, whose worker and opener
// run beside the test thread, which stands in for the GUI thread: posted
// calls and the poll tick run when the test turns.
#include "SessionFixture.h"
#include "tests/driver/TestDrivers.h"

#include <functional>
#include <memory>

class TSessionOnRealDriver : public testing::Test {
protected:
  // The driver the session's open makes; called on the test thread.
  virtual std::unique_ptr<ITerminalDriver> MakeDriver() = 0;

  void SetUp() override {
    UseFreshConfig(Home);
    State.ChannelCount = 4;
    CreateChannelRecords(State);
    Session = std::make_unique<TTncSession>(
        State, View, Output, Clock,
        [this](int32_t, const std::string&, int32_t) -> std::unique_ptr<ITerminalDriver> { return MakeDriver(); },
        Pump);
  }
  void TearDown() override {
    Session->FormClose();
    Session.reset();
  }
  // One turn of the "GUI thread": posted calls, then the poll tick.
  void Turn() {
    Pump->Pump();
    if (View.PollTimerOn) Session->PollTimerTick();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  bool TurnUntil(const std::function<bool()>& pred, int timeoutMs = 20000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
      if (std::chrono::steady_clock::now() >= end) return false;
      Turn();
    }
    return true;
  }

  TTempDir Home;
  std::shared_ptr<TScaledClock> ClockPtr = std::make_shared<TScaledClock>();
  IClock& Clock = *ClockPtr;
  std::shared_ptr<TPosterPump> Pump = std::make_shared<TPosterPump>();
  TVantrelleState State;
  TRecordingView View{State};
  TChannelOutput Output{State, View};
  std::unique_ptr<TTncSession> Session;
};

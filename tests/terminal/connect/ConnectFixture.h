#pragma once
// The session on a scripted driver with the connect control, the MHeard
// list and the beacon wired as the window wires them; the dialogs answer
// what the test sets.
#include "terminal/core/connect/Beacon.h"
#include "terminal/core/connect/ConnectControl.h"
#include "terminal/core/connect/MHeardList.h"
#include "tests/terminal/session/SessionFixture.h"

class TScriptedDialogs : public IConnectDialogs {
public:
  bool ShowConnectDialog(const TConnectDialogRequest& request, std::string& call, std::string& via) override {
    Requests.push_back(request);
    if (WhileOpen) WhileOpen();
    call = Call;
    via = Via;
    return Answer;
  }
  void ShowMessage(const std::string& text) override { Messages.push_back(text); }

  bool Answer = true;
  std::string Call, Via;
  std::function<void()> WhileOpen;  // what happens while the operator types
  std::vector<TConnectDialogRequest> Requests;
  std::vector<std::string> Messages;
};

class TConnectTest : public TSessionTest {
protected:
  void SetUp() override {
    TSessionTest::SetUp();
    AppConfig.TNC.MyCall = "DL9TST";
    Connect = std::make_unique<TConnectControl>(*State, *View, *Output, Clock, Dialogs);
    Connect->ConnectGreeting = [this](const std::string& call) { return Greeting.empty() ? "" : Greeting + call; };
    Connect->UnreadPersonalCount = [this](const std::string& call) {
      UnreadAskedFor = call;
      return Unread;
    };
    Connect->PlaySound = [this](const std::string& path) { Sounds.push_back(path); };
    Session->OnConnect = [this](int32_t c, const std::string& r) { Connect->HandleConnect(c, r); };
    Session->OnDisconnect = [this](int32_t c) { Connect->HandleDisconnect(c); };
    Session->OnStatus = [this](int32_t c, const std::string& text) { Connect->HandleLinkText(c, text); };
    OpenLink();
  }
  void TearDown() override {
    Connect.reset();
    TSessionTest::TearDown();
  }
  // Delivers events through the driver, as the poll tick does.
  void Deliver(const std::function<void(TTerminalDriverEvents&)>& fn) {
    Driver().OnProcess = fn;
    Session->PollTimerTick();
    Driver().OnProcess = nullptr;
  }
  void Connected(int32_t ch, const std::string& call) {
    Driver().Statuses[ch] = TChannelStatus{true, call, 4};
    Deliver([&](TTerminalDriverEvents& ev) { ev.OnConnect(ch, "(" + std::to_string(ch) + ") CONNECTED to " + call); });
  }
  void Disconnected(int32_t ch) {
    Driver().Statuses[ch] = TChannelStatus{};
    Deliver([&](TTerminalDriverEvents& ev) { ev.OnDisconnect(ch); });
  }
  std::vector<TSentBlock> SentOn(int32_t ch) const {
    std::vector<TSentBlock> out;
    for (const auto& b : Sent) {
      // The poll tick's status query is not what these tests look at.
      if (b.Channel == ch && b.Kind != 'X' && !(b.Kind == 'C' && b.Data == "L")) out.push_back(b);
    }
    return out;
  }
  const TTextLines& Buffer(int32_t index) const { return State->Channel(index).ChannelBuffers; }

  TScriptedDialogs Dialogs;
  std::unique_ptr<TConnectControl> Connect;
  std::string Greeting;
  std::string UnreadAskedFor;
  int32_t Unread = 0;
  std::vector<std::string> Sounds;
};

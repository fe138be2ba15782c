/*
 * Gives each remote-command test a TRemoteCommands built on doubles. The driver logs every block
 * it is asked to send and reports channel status from a fixed table. The host records mailbox,
 * AutoBin, bridge, sound and QTH requests and queues timers instead of running them. Answer feeds
 * one received piece to the interpreter and returns the text it sent, leaving commands out.
 */
#pragma once
// The interpreter on a recording driver and a host double: fresh settings
// under a temporary HOME, four channels, a fake clock, timers the test
// runs by hand and a poster it pumps.
#include "remote/core/RemoteCommands.h"
#include "terminal/core/config/uAppConfig.h"
#include "terminal/core/window/ThemeColors.h"
#include "tests/fakes/FakeClock.h"
#include "tests/fakes/PosterPump.h"
#include "tests/fakes/TempHome.h"
#include "tests/terminal/window/RecordingView.h"

#include <chrono>
#include <gtest/gtest.h>
#include <set>
#include <thread>

// Logs each send as a TSentBlock tagged 'C' for commands, 'I' for info and 'T' for text. Status is
// indexed by driver channel, which is the channel record index plus one.
class TRemoteTestDriver : public ITerminalDriver {
public:
  explicit TRemoteTestDriver(std::vector<TSentBlock>* log) : Log(log) {}
  bool InHostmode() const override { return Host; }
  void SendCommand(int32_t ch, const std::string& cmd) override { Log->push_back({'C', ch, cmd}); }
  bool SendInfo(int32_t ch, const std::string& d) override { Log->push_back({'I', ch, d}); return true; }
  bool SendTextChunked(int32_t ch, const std::string& t) override { Log->push_back({'T', ch, t}); return true; }
  TChannelStatus GetChannelStatus(int32_t ch) const override {
    // Numbers outside 0 to 10 read as a default status instead of indexing past the table.
    return ch >= 0 && ch < 11 ? Statuses[ch] : TChannelStatus{};
  }
  std::vector<TSentBlock>* Log;
  bool Host = true;
  TChannelStatus Statuses[11];
};

class TRemoteTestHost : public IRemoteCommandHost {
public:
  bool MailboxSessionActive() const override { return SessionChannel >= 0; }
  int32_t MailboxSessionChannel() const override { return SessionChannel; }
  void MailboxInput(const std::string& text) override { MailboxTexts.push_back(text); }
  void StartMailboxSession(int32_t index, const std::string& call) override {
    SessionChannel = index;
    SessionCall = call;
  }
  bool AutoBinSendActive(int32_t index) const override { return SendActive.count(index) > 0; }
  bool StartAutoBinSendFromDir(int32_t index, const std::string& name) override {
    Sends.push_back({index, name});
    return true;
  }
  bool BeingReceived(const std::string& name) const override { return Receiving.count(name) > 0; }
  // Besides logging the request, marks the target channel the way a bridge connect would, so later
  // commands see it as pending.
  void SetBridgePending(int32_t target, int32_t requester) override {
    Pending.push_back({target, requester});
    if (State) {
      State->Channel(target).BridgePending = requester;
      State->Channel(target).ConnectPending = true;
      State->Channel(target).ConnectMadeByBridge = true;
    }
  }
  std::vector<TMHEntry> HeardStations() const override { return Heard; }
  void PlaySound(const std::string& path) override { Sounds.push_back(path); }
  void After(uint32_t ms, std::function<void()> fn) override { Timers.push_back({ms, std::move(fn)}); }
  // Records the locator. Returns Query when a test set one, otherwise a query that answers Place
  // at once without looking at its stop test.
  TPlaceLookups::TQuery PlaceQuery(const std::string& locator) override {
    Asked.push_back(locator);
    if (Query) return Query;
    return [place = Place](const std::function<bool()>&) { return place; };
  }
  // Moves the queue out first, so timers scheduled by the callbacks wait for the next call instead
  // of running in this one; clear leaves the moved-from vector certainly empty.
  void RunTimers() {
    auto t = std::move(Timers);
    Timers.clear();
    for (auto& [ms, fn] : t) fn();
  }

  // Set by the fixture so that SetBridgePending can update channel records.
  TVantrelleState* State = nullptr;
  // -1 means no mailbox session is running.
  int32_t SessionChannel = -1;
  std::string SessionCall;
  std::vector<std::string> MailboxTexts;
  std::set<int32_t> SendActive;
  std::vector<std::pair<int32_t, std::string>> Sends;
  std::set<std::string> Receiving;
  std::vector<std::pair<int32_t, int32_t>> Pending;
  std::vector<TMHEntry> Heard;
  std::vector<std::string> Sounds;
  std::vector<std::pair<uint32_t, std::function<void()>>> Timers;
  std::vector<std::string> Asked;
  std::string Place;
  TPlaceLookups::TQuery Query;  // set: used instead of answering Place
};

class TRemoteTest : public testing::Test {
protected:
  // AppConfig is global, so it is reset to defaults before each test sets MyCall.
  void SetUp() override {
    InitAppConfig();
    AppConfig = DefaultAppConfig();
    AppConfig.TNC.MyCall = "DL1AAA";
    ThemeColors = ThemeColorsFor("Standard (VN)");
    State.ChannelCount = 4;
    CreateChannelRecords(State);
    auto d = std::make_unique<TRemoteTestDriver>(&Log);
    Driver = d.get();
    State.Driver = std::move(d);
    // The far station's call on every channel; the prompt in Tail names it.
    for (int i = 0; i < 4; ++i) State.Channel(i).ChannelRemoteCalls = "DB0XYZ";
    Driver->Statuses[1].Connected = true;  // the first channel
    Host.State = &State;
    Remote = std::make_unique<TRemoteCommands>(State, Output, Clock, Host, Poster);
  }
  // Ends the interpreter first, while everything it was given is still alive; its end also stops a
  // running QTH query.
  void TearDown() override { Remote.reset(); }

  // The text sent on the first channel by the command line (one piece).
  std::string Answer(const std::string& piece, int32_t index = 0) {
    // Clears the log first, so the answer holds only this piece's output.
    Log.clear();
    Remote->HandleRemoteCommand(index, piece);
    std::string out;
    for (const auto& b : Log) {
      if (b.Kind != 'C') out += b.Data;
    }
    return out;
  }
  std::string Tail() const { return "\r\nDB0XYZ de DL1AAA>>"; }

  // Declaration order matters: View and Output are built from State, and Remote, declared last, is
  // built from the members before it.
  TTempHome Home;
  TVantrelleState State;
  TRecordingView View{State};
  TChannelOutput Output{State, View};
  TFakeClock Clock;
  std::shared_ptr<TPosterPump> Poster = std::make_shared<TPosterPump>();
  TRemoteTestHost Host;
  std::vector<TSentBlock> Log;
  TRemoteTestDriver* Driver = nullptr;
  std::unique_ptr<TRemoteCommands> Remote;
};

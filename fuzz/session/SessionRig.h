/*
 * Builds, for the fuzz targets, a TNC session wired the way the main window wires it but with no
 * widgets, plus a reader that splits fuzz bytes into records. TSessionRig holds every part as a
 * member, so they are built in declaration order: clock and pump, state and view, the session
 * whose driver factory yields a TCountingDriver, then connect control, MHeard, AutoBin, 7PLUS and
 * the remote-command interpreter, whose host callbacks reach back into those parts. The
 * constructor resets the global AppConfig and creates channel records before the driver. Targets
 * feed events through Events() and advance time with Tick; the destructor detaches the remote
 * stage and empties the program's folders.
 */
#pragma once
// The main window's logic around a TNC session without its widgets: the
// session with every stage the window plugs into the dispatch (AutoBin,
// 7PLUS, the remote commands with the mailbox and bridge requests, the
// MHeard list, connect control), on a driver that only counts what is
// sent. Events reach the session through the handlers it gave the driver,
// as from a real driver. HOME is a private folder made once per process
// and removed at its exit; what a run writes below it goes after the run.
#include "remote/core/RemoteCommands.h"
#include "terminal/core/config/uAppConfig.h"
#include "terminal/core/connect/ConnectControl.h"
#include "terminal/core/connect/MHeardList.h"
#include "terminal/core/session/SevenPlusChannels.h"
#include "terminal/core/session/TncSession.h"
#include "terminal/core/window/ThemeColors.h"
#include "tests/fakes/FakeClock.h"
#include "tests/fakes/PosterPump.h"
#include "tests/terminal/window/RecordingView.h"
#include "terminal/core/session/AutoBinTransfers.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Always reports host mode and an active link; every send only adds its length to Bytes, and
// GetChannelStatus serves whatever the rig last stored in Statuses.
class TCountingDriver final : public ITerminalDriver {
public:
  bool InHostmode() const override { return true; }
  bool Active() const override { return true; }
  void SendCommand(int32_t, const std::string& c) override { Bytes += c.size(); }
  bool SendInfo(int32_t, const std::string& d) override {
    Bytes += d.size();
    return true;
  }
  bool SendTextChunked(int32_t, const std::string& t) override {
    Bytes += t.size();
    return true;
  }
  TChannelStatus GetChannelStatus(int32_t ch) const override {
    // Only channels 0 to 10 index the array; any other number, such as -1 or 11, returns a default
    // status.
    return ch >= 0 && ch < 11 ? Statuses[ch] : TChannelStatus{};
  }
  void SetEvents(TTerminalDriverEvents events) override { Events = std::move(events); }

  TTerminalDriverEvents Events;
  TChannelStatus Statuses[11];
  size_t Bytes = 0;
};

class TFuzzRemoteHost final : public IRemoteCommandHost {
public:
  bool MailboxSessionActive() const override { return MailboxChannel >= 0; }
  int32_t MailboxSessionChannel() const override { return MailboxChannel; }
  void MailboxInput(const std::string&) override {}
  void StartMailboxSession(int32_t index, const std::string&) override { MailboxChannel = index; }
  bool AutoBinSendActive(int32_t) const override { return false; }
  bool StartAutoBinSendFromDir(int32_t index, const std::string& name) override {
    // Returns false while no StartSend callback is set.
    return StartSend && StartSend(index, name);
  }
  bool BeingReceived(const std::string&) const override { return false; }
  void SetBridgePending(int32_t target, int32_t requester) override {
    if (BridgePending) BridgePending(target, requester);
  }
  std::vector<TMHEntry> HeardStations() const override { return Heard ? Heard() : std::vector<TMHEntry>{}; }
  void PlaySound(const std::string&) override {}
  // The delay is ignored: every callback waits until RunTimers, which Tick calls once per tick.
  void After(uint32_t, std::function<void()> fn) override { Timers.push_back(std::move(fn)); }
  TPlaceLookups::TQuery PlaceQuery(const std::string&) override {
    // The argument is ignored, so every lookup yields the same fixed place text.
    return [](const std::function<bool()>&) { return std::string("Musterstadt, Musterland"); };
  }
  void RunTimers() {
    // The list is moved out first, so a callback that calls After again queues for the next run
    // and never extends the loop it is in.
    auto t = std::move(Timers);
    Timers.clear();
    for (auto& fn : t) fn();
  }

  // -1 means no mailbox session; StartMailboxSession sets it and nothing in the rig resets it.
  int32_t MailboxChannel = -1;
  std::function<bool(int32_t, const std::string&)> StartSend;
  std::function<void(int32_t, int32_t)> BridgePending;
  std::function<std::vector<TMHEntry>()> Heard;
  std::vector<std::function<void()>> Timers;
};

struct TNoDialogs final : IConnectDialogs {
  bool ShowConnectDialog(const TConnectDialogRequest&, std::string&, std::string&) override { return false; }
  void ShowMessage(const std::string&) override {}
};

struct TNoPanel final : IAutoBinPanelView {
  void ShowAutoBinPanel(const TAutoBinPanelModel&) override {}
  void SetSendAutoBinFileEnabled(bool) override {}
};

// Once per process: a private HOME with the program's folders.
inline void UseFuzzHome() {
  // A function-local static runs this block once per process; mkdtemp makes a uniquely named
  // folder, and the process aborts if that fails.
  static const bool done = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vantrelle-fuzz-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    setenv("HOME", tmpl.c_str(), 1);
    // Runs only after HOME points at the new folder.
    InitAppConfig();
    // Copied into a static so the captureless atexit lambda can reach it.
    static const std::string home = tmpl;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(home, ec);
    });
    return true;
  }();
  (void)done;
}

// Removes what a run wrote into the program's folders.
inline void CleanFuzzHome() {
  std::error_code ec;
  // Only the contents go and the folders stay; errors land in ec and are ignored, so a missing
  // folder is simply skipped.
  for (const std::string* dir : {&AutoBinDir, &SevenPlusDir, &WriteDir, &BBSDir, &SaveDir}) {
    for (const auto& e : std::filesystem::directory_iterator(*dir, ec)) std::filesystem::remove_all(e.path(), ec);
  }
}

struct TSessionRig {
  static constexpr int32_t kChannels = 4;

  TSessionRig() {
    UseFuzzHome();
    // AppConfig is global, so each rig starts again from the defaults; switches a previous run
    // changed do not carry over.
    AppConfig = DefaultAppConfig();
    AppConfig.TNC.MyCall = "N0CALL";
    AppConfig.Terminal.RemoteEnabled = true;
    AppConfig.Terminal.AutoBinRxEnabled = true;
    AppConfig.Terminal.SevenPlusRxEnabled = true;
    AppConfig.Terminal.SoundEnabled = false;
    ThemeColors = ThemeColorsFor("Standard (VN)");
    State.ChannelCount = kChannels;
    CreateChannelRecords(State);
    // Driver() depends on this: the session's factory builds only TCountingDriver, and it must
    // exist before any event is fed.
    Session.CreateDriver();
    Session.OnConnect = [this](int32_t c, const std::string& call) { Connect.HandleConnect(c, call); };
    Session.OnDisconnect = [this](int32_t c) { Connect.HandleDisconnect(c); };
    Session.SetMHeardSink(MHeard);
    Session.SetAutoBinStages(AutoBin);
    // These lambdas capture this, so they point at this rig's members for its whole life.
    SevenPlus->AutoBinBusy = [this] { return AutoBin->IsAutoBinBusy(); };
    SevenPlus->HandOnEarly = [this](int32_t c, const std::string& text) { Session.Received.HandleStationText(c, text); };
    Session.SetSevenPlusStage(SevenPlus);
    Host.StartSend = [this](int32_t index, const std::string& name) {
      return AutoBin->StartAutoBinSendFromDir(index, name);
    };
    Host.BridgePending = [this](int32_t target, int32_t requester) { Connect.SetBridgePending(target, requester); };
    Host.Heard = [this] { return MHeard->Entries(); };
    Session.SetRemoteCommandStage(Remote);
  }
  ~TSessionRig() {
    // The session drops its remote stage before the rig's own pointer to it is released.
    Session.SetRemoteCommandStage(nullptr);
    Remote.reset();
    AutoBin->FormDestroy();
    CleanFuzzHome();
  }

  // The static_cast holds because the factory given to Session builds only TCountingDriver.
  TCountingDriver& Driver() { return *static_cast<TCountingDriver*>(State.Driver.get()); }
  TTerminalDriverEvents& Events() { return Driver().Events; }
  // A station connects on channel (driver's, 1..kChannels) or leaves it.
  void Connected(int32_t channel, const std::string& call) {
    // Statuses is indexed by the channel number, so it must be 0 to 10; the rig's targets pass 1
    // to kChannels.
    Driver().Statuses[channel] = TChannelStatus{true, call, 4};
    Events().OnConnect(channel, call);
  }
  void Disconnected(int32_t channel) {
    Driver().Statuses[channel] = TChannelStatus{};
    Events().OnDisconnect(channel);
  }
  // Time passes: the poll tick, the interpreter's timers, posted answers.
  void Tick(uint64_t ms) {
    // The clock moves first so the poll tick and timers see the new time; the pump runs last so
    // answers they posted are delivered in the same tick.
    Clock.Advance(ms);
    Session.PollTimerTick();
    Host.RunTimers();
    Pump->Pump();
  }

  TFakeClock Clock;
  std::shared_ptr<TPosterPump> Pump = std::make_shared<TPosterPump>();
  TVantrelleState State;
  TRecordingView View{State};
  TChannelOutput Output{State, View};
  // Declared after State, View, Output and Clock because it takes them in its constructor.
  TTncSession Session{State, View, Output, Clock,
                      [](int32_t, const std::string&, int32_t) { return std::make_unique<TCountingDriver>(); }, Pump};
  TNoDialogs Dialogs;
  TConnectControl Connect{State, View, Output, Clock, Dialogs};
  std::shared_ptr<TMHeardList> MHeard = std::make_shared<TMHeardList>(Clock);
  TNoPanel Panel;
  std::shared_ptr<TAutoBinTransfers> AutoBin =
      std::make_shared<TAutoBinTransfers>(State, Output, Clock, Panel, AutoBinDir);
  std::shared_ptr<TSevenPlusChannels> SevenPlus = std::make_shared<TSevenPlusChannels>(State, Output);
  TFuzzRemoteHost Host;
  std::shared_ptr<TRemoteCommands> Remote = std::make_shared<TRemoteCommands>(State, Output, Clock, Host, Pump);
};

// Reads the fuzz input as records: an operation byte, a length byte and
// that many bytes (cut short at the end).
class TRecords {
public:
  TRecords(const uint8_t* data, size_t size) : P(data), End(data + size) {}
  bool Next(uint8_t& op, std::string& payload) {
    if (P >= End) return false;
    op = *P++;
    // A missing length byte gives an empty payload, and a length past the end is cut: bytes 5, 10,
    // 'a', 'b' give op 5, payload "ab", then Next returns false.
    const size_t want = P < End ? *P++ : 0;
    const size_t n = want < static_cast<size_t>(End - P) ? want : static_cast<size_t>(End - P);
    payload.assign(reinterpret_cast<const char*>(P), n);
    P += n;
    return true;
  }

private:
  const uint8_t* P;
  const uint8_t* End;
};

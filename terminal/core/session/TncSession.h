#pragma once
// The TNC session of the main window: creating and wiring the driver,
// opening it off the GUI thread, the init commands once host mode is up,
// the 200 ms poll tick with its status queries, the one-shot link query,
// the operator's resync, and the close with the deinit commands. GUI
// thread only, except the opener thread's Open.
#include "common/Clock.h"
#include "common/GuiPoster.h"
#include "terminal/core/window/ChannelOutput.h"
#include "terminal/core/session/DispatchStages.h"
#include "terminal/core/session/DriverCloser.h"
#include "terminal/core/session/MonitorLines.h"
#include "terminal/core/session/ReceivedData.h"
#include "terminal/core/session/TerminalDriver.h"
#include "terminal/core/session/TncOpenThread.h"
#include "terminal/core/session/TncStatus.h"
#include "terminal/core/window/VantrelleState.h"
#include "terminal/core/window/VantrelleView.h"
#include "terminal/core/session/WriteCapture.h"
#include "terminal/core/connect/ConnectionEnd.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Items between commas, a comma inside double quotes kept, "" inside quotes
// one quote; each item trimmed; empty items kept (the senders skip them).
std::vector<std::string> SplitCommandList(const std::string& text);

class TTncSession {
  // First member: the parts below call into it from their creation on.
  TDispatchStages Stages;

public:
  static constexpr uint64_t kLinkQueryMs = 5000;
  static constexpr uint64_t kModeQueryMs = 10000;
  static constexpr uint64_t kBufferQueryMs = 10000;
  static constexpr uint64_t kCaptionMs = 3000;
  static constexpr uint32_t kDriverPollMs = 500;

  TTncSession(TVantrelleState& state, IVantrelleView& view, TChannelOutput& output, IClock& clock,
              TDriverFactory factory, std::shared_ptr<IGuiPoster> poster);
  ~TTncSession();
  TTncSession(const TTncSession&) = delete;
  TTncSession& operator=(const TTncSession&) = delete;

  // The parts that handle what the driver delivers.
  TTncStatus Status;
  TWriteCapture WriteCapture;
  TReceivedData Received;
  TMonitorLines Monitor;

  // The later parts plug in here, one setter each; nullptr puts the
  // pass-through stage back. A stage is never missing, so nothing asks.
  void SetAutoBinStages(std::shared_ptr<IAutoBinStages> stages) { Stages.AutoBin.Set(std::move(stages)); }
  void SetSevenPlusStage(std::shared_ptr<ISevenPlusStage> stage) { Stages.SevenPlus.Set(std::move(stage)); }
  void SetRemoteCommandStage(std::shared_ptr<IRemoteCommandStage> stage) { Stages.Remote.Set(std::move(stage)); }
  void SetMHeardSink(std::shared_ptr<IMHeardSink> sink) { Stages.MHeard.Set(std::move(sink)); }
  void SetMailboxSession(std::shared_ptr<IMailboxSession> mailbox) { Stages.Mailbox.Set(std::move(mailbox)); }
  const TDispatchStages& DispatchStages() const { return Stages; }
  // Connect and disconnect handling of the connect control, when present.
  std::function<void(int32_t channel, const std::string& call)> OnConnect;
  std::function<void(int32_t channel)> OnDisconnect;
  // Every status text of the TNC (driver channel), after the status
  // handling: the connect control learns of refused connects here.
  std::function<void(int32_t channel, const std::string& text)> OnStatus;
  // Everything that belongs to a connection ends here when its station
  // goes, before OnDisconnect: the write capture and the RTT token from
  // the start; the file transfers and the mailbox add their hooks.
  TConnectionEnd ConnectionEnd;

  void CreateDriver();
  void MenuTNCOpenClick();
  void MenuTNCCloseClick();
  void MenuTNCReopenClick();
  void MenuResyncClick();
  void PollTimerTick();
  void LinkQueryTimerTick();
  // The window closes: no open may run on, deinit when in host mode; the
  // close itself runs off the GUI thread (see WaitForCloses).
  void FormClose();
  // Blocks until the closes handed off the GUI thread have ended (the
  // program end, once the window is gone; the destructor does it too).
  void WaitForCloses() { Closer.Wait(); }
  int ClosesRunning() const { return Closer.Running(); }
  // Names in its channel what the closes that have ended could not give
  // the TNC; before the history is written, without waiting for the rest.
  void TellWhatTheClosesCouldNotSend();

  void SendTncInit();
  void SendTncDeinit();
  // Waits for the deinit answers and hands them to the handlers.
  void ShowDeinitAnswers();
  bool IsTheNetNodeTransport() const;
  bool IsAgwpeDriver() const;
  bool OpenRunning() const { return static_cast<bool>(OpenThread); }
  // An AutoBin transfer or a 7PLUS send runs on some channel.
  bool AnySendRunning() const;

private:
  // Asks before a resync or close ends a running AutoBin or 7plus send;
  // false when the operator keeps it, or when the driver went meanwhile.
  bool SendsMayEnd(const char* autoBinQuestion, const char* sevenPlusQuestion);
  void OpenThreadTerminated(TTNCOpenThread& sender);
  void StartHostmodeSession();
  // Blocks until a running open has ended and its outcome is handled.
  void WaitForOpen();
  // Interrupts a running open and waits for it; its end handler is skipped.
  void CancelOpen();
  void HandleDisconnect(int32_t channel);
  // A link event on the channel on screen: its state is asked at once.
  void AskLinkState(int32_t channel);
  // What the driver reports of the TNC: its own call, a restart.
  void HandleTncParameter(const std::string& param, const std::string& value);
  void ReportError(const std::string& what);
  // fn with every exception reported instead of passed on.
  template <class F>
  void Guarded(F&& fn);

  TVantrelleState& State;
  IVantrelleView& View;
  TChannelOutput& Output;
  IClock& Clock;
  TDriverFactory Factory;
  std::shared_ptr<IGuiPoster> Poster;
  std::shared_ptr<TTNCOpenThread> OpenThread;
  TDriverCloser Closer;
  bool InPollTick = false;
  // The idle transfer panel was shown at the last tick that did its work.
  bool AutoBinPanelIdle = false;
  bool TickWorkDue(uint64_t now) const;
};

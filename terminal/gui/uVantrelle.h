#pragma once
// The main window: input line, channel buttons, channel pane, monitor pane
// and status bar. It owns the window state and the logic objects and is the
// view they draw through; the operations other parts of the program call
// (AddChannelText, AddMonitorLine, SelectChannel, ...) forward to the logic.
#include "terminal/core/window/ChannelControl.h"
#include "terminal/core/window/ChannelHistory.h"
#include "terminal/core/window/ChannelOutput.h"
#include "terminal/core/session/TerminalDriver.h"
#include "terminal/core/session/TncSession.h"
#include "terminal/core/window/VantrelleState.h"
#include "terminal/core/window/VantrelleView.h"

#include <QMainWindow>
#include <array>
#include <string>
#include <string_view>
#include <vector>

class QAction;
class QButtonGroup;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QSplitter;
class QTimer;
class QToolButton;
class QWidget;
class TTerminalPane;

class TVantrelleForm : public QMainWindow, public IVantrelleView {
public:
  // factory makes the driver for the stored link; none means no driver yet.
  explicit TVantrelleForm(TDriverFactory factory = {}, QWidget* parent = nullptr);
  ~TVantrelleForm() override;

  // A problem found before the window existed (an unreadable settings.ini).
  void ReportStartupProblem(const std::string& text);

  // Output into the panes (0-based channel).
  void AddChannelText(int32_t channel, std::string_view text, TColor color) {
    Output.AddChannelText(channel, text, color);
  }
  void AddMonitorLine(std::string_view text, TColor color) { Output.AddMonitorLine(text, color); }
  void ClearAllChannels() { Output.ClearAllChannels(); }
  void ClearChannel(int32_t channel) { Output.ClearChannel(channel); }
  void SaveChannelContents(const std::string& fileName);
  void SelectChannel(int32_t channel) { Control.SelectChannel(channel); }
  void MonitorToggleClick() { Control.MonitorToggleClick(); }
  void ApplyTheme();

  // The TNC session (menu "TNC", the timers, the driver's events).
  void MenuTNCOpenClick() { Safely([this] { Session.MenuTNCOpenClick(); }); }
  void MenuTNCReopenClick() { Safely([this] { Session.MenuTNCReopenClick(); }); }
  void MenuTNCCloseClick() { Safely([this] { Session.MenuTNCCloseClick(); }); }
  void MenuResyncClick() { Safely([this] { Session.MenuResyncClick(); }); }
  void MenuStartRS32Click() {}
  void PollTimerTick() { Session.PollTimerTick(); }
  void LinkQueryTimerTick() { Safely([this] { Session.LinkQueryTimerTick(); }); }
  void HandleChannelData(int32_t channel, const std::string& data) {
    Session.Received.HandleChannelData(channel, data);
  }
  void HandleMonitorLine(int32_t channel, const std::string& line) {
    Session.Monitor.HandleMonitorLine(channel, line);
  }
  void ShowLinkStatus(int32_t index) { Session.Status.ShowLinkStatus(index); }
  void UpdateChannelCaptions() { Session.Status.UpdateChannelCaptions(); }
  bool IsAgwpeDriver() const { return Session.IsAgwpeDriver(); }
  TTncSession& TncSession() { return Session; }

  TVantrelleState& State() { return S; }
  // Brings both panes up to their buffers now (they otherwise catch up at
  // the next turn of the event loop).
  void FlushPanes();

  // IVantrelleView
  void ShowChannelPane() override;
  void UpdateChannelPane() override;
  void UpdateMonitorPane() override;
  void SetStatusPanel(int index, const std::string& text) override;
  void CreateChannelButtons(int count) override;
  void SetChannelButtonDown(int index) override;
  void FocusInput() override;
  int ChannelPaneHeight() const override { return PaneHeight; }
  void SetChannelPaneHeight(int px) override;
  std::string InputText() const override;
  void SetInputText(const std::string& text, int caret) override;
  void SetPaneColors(TColor channelBack, TColor monitorBack, TColor inputBack, TColor inputText) override;
  void ShowNotice(const std::string& text) override;
  void SetChannelCaption(int index, const std::string& text, TColor color) override;
  void SetBusyCursor(bool busy) override;
  bool AskYesNo(const std::string& text) override;
  void SetPollTimer(bool on) override;
  void SetLinkQueryTimer(bool on, int intervalMs) override;

  // Components, named as the window's parts call them.
  QWidget* HeadPanel = nullptr;
  QPlainTextEdit* Input = nullptr;
  QToolButton* ConnectButton = nullptr;
  QToolButton* DisconnectButton = nullptr;
  QLabel* LogoPanel = nullptr;
  QLabel* PanelAutoBinStatus = nullptr;
  QToolButton* ExitButton = nullptr;
  QWidget* PanelButtons = nullptr;
  std::vector<QToolButton*> ChannelButtons;
  TTerminalPane* SynEditOutput = nullptr;
  QSplitter* Splitter1 = nullptr;
  TTerminalPane* SynEditMonitor = nullptr;
  std::array<QLabel*, 8> StatusPanels{};
  QTimer* LogoTimer = nullptr;
  QTimer* PollTimer = nullptr;
  QTimer* LinkQueryTimer = nullptr;
  QMenu* PopupMenu1 = nullptr;
  TTerminalPane* ActiveEditor = nullptr;
  QAction* MenuTNCOpen = nullptr;
  QAction* MenuTNCReopen = nullptr;
  QAction* MenuTNCClose = nullptr;
  QAction* MenuResync = nullptr;
  QAction* MenuStartRS32 = nullptr;
  QAction* MonitorToggle = nullptr;
  QAction* MenuRemoteEcho = nullptr;
  QAction* MenuEnableRemoteCommands = nullptr;

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void FormCreate();
  void FormShow();
  void FormClose();
  void FormDestroy();
  void BuildLayout();
  void BuildMenus();
  void BuildStatusBar();
  void LogoTimerTimer();
  void MenuItem7Click();
  void SetDefaultLineColors();
  void SchedulePaneFlush();
  void CreateSessionTimers();
  // Runs a handler entered from the event loop; an exception becomes a
  // monitor line instead of crossing the loop.
  template <class F>
  void Safely(F&& fn) {
    try {
      fn();
    } catch (const std::exception& e) {
      AddMonitorLine(std::string("*** Fehler: ") + e.what() + " ***", ThemeColors.ColorMonitorAlert);
    }
  }

  TVantrelleState S;
  TChannelOutput Output;
  TChannelHistory History;
  TChannelControl Control;
  TDriverFactory DriverFactory;
  std::shared_ptr<IGuiPoster> Poster;
  TTncSession Session;
  QButtonGroup* ChannelGroup = nullptr;
  int PaneHeight = 0;
  bool Shown = false;
  bool FlushPending = false;
  bool Destroyed = false;
  bool BusyCursor = false;
};

extern TVantrelleForm* VantrelleForm;

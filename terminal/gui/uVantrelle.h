#pragma once
// The main window: input line, channel buttons, channel pane, monitor pane
// and status bar. It owns the window state and the logic objects and is the
// view they draw through; the operations other parts of the program call
// (AddChannelText, AddMonitorLine, SelectChannel, ...) forward to the logic.
#include "terminal/core/window/ChannelControl.h"
#include "terminal/core/window/ChannelHistory.h"
#include "terminal/core/window/ChannelOutput.h"
#include "terminal/core/window/CloseWrites.h"
#include "terminal/core/session/TerminalDriver.h"
#include "terminal/core/session/SevenPlusChannels.h"
#include "terminal/core/session/TncSession.h"
#include "terminal/core/window/VantrelleState.h"
#include "terminal/core/window/VantrelleView.h"
#include "terminal/core/connect/Beacon.h"
#include "terminal/core/connect/ConnectControl.h"
#include "terminal/core/connect/MHeardList.h"
#include "tools/core/HttpGetText.h"
#include "terminal/core/session/AutoBinTransfers.h"

#include <QMainWindow>
#include <QPointer>
#include <array>
#include <functional>
#include <memory>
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
class TSettingsForm;
class TTerminalPane;
class TPaneRefresher;
class TfrmMHList;
class TBBSManager;
class TRemoteCommands;
class TWindowRemoteHost;

class TAutoBinPanel;
class TPeriodicSave;
struct TAppConfig;

class TVantrelleForm : public QMainWindow, public IVantrelleView, public IConnectDialogs,
                       public IAutoBinPanelView {
public:
  // The channel pane's smallest height while it is shown.
  static constexpr int kMinPaneHeight = 80;

  // factory makes the driver for the stored link; none means no driver yet.
  // clock drives the poll, beacon and MHeard logic (a fake one in tests).
  explicit TVantrelleForm(TDriverFactory factory = {}, QWidget* parent = nullptr,
                          std::shared_ptr<IClock> clock = SystemClock());
  ~TVantrelleForm() override;

  // A problem found before the window existed (an unreadable settings.ini).
  void ReportStartupProblem(const std::string& text);
  // The start is over: its notices stay at the head of the monitor.
  void KeepStartNotices();

  // Once, at the close: the MHeard list, settings.ini and the channel
  // history, each asked about through AskCloseWrite when its write fails.
  // The close does it; the program body calls it again for a run whose
  // loop ended without one (then it is done already, or done now).
  void WriteFilesAtClose();
  // Asked when a write at the close fails (the German question by default;
  // tests answer without a human).
  TCloseWriteAsker AskCloseWrite;
  // The files of the close are also written every kPeriodicSaveIntervalMs
  // while the window is open; tests ask for a shorter interval.
  void SetPeriodicSaveInterval(int ms);

  // Output into the panes (0-based channel).
  void AddChannelText(int32_t channel, std::string_view text, TColor color) {
    Output.AddChannelText(channel, text, color);
  }
  void AddMonitorLine(std::string_view text, TColor color) { Output.AddMonitorLine(text, color); }
  void ClearAllChannels() { Output.ClearAllChannels(); }
  void ClearChannel(int32_t channel) { Output.ClearChannel(channel); }
  void SaveChannelContents(const std::string& fileName);
  void SelectChannel(int32_t channel) { Control.SelectChannel(channel); }
  void MonitorToggleClick();
  void ApplyTheme();

  // The TNC session (menu "TNC", the timers, the driver's events).
  void MenuTNCOpenClick() { Safely([this] { Session.MenuTNCOpenClick(); }); }
  void MenuTNCReopenClick() { Safely([this] { Session.MenuTNCReopenClick(); }); }
  void MenuTNCCloseClick() { Safely([this] { Session.MenuTNCCloseClick(); }); }
  void MenuResyncClick() { Safely([this] { Session.MenuResyncClick(); }); }
  void MenuStartRS32Click() {}
  void PollTimerTick() { Session.PollTimerTick(); }
  // 7PLUS: the menu item "7plus-Datei senden" and the receiver stage.
  void MenuSevenPlusSendClick() { Safely([this] { SevenPlusStage->MenuSevenPlusSendClick(); }); }
  TSevenPlusChannels& SevenPlus() { return *SevenPlusStage; }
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

  // AutoBin (uVantrelleAutoBin.cpp): the send menu, the progress panel.
  void SendAutoBinFileClick();
  void AutoBinStopButtonClick() { Safely([this] { AutoBinTransfers->AutoBinStopButtonClick(); }); }
  void StartAutoBinSend(int32_t index, const std::string& path) { AutoBinTransfers->StartAutoBinSend(index, path); }
  void UpdateAutoBinPanel() { AutoBinTransfers->UpdateAutoBinPanel(); }
  bool IsAutoBinBusy() const { return AutoBinTransfers->IsAutoBinBusy(); }
  TAutoBinTransfers& AutoBin() { return *AutoBinTransfers; }
  // Asks for the file to send; the file dialog unless replaced (tests).
  std::function<std::string()> ChooseAutoBinFile;
  // IAutoBinPanelView
  void ShowAutoBinPanel(const TAutoBinPanelModel& model) override;
  void SetSendAutoBinFileEnabled(bool enabled) override;
  void SetSendSevenPlusFileEnabled(bool enabled) override;
  TTncSession& TncSession() { return Session; }

  // Small windows and menu items (uVantrelleSmallWindows.cpp).
  void MenuInfoClick();
  void MenuItem3Click();
  void MenuItem10Click();
  void MenuRemoteEchoClick();
  void MenuItem9Click();
  void MenuItem8Click();
  void BBSMenuClick() { OpenMailboxWindow(); }
  void MenuQTHClick() { OpenQthWindow(); }
  void MenuRechnerClick() { OpenCalculator(); }
  void MenuZeichentabelleClick() { OpenCharacterTable(); }
  void MenuUhrClick() { ShowClockPanel(true); }
  void SysopPWDClick() { OpenSysopTool(); }
  void PopupMenu1Popup(TTerminalPane* target);
  void MenuItemCopyClick();
  void MenuItemSelectAllClick();
  void MenuItemClearClick();
  void InputDblClick();
  void PlaceClockPanel();
  // The station tools and the mailbox, one entry each (uVantrelleToolWindows.cpp).
  void OpenQthWindow();
  void OpenCalculator();
  void OpenCharacterTable();
  void CloseCharacterTable();
  void OpenSysopTool();
  void OpenMailboxWindow();
  void ShowClockPanel(bool visible);
  // Connect and disconnect (the two buttons, the driver's events).
  void ConnectButtonClick() { Safely([this] { Connect.ConnectButtonClick(); }); }
  void DisconnectButtonClick() { Safely([this] { Connect.DisconnectButtonClick(); }); }
  void ConnectFromMHeard(const std::string& call) { Safely([&] { Connect.ConnectFromMHeard(call); }); }
  void HandleConnect(int32_t channel, const std::string& remoteCall) { Connect.HandleConnect(channel, remoteCall); }
  void HandleDisconnect(int32_t channel) { Connect.HandleDisconnect(channel); }
  std::string BuildConnectCommand(const std::string& call, const std::string& via) const;
  char CallsignKeyPress(char key) const;
  TConnectControl& ConnectControl() { return Connect; }
  // MHeard list and window.
  void ShowMHeardClick();
  void MHeardTimerTick();
  void ForgetMHeardForm();
  TMHeardList& MHeardList() { return *MHeard; }
  TfrmMHList* MHeardWindow() const;
  // CQ beacon and unproto.
  void CQBakeClick();
  void BeaconTimerTick() { Safely([this] { Beacon.BeaconTimerTick(); }); }
  void MenuItem11Click();
  TBeacon& BeaconControl() { return Beacon; }
  TBBSManager* Mailbox() const { return BBSManager.get(); }
  // Runs while a mailbox session does: it ends the session once its
  // station has gone quiet for the mailbox's time-out.
  QTimer* BBSIdleTimer = nullptr;
  // Remote commands (uVantrelleRemote.cpp): the menu toggle, the farewell
  // and disconnect, the mailbox's handlers.
  void MenuEnableRemoteCommandsClick();
  void DisconnectWithText(int32_t tncChannel);
  void HandleBBSStatus(const std::string& msg);
  void HandleBBSData(int32_t channel, const std::string& text);
  // How the QTH command's web query connects (tests trust their own CA).
  THttpGetOptions RemoteGeocodeHttp;
  QTimer* MHeardTimer = nullptr;
  QTimer* BeaconTimer = nullptr;

  // IConnectDialogs
  bool ShowConnectDialog(const TConnectDialogRequest& request, std::string& call, std::string& via) override;
  void ShowMessage(const std::string& text) override;

  TVantrelleState& State() { return S; }
  // The one mailbox of the program; none when its folder cannot be made.
  TBBSManager* BBS() { return BBSManager.get(); }
  // Brings both panes up to their buffers now (they otherwise catch up
  // when their refresh pacing lets them, at most every 50 ms each).
  void FlushPanes();

  // IVantrelleView
  void ShowChannelPane() override;
  void UpdateChannelPane() override;
  void UpdateMonitorPane() override;
  void SetStatusPanel(int index, const std::string& text) override;
  void CreateChannelButtons(int count) override;
  void SetChannelButtonDown(int index) override;
  void FocusInput() override;
  int ChannelPaneHeight() const override;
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
  TAutoBinPanel* PanelAutoBinStatus = nullptr;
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
  QAction* MenuItemCopy = nullptr;
  QAction* MenuItemSelectAll = nullptr;
  QAction* MenuItemClear = nullptr;
  TSettingsForm* SettingsForm = nullptr;  // made at its first use
  QWidget* ClockPanel = nullptr;          // made at its first use
  QAction* SendAutoBinFile = nullptr;
  QAction* MenuSevenPlusSend = nullptr;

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
  void RefreshChannelPane();
  void RefreshMonitorPane();
  void CreateSessionTimers();
  void WireSmallWindows();
  QWidget* CreateClockPanel(QWidget* parent);
  // Connect control, MHeard list, beacon, mailbox and station texts.
  void CreateConnectParts();
  void CloseConnectParts();
  void DestroyConnectParts();
  void CreateSevenPlus();
  void CreateAutoBin();
  void CreateRemoteCommands();
  void DestroyRemoteCommands();
  void CreatePeriodicSave();
  // The timer off, a write under way waited for; nothing is written after.
  void StopPeriodicSave();
  // AppConfig with what the close keeps of the window's fields put in.
  TAppConfig SettingsToKeep() const;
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
  std::shared_ptr<IClock> FormClock;
  // The panes draw in batches: the buffers take every line at once.
  std::unique_ptr<TPaneRefresher> ChannelRefresh;
  std::unique_ptr<TPaneRefresher> MonitorRefresh;
  TTncSession Session;
  TConnectControl Connect;
  std::shared_ptr<TMHeardList> MHeard;
  TBeacon Beacon;
  std::unique_ptr<TBBSManager> BBSManager;
  QPointer<TfrmMHList> MHeardForm;
  std::shared_ptr<TSevenPlusChannels> SevenPlusStage;
  std::shared_ptr<TAutoBinTransfers> AutoBinTransfers;
  std::unique_ptr<TWindowRemoteHost> RemoteHost;
  std::shared_ptr<TRemoteCommands> RemoteCommands;
  QButtonGroup* ChannelGroup = nullptr;
  int PaneHeight = 0;  // the last one asked for, until the splitter has laid out
  bool Shown = false;
  bool Destroyed = false;
  bool FilesWrittenAtClose = false;
  bool BusyCursor = false;
  // Last, so it goes first: the history and the MHeard list it takes its
  // copies from outlive it.
  std::unique_ptr<TPeriodicSave> PeriodicSave;
  QTimer* PeriodicSaveTimer = nullptr;
};

extern TVantrelleForm* VantrelleForm;

#include "terminal/gui/uVantrelle.h"

#include "common/Clock.h"
#include "remote/core/uBBS.h"
#include "terminal/core/window/InputHintColor.h"
#include "terminal/core/window/HistoryStart.h"
#include "terminal/core/window/LogoCaption.h"
#include "terminal/core/window/OwnFileSaves.h"
#include "terminal/core/window/TncMenuCaptions.h"
#include "terminal/core/window/WindowSettings.h"
#include "terminal/core/window/WindowTheme.h"
#include "terminal/core/config/uAppConfig.h"
#include "terminal/gui/CloseWriteDialog.h"
#include "terminal/gui/PaneRefresher.h"
#include "terminal/gui/QtGuiPoster.h"
#include "terminal/gui/WindowPlacement.h"
#include "terminal/gui/WindowRemoteHost.h"
#include "terminal/gui/TerminalPane.h"
#include "tools/gui/StationTools.h"
#include "tools/gui/Uhrform.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSplitter>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <cstdio>

TVantrelleForm* VantrelleForm = nullptr;

namespace {

TWindowKey MapKey(int key) {
  if (key >= Qt::Key_F1 && key <= Qt::Key_F12) {
    return static_cast<TWindowKey>(static_cast<int>(TWindowKey::F1) + (key - Qt::Key_F1));
  }
  if (key == Qt::Key_Return || key == Qt::Key_Enter) return TWindowKey::Enter;
  if (key == Qt::Key_Escape) return TWindowKey::Escape;
  return TWindowKey::Other;
}

QString FromUtf8(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

TVantrelleForm::TVantrelleForm(TDriverFactory factory, QWidget* parent, std::shared_ptr<IClock> clock)
    : QMainWindow(parent), Output(S, *this), History(S), Control(S, *this, Output),
      DriverFactory(std::move(factory)), Poster(std::make_shared<TQtGuiPoster>(this)), FormClock(std::move(clock)),
      ChannelRefresh(std::make_unique<TPaneRefresher>(*FormClock, [this] { RefreshChannelPane(); })),
      MonitorRefresh(std::make_unique<TPaneRefresher>(*FormClock, [this] { RefreshMonitorPane(); })),
      Session(S, *this, Output, *FormClock, DriverFactory, Poster),
      Connect(S, *this, Output, *FormClock, *this), MHeard(std::make_shared<TMHeardList>(*FormClock)), Beacon(S, Output) {
  FormCreate();
}

TVantrelleForm::~TVantrelleForm() {
  FormDestroy();
  if (VantrelleForm == this) VantrelleForm = nullptr;
}

void TVantrelleForm::FormCreate() {
  setWindowTitle("Vantrelle");
  setMinimumSize(1310, 650);
  BuildLayout();
  BuildMenus();
  BuildStatusBar();
  WireSmallWindows();
  // Before anything can write a line: a notice written in the colours of
  // no theme would be black on black.
  ApplyTheme();
  // Key preview: the window sees the keys before the focused control.
  qApp->installEventFilter(this);

  const auto& fp = AppConfig.FensterPos;
  const QRect screenArea = screen() ? screen()->availableGeometry() : QRect();
  if (fp.Width > 0 && fp.Height > 0) setGeometry(WithinScreen(QRect(fp.Left, fp.Top, fp.Width, fp.Height), screenArea));
  else resize(1310, 728);
  S.ShowClock = AppConfig.Terminal.ShowClock;
  // What the stations make us store is charged to the one connected on
  // the channel it came in on.
  S.StoreBudget = std::make_shared<TStationStoreBudget>(FormClock);
  S.StoreBudget->StationOnChannel = [this](int32_t channel) {
    return S.ValidChannel(channel - 1) ? S.Channel(channel - 1).ChannelRemoteCalls : std::string();
  };
  S.ChannelCount = ClampChannelCount(AppConfig.Terminal.MaxChannels);
  if (const std::string notice = ChannelCountNotice(AppConfig.Terminal.MaxChannels); !notice.empty()) {
    AddMonitorLine(notice, ThemeColors.ColorMonitorAlert);
  }
  MenuRemoteEcho->setChecked(AppConfig.Terminal.Echo);
  MenuEnableRemoteCommands->setChecked(AppConfig.Terminal.RemoteEnabled);
  SetChannelPaneHeight(AppConfig.Terminal.SplitterHeight);

  Control.CreateChannels();
  SetDefaultLineColors();
  S.CommandMode = false;
  Control.OnChannelSelected = [this](int32_t c) {
    ShowLinkStatus(c);
    UpdateChannelCaptions();
    UpdateAutoBinPanel();
  };
  CreateAutoBin();
  CreateRemoteCommands();
  Session.CreateDriver();
  CreateSessionTimers();
  CreateSevenPlus();
  S.LastConnectCall = AppConfig.Terminal.LastConnectCall;
  S.LastConnectVia = AppConfig.Terminal.LastConnectVia;
  S.BeaconCall = AppConfig.Terminal.BeaconCall;
  S.BeaconText = AppConfig.Terminal.BeaconText;
  S.BeaconVia = AppConfig.Terminal.BeaconVia;
  S.BeaconInterval = AppConfig.Terminal.BeaconInterval;
  S.LogoStep = 0;
  S.EditorBounds = {};

  LogoTimer = new QTimer(this);
  LogoTimer->setInterval(30000);
  connect(LogoTimer, &QTimer::timeout, this, [this] { LogoTimerTimer(); });
  LogoTimer->start();

  const TTncMenuCaptions captions = TncMenuCaptions(AppConfig.V24.Transport, AppConfig.V24.Port);
  MenuTNCOpen->setText(FromUtf8(captions.Open));
  MenuTNCClose->setText(FromUtf8(captions.Close));
  MenuTNCReopen->setText(FromUtf8(captions.Reopen));
  SetStatusPanel(0, AppConfig.TNC.MyCall);

  CreateConnectParts();
  StartChannelHistory(S, Output, History, *this);
  CreatePeriodicSave();
  MenuStartRS32->setVisible(false);
}

void TVantrelleForm::CreatePeriodicSave() {
  PeriodicSave = std::make_unique<TPeriodicSave>(
      OwnFileSaves(History, *MHeard, [this] { return SettingsToKeep(); }), Poster,
      [this](const std::string& text, bool failed) {
        AddMonitorLine(text, failed ? ThemeColors.ColorMonitorAlert : ThemeColors.ColorMonitorInfo);
      });
  PeriodicSaveTimer = new QTimer(this);
  PeriodicSaveTimer->setInterval(kPeriodicSaveIntervalMs);
  connect(PeriodicSaveTimer, &QTimer::timeout, this, [this] { Safely([this] { PeriodicSave->Tick(); }); });
  PeriodicSaveTimer->start();
}

void TVantrelleForm::StopPeriodicSave() {
  if (PeriodicSaveTimer) PeriodicSaveTimer->stop();
  if (PeriodicSave) PeriodicSave->Stop();
}

void TVantrelleForm::SetPeriodicSaveInterval(int ms) {
  if (PeriodicSaveTimer && PeriodicSaveTimer->isActive()) PeriodicSaveTimer->start(ms);
}

void TVantrelleForm::CreateSevenPlus() {
  SevenPlusStage = std::make_shared<TSevenPlusChannels>(S, Output, Poster);
  SevenPlusStage->ChooseFile = [this](const std::string& folder, const std::string& title, const std::string&) {
    const QString file = QFileDialog::getOpenFileName(this, FromUtf8(title), FromUtf8(folder),
                                                      QString::fromUtf8("Alle Dateien (*)"));
    return file.toStdString();
  };
  SevenPlusStage->ShowMessage = [this](const std::string& text) { ShowNotice(text); };
  SevenPlusStage->AutoBinBusy = [this] { return Session.DispatchStages().AutoBin->IsAutoBinBusy(); };
  SevenPlusStage->HandOnEarly = [this](int32_t c, const std::string& text) {
    Session.Received.HandleStationText(c, text);
  };
  Session.SetSevenPlusStage(SevenPlusStage);
  connect(MenuSevenPlusSend, &QAction::triggered, this, [this] { MenuSevenPlusSendClick(); });
}

void TVantrelleForm::CreateSessionTimers() {
  PollTimer = new QTimer(this);
  PollTimer->setInterval(200);
  connect(PollTimer, &QTimer::timeout, this, [this] { PollTimerTick(); });
  LinkQueryTimer = new QTimer(this);
  LinkQueryTimer->setInterval(100);
  LinkQueryTimer->setSingleShot(true);
  connect(LinkQueryTimer, &QTimer::timeout, this, [this] { LinkQueryTimerTick(); });
  connect(MenuTNCOpen, &QAction::triggered, this, [this] { MenuTNCOpenClick(); });
  connect(MenuTNCReopen, &QAction::triggered, this, [this] { MenuTNCReopenClick(); });
  connect(MenuTNCClose, &QAction::triggered, this, [this] { MenuTNCCloseClick(); });
  connect(MenuResync, &QAction::triggered, this, [this] { MenuResyncClick(); });
  connect(MenuStartRS32, &QAction::triggered, this, [this] { MenuStartRS32Click(); });
}

void TVantrelleForm::SetDefaultLineColors() {
  // The platform's colours for a text view, not the theme's the panes
  // already carry.
  const QPalette platform = QApplication::palette("QPlainTextEdit");
  const TColor back = FromQColor(platform.color(QPalette::Base));
  const TColor fore = FromQColor(platform.color(QPalette::Text));
  for (auto& ch : S.AllChannels()) {
    auto& h = ch.ChannelHighlighters;
    h.DefaultBackground = back;
    h.DefaultForeground = fore;
  }
  S.MonitorHighlighter.DefaultBackground = back;
  S.MonitorHighlighter.DefaultForeground = fore;
}

void TVantrelleForm::ApplyTheme() {
  ::ApplyTheme(S, *this);
  if (TUhrPanel* clock = ClockPanelOf(centralWidget())) clock->SetDialColor(ToQColor(ThemeColors.ColorChannelBack));
}

void TVantrelleForm::MonitorToggleClick() {
  Control.MonitorToggleClick();
  // The monitor keeps its scroll position through the resize, which leaves
  // it short of its last lines once the channel pane is back.
  SynEditMonitor->ScrollToEnd();
}

void TVantrelleForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!Shown) {
    Shown = true;
    FormShow();
  }
}

void TVantrelleForm::FormShow() {
  SelectChannel(AppConfig.Terminal.LastChannel);
  // The link is opened at every start.
  if (S.Driver) MenuTNCOpenClick();
  if (S.ShowClock) MenuUhrClick();
  FocusInput();
}

void TVantrelleForm::closeEvent(QCloseEvent* event) {
  FormClose();
  event->accept();
}

void TVantrelleForm::FormClose() {
  if (S.Closing) return;
  S.Closing = true;
  if (LogoTimer) LogoTimer->stop();
  // A //QTH query still on the network ends while the rest closes, so the
  // window's destruction need not wait for it.
  if (RemoteCommands) RemoteCommands->EndPlaceQueries();
  // A cut reception is told to its station while the link still carries,
  // and named in its channel before the history is written.
  Safely([this] { AutoBinTransfers->ProgramEnding(); });
  // Waits for a running open, sends the deinit list, closes the link.
  Safely([this] { Session.FormClose(); });
  // Nothing more comes: the 7PLUS parts received so far stay as part files.
  Safely([this] { SevenPlusStage->ProgramEnding(); });
  CloseConnectParts();
  SetBusyCursor(false);
  S.ShowClock = ClockPanel && ClockPanel->isVisible();
  AppConfig = SettingsToKeep();
  // Written while the window is still there to ask about a write that fails.
  WriteFilesAtClose();
}

TAppConfig TVantrelleForm::SettingsToKeep() const {
  TAppConfig kept = AppConfig;
  const QRect g = geometry();
  StoreWindowSettings(kept, S, {g.left(), g.top(), g.width(), g.height()}, ChannelPaneHeight(),
                      MenuRemoteEcho->isChecked(), MenuEnableRemoteCommands->isChecked(),
                      ClockPanel && ClockPanel->isVisible());
  return kept;
}

void TVantrelleForm::WriteFilesAtClose() {
  if (FilesWrittenAtClose) return;
  FilesWrittenAtClose = true;
  // A periodic write under way ends first; none comes after these.
  StopPeriodicSave();
  // What a close that has ended could not give the TNC stands in the
  // history, so the next start shows it.
  Safely([this] { Session.TellWhatTheClosesCouldNotSend(); });
  std::vector<TCloseWrite> writes;
  const std::string mheard = MHeardFilePath();
  writes.push_back({mheard, [this, mheard](std::string* why) { return MHeard->SaveMHeardList(mheard, why); }});
  // A settings.ini unreadable at start is kept as it is on purpose; the
  // start said so in the monitor.
  if (SettingsReadAtStart()) {
    writes.push_back({DataDir + "settings.ini", [](std::string* why) { return SaveSettings(why); }});
  }
  const std::string history = HistoryFilePath();
  writes.push_back({history, [this, history](std::string* why) { return History.SaveChannelContents(history, why); }});
  const TCloseWriteAsker ask = AskCloseWrite ? AskCloseWrite : [this](const std::string& question) {
    return AskAboutCloseWrite(this, question);
  };
  ::WriteFilesAtClose(writes, ask);
}

void TVantrelleForm::FormDestroy() {
  if (Destroyed) return;
  Destroyed = true;
  qApp->removeEventFilter(this);
  DestroyRemoteCommands();
  if (AutoBinTransfers) AutoBinTransfers->FormDestroy();
  StopPeriodicSave();
  // A window that was never closed (taken down by its owner) still keeps
  // its channels, with nobody left to ask.
  if (!FilesWrittenAtClose) {
    Session.TellWhatTheClosesCouldNotSend();
    SaveChannelContents(HistoryFilePath());
  }
  DestroyConnectParts();
}

void TVantrelleForm::SaveChannelContents(const std::string& fileName) {
  std::string error;
  // The window is going away: there is nobody left to tell but stderr.
  if (!History.SaveChannelContents(fileName, &error)) {
    std::fprintf(stderr, "vantrelle: %s not written: %s\n", fileName.c_str(), error.c_str());
  }
}

void TVantrelleForm::ReportStartupProblem(const std::string& text) {
  AddMonitorLine(text, ThemeColors.ColorMonitorAlert);
}

void TVantrelleForm::KeepStartNotices() { Output.KeepStartNotices(); }

void TVantrelleForm::LogoTimerTimer() {
  LogoPanel->setText(FromUtf8(NextLogoCaption(S, SystemClock()->LocalNow())));
}

void TVantrelleForm::MenuItem7Click() {
  QDesktopServices::openUrl(QUrl::fromLocalFile(FromUtf8(DataDir)));
}

bool TVantrelleForm::eventFilter(QObject* watched, QEvent* event) {
  try {
    if (event->type() == QEvent::FocusIn && (watched == SynEditOutput || watched == SynEditMonitor)) {
      ActiveEditor = static_cast<TTerminalPane*>(watched);
    }
    if (event->type() == QEvent::Resize && watched == centralWidget()) PlaceClockPanel();
    if (event->type() == QEvent::MouseButtonDblClick && watched == Input->viewport()) {
      InputDblClick();
      return true;
    }
    if (event->type() != QEvent::KeyPress) return QMainWindow::eventFilter(watched, event);
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || w->window() != this) return false;
    auto* ke = static_cast<QKeyEvent*>(event);
    const TWindowKey key = MapKey(ke->key());
    if (key == TWindowKey::F12) {
      MonitorToggleClick();
      return true;
    }
    if (Control.FormKeyDown(key)) return true;
    if (watched == Input) return Control.InputKeyDown(key, ke->modifiers() & Qt::ShiftModifier);
  } catch (const std::exception& e) {
    AddMonitorLine(std::string("*** Fehler: ") + e.what() + " ***", ThemeColors.ColorMonitorAlert);
    return true;
  }
  return false;
}

// --- IVantrelleView ---

void TVantrelleForm::ShowChannelPane() {
  if (!S.ValidChannel(S.CurrentChannel)) return;
  const auto c = static_cast<size_t>(S.CurrentChannel);
  // A screen reader names the pane after the channel it shows.
  SynEditOutput->setAccessibleName(QStringLiteral("Kanal %1").arg(S.CurrentChannel + 1));
  SynEditOutput->ShowAll(S.Channel(c).ChannelBuffers, S.Channel(c).ChannelHighlighters);
  S.ChannelPaneSync.Clear();
}

// Driver events arrive one frame at a time; drawing each would cost a
// redraw per frame. The buffers are up to date at once, the panes follow.
void TVantrelleForm::UpdateChannelPane() { ChannelRefresh->Changed(); }

void TVantrelleForm::UpdateMonitorPane() { MonitorRefresh->Changed(); }

void TVantrelleForm::FlushPanes() {
  ChannelRefresh->RefreshNow();
  MonitorRefresh->RefreshNow();
}

void TVantrelleForm::RefreshChannelPane() {
  if (!S.ValidChannel(S.CurrentChannel)) return;
  const auto c = static_cast<size_t>(S.CurrentChannel);
  SynEditOutput->Apply(S.Channel(c).ChannelBuffers, S.Channel(c).ChannelHighlighters, S.ChannelPaneSync);
}

void TVantrelleForm::RefreshMonitorPane() {
  SynEditMonitor->Apply(S.MonitorLines, S.MonitorHighlighter, S.MonitorSync);
}

void TVantrelleForm::SetStatusPanel(int index, const std::string& text) {
  if (index >= 0 && index < static_cast<int>(StatusPanels.size())) {
    // A text longer than its panel is read whole from the tooltip.
    StatusPanels[static_cast<size_t>(index)]->setText(FromUtf8(text));
    StatusPanels[static_cast<size_t>(index)]->setToolTip(FromUtf8(text));
  }
}

void TVantrelleForm::SetChannelButtonDown(int index) {
  if (index >= 0 && index < static_cast<int>(ChannelButtons.size())) {
    ChannelButtons[static_cast<size_t>(index)]->setChecked(true);
  }
}

void TVantrelleForm::FocusInput() { Input->setFocus(); }

int TVantrelleForm::ChannelPaneHeight() const {
  if (SynEditOutput->isHidden()) return 1;  // collapsed by the monitor key
  const int real = Splitter1->sizes().value(0);
  return real > 0 ? real : PaneHeight;
}

void TVantrelleForm::SetChannelPaneHeight(int px) {
  // Collapsing hides the pane; a shown pane is never below the splitter's
  // minimum, whatever the settings or a drag ask for.
  PaneHeight = px;
  if (px <= 1) {
    SynEditOutput->hide();
    return;
  }
  SynEditOutput->show();
  px = std::max(px, kMinPaneHeight);
  const int total = std::max(Splitter1->height(), px + kMinPaneHeight);
  Splitter1->setSizes({px, std::max(total - px, kMinPaneHeight)});
}

std::string TVantrelleForm::InputText() const { return Input->toPlainText().toStdString(); }

void TVantrelleForm::SetInputText(const std::string& text, int caret) {
  Input->setPlainText(FromUtf8(text));
  QTextCursor cur = Input->textCursor();
  cur.setPosition(std::min(caret, static_cast<int>(Input->document()->characterCount() - 1)));
  Input->setTextCursor(cur);
}

void TVantrelleForm::SetPaneColors(TColor channelBack, TColor monitorBack, TColor inputBack, TColor inputText) {
  QPalette p = Input->palette();
  p.setColor(QPalette::Base, ToQColor(inputBack));
  p.setColor(QPalette::Text, ToQColor(inputText));
  // Qt's own hint colour is dark grey, invisible on the dark themes.
  p.setColor(QPalette::PlaceholderText, ToQColor(InputHintColor(inputText, inputBack)));
  Input->setPalette(p);
  SynEditOutput->SetBackground(channelBack);
  SynEditMonitor->SetBackground(monitorBack);
}

void TVantrelleForm::SetChannelCaption(int index, const std::string& text, TColor color) {
  if (index < 0 || index >= static_cast<int>(ChannelButtons.size())) return;
  QToolButton* b = ChannelButtons[static_cast<size_t>(index)];
  b->setText(FromUtf8(text));
  QPalette p = b->palette();
  p.setColor(QPalette::ButtonText, ToQColor(color));
  b->setPalette(p);
}

void TVantrelleForm::SetBusyCursor(bool busy) {
  if (busy == BusyCursor) return;
  BusyCursor = busy;
  if (busy) QApplication::setOverrideCursor(Qt::WaitCursor);
  else QApplication::restoreOverrideCursor();
}

bool TVantrelleForm::AskYesNo(const std::string& text) {
  return QMessageBox::warning(this, "Vantrelle", FromUtf8(text), QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::No) == QMessageBox::Yes;
}

void TVantrelleForm::SetPollTimer(bool on) {
  if (!PollTimer) return;
  if (on) PollTimer->start();
  else PollTimer->stop();
}

void TVantrelleForm::SetLinkQueryTimer(bool on, int intervalMs) {
  if (!LinkQueryTimer) return;
  if (!on) {
    LinkQueryTimer->stop();
    return;
  }
  LinkQueryTimer->setInterval(intervalMs);
  LinkQueryTimer->start();
}

void TVantrelleForm::ShowNotice(const std::string& text) {
  // Not modal: the caller (start-up, a timer) must not wait for the operator.
  auto* box = new QMessageBox(QMessageBox::Warning, "Vantrelle", FromUtf8(text), QMessageBox::Ok, this);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setModal(false);
  box->show();
}

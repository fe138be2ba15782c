// The main window's components, menus and status bar.
#include "terminal/gui/GuardedTextEdit.h"
#include "terminal/gui/LinkButtonPictures.h"
#include "terminal/gui/PaneFont.h"
#include "terminal/gui/TerminalPane.h"
#include "terminal/gui/uVantrelle.h"
#include "transfer/gui/AutoBinPanel.h"

#include <QButtonGroup>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

void Fill(QWidget* w, const QColor& c) {
  w->setAutoFillBackground(true);
  QPalette p = w->palette();
  p.setColor(QPalette::Window, c);
  w->setPalette(p);
}

// The current channel's button must stand out from the others at a glance
// (the style's own pressed shade hardly differs): the sky blue of the input
// line it sends to, in a navy frame. The caption colour stays the button's
// own, so an unread channel still shows red.
constexpr const char* kChannelButtonStyle =
    "QToolButton { background: #F0F0F0; border: 1px solid #808080; border-radius: 2px; }"
    "QToolButton:checked { background: #A6CAF0; border: 2px solid #000080; }";

QToolButton* SpeedButton(QWidget* parent, const QIcon& picture, const QString& name) {
  auto* b = new QToolButton(parent);
  b->setIcon(picture);
  // A picture alone tells a screen reader nothing: the button is named
  // after what it does, and the pointer shows the same name.
  b->setToolTip(name);
  b->setAccessibleName(name);
  b->setAutoRaise(true);
  return b;
}

QToolButton* SpeedButton(QWidget* parent, QStyle::StandardPixmap picture, const QString& name) {
  return SpeedButton(parent, parent->style()->standardIcon(picture), name);
}

// The pictures stand on a face of their own, framed like the channel
// buttons: on the green head they would hardly show.
constexpr const char* kLinkButtonStyle =
    "QToolButton { background: #F0F0F0; border: 1px solid #808080; border-radius: 2px; }"
    "QToolButton:hover { background: #FFFFFF; }"
    "QToolButton:pressed { background: #A6CAF0; border: 2px solid #000080; }";

}  // namespace

// Builds the central column top to bottom: the head row, the channel button strip and the splitter
// with the two panes. It then makes the popup menu the panes share. SubstitutePaneFont runs before
// the PaneFont calls below.
void TVantrelleForm::BuildLayout() {
  SubstitutePaneFont();
  auto* central = new QWidget(this);
  auto* column = new QVBoxLayout(central);
  // No margins or spacing, so the head, the button strip and the splitter touch edge to edge
  // across the whole window.
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  HeadPanel = new QWidget(central);
  // 66 px fits the parts placed in this row: the logo is 66 high, the exit button is 66 high, and
  // the connect and disconnect buttons are 33 each, stacked one above the other.
  HeadPanel->setFixedHeight(66);
  Fill(HeadPanel, QColor(0, 128, 0));
  auto* head = new QHBoxLayout(HeadPanel);
  head->setContentsMargins(0, 0, 0, 0);
  head->setSpacing(0);
  Input = new TGuardedTextEdit(HeadPanel);
  Input->setObjectName("Input");
  Input->setFont(PaneFont(19));
  Input->setPlaceholderText(QString::fromUtf8(
      "[Esc] für TNC-Kommandomodus, [Shift] + [Enter] = neue Zeile, [Enter] zum Absenden.  "
      "Doppelklick für Editor-Modus..."));
  Input->setMinimumWidth(300);
  Input->setAccessibleName(QStringLiteral("Eingabezeile"));
  // Stretch factor 1 gives the input line all the width the fixed-size buttons and logo leave
  // over, but never less than its 300 px minimum.
  head->addWidget(Input, 1);

  auto* connectBox = new QVBoxLayout();
  connectBox->setSpacing(0);
  ConnectButton = SpeedButton(HeadPanel, ConnectPicture(), "Verbinden");
  DisconnectButton = SpeedButton(HeadPanel, DisconnectPicture(), "Trennen");
  ConnectButton->setObjectName("ConnectButton");
  DisconnectButton->setObjectName("DisconnectButton");
  // Both link buttons get the same 70x33 size, picture size and face.
  for (QToolButton* b : {ConnectButton, DisconnectButton}) {
    b->setFixedSize(70, 33);
    b->setIconSize(LinkButtonPictureSize());
    b->setStyleSheet(kLinkButtonStyle);
  }
  connectBox->addWidget(ConnectButton);
  connectBox->addWidget(DisconnectButton);
  head->addLayout(connectBox);

  LogoPanel = new QLabel("Vantrelle", HeadPanel);
  LogoPanel->setObjectName("LogoPanel");
  LogoPanel->setFixedSize(208, 66);
  LogoPanel->setAlignment(Qt::AlignCenter);
  QFont logo("Comic Sans MS");
  logo.setPixelSize(24);
  logo.setBold(true);
  logo.setItalic(true);
  LogoPanel->setFont(logo);
  LogoPanel->setStyleSheet("color: white;");
  head->addWidget(LogoPanel);
  // In the logo's place, covering it while a transfer is shown.
  PanelAutoBinStatus = new TAutoBinPanel(LogoPanel);
  PanelAutoBinStatus->move(0, 0);

  ExitButton = SpeedButton(HeadPanel, QStyle::SP_DialogCloseButton, "Beenden");
  ExitButton->setFixedSize(33, 66);
  head->addWidget(ExitButton);
  // Closes the window, the same as the Beenden entry in the Programm menu.
  connect(ExitButton, &QToolButton::clicked, this, [this] { close(); });
  column->addWidget(HeadPanel);

  PanelButtons = new QWidget(central);
  PanelButtons->setObjectName("PanelButtons");
  // 40 px leaves 6 px above and below the 28 px channel buttons, which CreateChannelButtons places
  // at y 6.
  PanelButtons->setFixedHeight(40);
  Fill(PanelButtons, QColor(128, 0, 0));
  column->addWidget(PanelButtons);
  // The group belongs to the form, not to the strip, so it outlives the buttons
  // CreateChannelButtons deletes and recreates. Being exclusive, checking one channel button
  // unchecks the one marked before.
  ChannelGroup = new QButtonGroup(this);
  ChannelGroup->setExclusive(true);

  Splitter1 = new QSplitter(Qt::Vertical, central);
  Splitter1->setHandleWidth(6);
  // Neither pane can be dragged down to nothing; each keeps its minimum height.
  Splitter1->setChildrenCollapsible(false);
  SynEditOutput = new TTerminalPane(Splitter1);
  SynEditOutput->setObjectName("SynEditOutput");
  SynEditOutput->setFont(PaneFont(21));
  SynEditOutput->setMinimumHeight(kMinPaneHeight);
  SynEditMonitor = new TTerminalPane(Splitter1);
  SynEditMonitor->setMinimumHeight(kMinPaneHeight);
  SynEditMonitor->setObjectName("SynEditMonitor");
  SynEditMonitor->setAccessibleName(QStringLiteral("Monitor"));
  SynEditOutput->setAccessibleName(QStringLiteral("Kanal 1"));
  SynEditMonitor->setFont(PaneFont(19));
  SynEditMonitor->setMinimumHeight(80);
  Splitter1->addWidget(SynEditOutput);
  Splitter1->addWidget(SynEditMonitor);
  // With factor 1 on the monitor (index 1) and the default 0 on the channel pane, height the
  // splitter gains or loses goes to the monitor.
  Splitter1->setStretchFactor(1, 1);
  // Stretch 1 gives the splitter all the height below the fixed 66 px head and 40 px strip.
  column->addWidget(Splitter1, 1);
  setCentralWidget(central);

  // A single menu serves both panes; its three actions act on whichever pane ActiveEditor holds.
  PopupMenu1 = new QMenu(this);
  MenuItemCopy = PopupMenu1->addAction("Kopieren", this, [this] { MenuItemCopyClick(); });
  MenuItemSelectAll =
      PopupMenu1->addAction(QString::fromUtf8("Alles Auswählen"), this, [this] { MenuItemSelectAllClick(); });
  MenuItemClear = PopupMenu1->addAction("Auswahl aufheben", this, [this] { MenuItemClearClick(); });
  for (TTerminalPane* pane : {SynEditOutput, SynEditMonitor}) {
    pane->SetTypingTarget(Input);
    pane->setContextMenuPolicy(Qt::CustomContextMenu);
    // ActiveEditor is set before the menu opens, because the actions read it when chosen.
    // PopupMenu1Popup enables the entries from this pane's selection before the menu is shown.
    connect(pane, &QWidget::customContextMenuRequested, this, [this, pane](const QPoint& at) {
      ActiveEditor = pane;
      PopupMenu1Popup(pane);
      PopupMenu1->popup(pane->mapToGlobal(at));
    });
  }
}

// Each action gets an object name, so other code (such as WireSmallWindows) can find it with
// findChild. Only Beenden, Monitor and Config Pfad öffnen are connected here.
void TVantrelleForm::BuildMenus() {
  QMenuBar* bar = menuBar();
  // Adds an action with the given caption to m and tags it with the object name, returning it for
  // further setup.
  auto add = [](QMenu* m, const char* name, const QString& caption) {
    QAction* a = m->addAction(caption);
    a->setObjectName(name);
    return a;
  };
  QMenu* program = bar->addMenu("Programm");
  add(program, "MenuInfo", "Info");
  add(program, "MenuItem3", "Einstellungen");
  program->addSeparator();
  connect(add(program, "MenuItem4", "Beenden"), &QAction::triggered, this, [this] { close(); });

  QMenu* channel = bar->addMenu("Kanal");
  add(channel, "MenuItem10", "TNC Befehl senden")->setShortcut(QKeySequence(Qt::Key_F11));
  add(channel, "MenuItem11", "TNC Unproto Send (Monitor)");
  add(channel, "ShowMHeard", "MHeard");
  MonitorToggle = add(channel, "MonitorToggle", "Monitor");
  // F12 is shown here but handled once, by the window's key handler.
  MonitorToggle->setShortcut(QKeySequence(Qt::Key_F12));
  // With the widget context, the key is only shown beside the caption. The action does not catch
  // F12 across the window, so one key press does not toggle the monitor twice.
  MonitorToggle->setShortcutContext(Qt::WidgetShortcut);
  connect(MonitorToggle, &QAction::triggered, this, [this] { MonitorToggleClick(); });
  channel->addSeparator();
  MenuRemoteEcho = add(channel, "MenuRemoteEcho", "Remote-Echo");
  MenuRemoteEcho->setCheckable(true);
  MenuEnableRemoteCommands = add(channel, "MenuEnableRemoteCommands", "Remote-Befehle zulassen");
  MenuEnableRemoteCommands->setCheckable(true);
  add(channel, "MenuItem9", QString::fromUtf8("QSO Inhalt löschen"));
  add(channel, "MenuItem8", QString::fromUtf8("Alle Kanäle Inhalt löschen"));
  channel->addSeparator();
  MenuSevenPlusSend = add(channel, "MenuSevenPlusSend", "7plus-Datei senden");
  SendAutoBinFile = add(channel, "SendAutoBinFile", "Datei AutoBin senden");

  QMenu* tools = bar->addMenu("Tools");
  add(tools, "CQBake", "CQ Bake");
  add(tools, "BBSMenu", "BBS");
  add(tools, "SysopPWD", "Sysop Passwort");
  add(tools, "MenuQTH", "QTH Locatorberechnung");
  add(tools, "MenuRechner", "Rechner");
  add(tools, "MenuZeichentabelle", "Zeichentabelle");
  add(tools, "MenuUhr", "Uhr");
  tools->addSeparator();
  connect(add(tools, "MenuItem7", QString::fromUtf8("Config Pfad öffnen")), &QAction::triggered, this,
          [this] { MenuItem7Click(); });

  QMenu* tnc = bar->addMenu("TNC");
  MenuTNCOpen = add(tnc, "MenuTNCOpen", QString::fromUtf8("Port öffnen"));
  MenuTNCReopen = add(tnc, "MenuTNCReopen", QString::fromUtf8("Port neu öffnen"));
  MenuTNCClose = add(tnc, "MenuTNCClose", QString::fromUtf8("Port schließen"));
  tnc->addSeparator();
  MenuResync = add(tnc, "MenuResync", "TNC Resync");
  MenuStartRS32 = add(tnc, "MenuStartRS32", "TNC3-OS Terminal RS32 starten");
  MenuStartRS32->setVisible(false);
}

void TVantrelleForm::BuildStatusBar() {
  // The widths add up to 1280 px: 100+130+130+170+130+100+100+420. Index 7 is the TNC-Status panel
  // that SetStatusPanel(7, ...) writes.
  static constexpr std::array<int, 8> kWidths{100, 130, 130, 170, 130, 100, 100, 420};
  static const std::array<const char*, 8> kTexts{"",           "M.Mode: -", "Puffer: -",
                                                 "Not Disp LS: - / RP: -", "Not Sent PA: -",
                                                 "Tries: -",   "Unack: -",  "TNC-Status"};
  // The panels sit side by side in a row of their own: the status bar puts
  // 6 px between its widgets, and with those the eight panels would be
  // wider than the window.
  auto* row = new QWidget(statusBar());
  row->setObjectName("StatusPanels");
  auto* panels = new QHBoxLayout(row);
  panels->setContentsMargins(0, 0, 0, 0);
  panels->setSpacing(0);
  // StatusPanels.size() must not exceed the 8 entries of kWidths and kTexts, which are indexed
  // with the same i.
  for (size_t i = 0; i < StatusPanels.size(); ++i) {
    auto* l = new QLabel(QString::fromUtf8(kTexts[i]), row);
    // Named StatusPanel0 to StatusPanel7 after their index.
    l->setObjectName(QString("StatusPanel%1").arg(i));
    l->setFixedWidth(kWidths[i]);
    l->setFrameShape(QFrame::StyledPanel);
    panels->addWidget(l);
    StatusPanels[i] = l;
  }
  // The stretch after the panels keeps them at their fixed widths on the left. Stretch 1 on the
  // row lets it fill the status bar.
  panels->addStretch(1);
  statusBar()->addWidget(row, 1);
}

// Can be called again with another count. The old buttons are taken out of the exclusive group and
// deleted first, and the list is emptied, so only the new ones stay in the group.
void TVantrelleForm::CreateChannelButtons(int count) {
  for (QToolButton* b : ChannelButtons) {
    ChannelGroup->removeButton(b);
    delete b;
  }
  ChannelButtons.clear();
  QFont f("Arial");
  f.setPointSize(12);
  f.setBold(true);
  for (int i = 0; i < count; ++i) {
    auto* b = new QToolButton(PanelButtons);
    b->setObjectName(QString("ChannelButton%1").arg(i + 1));
    b->setText(QString("%1:...........").arg(i + 1));
    b->setCheckable(true);
    b->setFont(f);
    // The buttons have absolute positions with no layout: x = i*130+10 and width 120, leaving 10
    // px between them. For example i = 2 gives x 270 to 390.
    b->setGeometry(i * 130 + 10, 6, 120, 28);
    // Clicking a channel button leaves the keyboard focus where it was, for example in the input
    // line.
    b->setFocusPolicy(Qt::NoFocus);
    b->setStyleSheet(kChannelButtonStyle);
    // The id and the index passed to ChannelButtonClick are zero-based, while the caption counts
    // from 1: button 0 reads "1:...........".
    ChannelGroup->addButton(b, i);
    connect(b, &QToolButton::clicked, this, [this, i] { Control.ChannelButtonClick(i); });
    // A child created after its parent is already visible stays hidden until shown.
    b->show();
    ChannelButtons.push_back(b);
  }
}

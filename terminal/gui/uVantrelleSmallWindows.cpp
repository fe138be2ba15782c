// The main window's small windows and menu items: information, settings,
// TNC command, Remote-Echo, clearing channels, the panes' popup menu, the
// editor behind the input line and the clock panel's place.
#include "terminal/core/config/uAppConfig.h"
#include "terminal/core/dialogs/InfoText.h"
#include "terminal/core/dialogs/PaneSelection.h"
#include "terminal/core/dialogs/SmallWindows.h"
#include "terminal/gui/CommandForm.h"
#include "gui/WindowState.h"
#include "terminal/gui/EditForm.h"
#include "terminal/gui/GermanMessageDialog.h"
#include "terminal/gui/InfoForm.h"
#include "terminal/gui/SettingsForm.h"
#include "terminal/gui/TerminalPane.h"
#include "terminal/core/window/ChannelOutput.h"
#include "terminal/gui/uVantrelle.h"

#include <QAction>
#include <QMessageBox>
#include <QPalette>
#include <QPlainTextEdit>

namespace {

// Passing the explicit length keeps any embedded zero bytes in the conversion.
QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Byte offset in line of the first column UTF-16 units, as the pane shows
// it (a station's control characters shown as symbols).
int32_t ByteOffset(const std::string& line, int column) {
  // A negative column is treated as column 0.
  return static_cast<int32_t>(LineByteAtShownColumn(line, static_cast<size_t>(std::max(column, 0))));
}

}  // namespace

void TVantrelleForm::WireSmallWindows() {
  // Finds the action by the object name BuildMenus gave it. A name with no action is skipped
  // without notice. Each handler runs inside Safely.
  auto on = [this](const char* name, auto handler) {
    if (auto* a = findChild<QAction*>(name)) connect(a, &QAction::triggered, this, [this, handler] { Safely([&] { (this->*handler)(); }); });
  };
  on("MenuInfo", &TVantrelleForm::MenuInfoClick);
  on("MenuItem3", &TVantrelleForm::MenuItem3Click);
  on("MenuItem10", &TVantrelleForm::MenuItem10Click);
  on("MenuRemoteEcho", &TVantrelleForm::MenuRemoteEchoClick);
  on("MenuItem9", &TVantrelleForm::MenuItem9Click);
  on("MenuItem8", &TVantrelleForm::MenuItem8Click);
  on("BBSMenu", &TVantrelleForm::BBSMenuClick);
  on("MenuQTH", &TVantrelleForm::MenuQTHClick);
  on("MenuRechner", &TVantrelleForm::MenuRechnerClick);
  on("MenuZeichentabelle", &TVantrelleForm::MenuZeichentabelleClick);
  on("MenuUhr", &TVantrelleForm::MenuUhrClick);
  on("SysopPWD", &TVantrelleForm::SysopPWDClick);
}

void TVantrelleForm::MenuInfoClick() { ShowInfoForm(kProgramVersion, this); }

void TVantrelleForm::MenuItem3Click() {
  // Re-entry guard: while the settings window is open, a second click does nothing. TOpenFlag's
  // destructor clears the flag on every way out, whether cancel, accept or an exception.
  if (S.SettingsOpen) return;
  S.SettingsOpen = true;
  struct TOpenFlag {
    bool& Flag;
    ~TOpenFlag() { Flag = false; }
  } open{S.SettingsOpen};
  // The dialog is made once and kept. Its callbacks are installed only on that first creation.
  if (!SettingsForm) {
    SettingsForm = new TSettingsForm(this);
    SettingsForm->OnRemoteEnabledChanged = [this](bool on) { MenuEnableRemoteCommands->setChecked(on); };
    SettingsForm->PrepareEditor = [this](TfrmEdit& editor) {
      editor.OnCharacterTable = [this] { OpenCharacterTable(); };
      editor.OnClose = [this] { CloseCharacterTable(); };
    };
  }
  SettingsForm->setResult(0);
  if (SettingsForm->exec() != QDialog::Accepted) return;
  // After saving, the two menu marks are set again from the stored settings.
  MenuRemoteEcho->setChecked(AppConfig.Terminal.Echo);
  MenuEnableRemoteCommands->setChecked(AppConfig.Terminal.RemoteEnabled);
  QMessageBox::information(this, "Vantrelle",
                           "Einstellungen gespeichert !\n\nVantrelle muss neu gestartet werden, damit die "
                           "Einstellungen übernommen werden.");
}

void TVantrelleForm::MenuItem10Click() {
  if (!S.Driver) return;
  const bool agwpe = IsAgwpeDriver();
  std::string command;
  if (!RunCommandDialog(CommandDialogHint(agwpe), command, this)) return;
  // The modal dialog runs its own event loop, so the driver is checked again after it closes.
  if (!S.Driver) return;  // the link went away while the dialog was open
  const TTncCommandReport r = SendTncCommand(*S.Driver, agwpe, command);
  SetStatusPanel(7, r.StatusText);
  AddMonitorLine(r.MonitorLine, ThemeColors.ColorMonitorAlert);
}

void TVantrelleForm::MenuRemoteEchoClick() {
  // The action has toggled its mark already; without a driver that is undone.
  if (!S.Driver) {
    // Flips the mark back to what it was before the click.
    MenuRemoteEcho->setChecked(!MenuRemoteEcho->isChecked());
    return;
  }
  AppConfig.Terminal.Echo = MenuRemoteEcho->isChecked();
}

void TVantrelleForm::MenuItem9Click() {
  if (ShowGermanMessageDialog(ClearChannelQuestion(S.CurrentChannel), kConfirmCaption, TMsgDlgType::mtConfirmation,
                              {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}, this) == mr::Yes) {
    ClearChannel(S.CurrentChannel);
  }
}

void TVantrelleForm::MenuItem8Click() {
  if (ShowGermanMessageDialog(kClearAllQuestion, kConfirmCaption, TMsgDlgType::mtConfirmation,
                              {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}, this) == mr::Yes) {
    ClearAllChannels();
  }
}

void TVantrelleForm::PopupMenu1Popup(TTerminalPane* target) {
  // A null target falls back to the pane last right-clicked.
  TTerminalPane* t = target ? target : ActiveEditor;
  const bool selection = t && t->HasSelection();
  MenuItemCopy->setEnabled(selection);
  MenuItemClear->setEnabled(selection);
  // Select all is enabled only if the pane shows at least one line.
  MenuItemSelectAll->setEnabled(t && t->ShownLines() > 0);
}

void TVantrelleForm::MenuItemCopyClick() {
  if (!ActiveEditor) return;
  ActiveEditor->setFocus();
  ActiveEditor->CopySelection();
}

void TVantrelleForm::MenuItemSelectAllClick() {
  if (!ActiveEditor) return;
  ActiveEditor->setFocus();
  ActiveEditor->SelectAll();
}

void TVantrelleForm::MenuItemClearClick() {
  if (!ActiveEditor) return;
  TTerminalPane* pane = ActiveEditor;
  pane->setFocus();
  // The pane's line numbers are the buffer's only once it shows the lines
  // that came since its last refresh; the selection moves with its text.
  FlushPanes();
  if (!pane->HasSelection()) return;
  const bool monitor = pane == SynEditMonitor;
  // A channel pane is handled only while the current channel is valid. The monitor pane needs no
  // channel.
  if (!monitor && !S.ValidChannel(S.CurrentChannel)) return;
  TChannelRecord* channel = monitor ? nullptr : &S.Channel(S.CurrentChannel);
  TTextLines& lines = monitor ? S.MonitorLines : channel->ChannelBuffers;
  TTerminalHighlighter& colors = monitor ? S.MonitorHighlighter : channel->ChannelHighlighters;

  const TTerminalPane::TPanePos first = pane->SelectionStart(), last = pane->SelectionEnd();
  // Both ends of the selection must lie inside the buffer; otherwise nothing is deleted.
  if (first.Line < 0 || last.Line >= static_cast<int>(lines.size())) return;
  TTextSelection sel;
  sel.StartLine = first.Line;
  // The pane's columns count shown UTF-16 units, while the buffer holds bytes, so each end is
  // converted to a byte offset in its own line.
  sel.StartByte = ByteOffset(lines[static_cast<size_t>(first.Line)], first.Column);
  sel.EndLine = last.Line;
  sel.EndByte = ByteOffset(lines[static_cast<size_t>(last.Line)], last.Column);
  const TSelectionDeleted done = DeleteSelectedText(lines, colors, sel);
  // Nothing removed means nothing to redraw.
  if (!done.Changed()) return;

  if (monitor) {
    S.MonitorKeptLines = 0;  // the operator has seen to the start's notices
    SynEditMonitor->ShowAll(S.MonitorLines, S.MonitorHighlighter);
    S.MonitorSync.Clear();
    return;
  }
  // The line still being received follows its text.
  int32_t& partialIndex = channel->ChannelPartialLineIndex;
  if (partialIndex >= 0) {
    // NewIndex maps the partial line's old index to its index after the deletion. A negative
    // result means the line itself was deleted, and its partial text is cleared. Otherwise the
    // partial text is copied from the line at its new place.
    partialIndex = done.NewIndex(partialIndex);
    if (partialIndex < 0) channel->ChannelPartialLines.clear();
    else channel->ChannelPartialLines = lines[static_cast<size_t>(partialIndex)];
  }
  ShowChannelPane();
}

void TVantrelleForm::InputDblClick() {
  TfrmEdit editor;  // no owner: a window of its own
  QPalette p = editor.MemoEdit->palette();
  p.setColor(QPalette::Base, ToQColor(ThemeColors.ColorInputBack));
  p.setColor(QPalette::Text, ToQColor(ThemeColors.ColorInputText));
  editor.MemoEdit->setPalette(p);
  const TEditorBounds& b = S.EditorBounds;
  // Saved bounds are used only if they form a rectangle with positive width and height. Otherwise
  // the editor opens at 840x550, centred on the main window.
  if (b.Right > b.Left && b.Bottom > b.Top) {
    editor.setGeometry(b.Left, b.Top, b.Right - b.Left, b.Bottom - b.Top);
  } else {
    editor.resize(840, 550);
    CentreOn(&editor, this);
  }
  editor.SetEditText(InputText());
  editor.OnCharacterTable = [this] { OpenCharacterTable(); };
  editor.OnClose = [this] { CloseCharacterTable(); };
  if (editor.exec() != QDialog::Accepted) return;
  const std::string text = editor.GetEditText();
  // The cursor goes to the end: the length is counted in UTF-16 units, so "äb" gives 2.
  SetInputText(text, static_cast<int>(Q(text).size()));
  const QRect g = editor.geometry();
  // Stored as left, top, right, bottom, with right = left + width. A later open turns these back
  // into the same width and height.
  S.EditorBounds = {g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

void TVantrelleForm::PlaceClockPanel() {
  // Does nothing while the panel is missing or hidden, or when there is no central widget.
  if (!ClockPanel || !ClockPanel->isVisible() || !centralWidget()) return;
  const TPoint at = ClockPanelPosition(centralWidget()->width(), ClockPanel->width());
  ClockPanel->move(at.X, at.Y);
}

void TVantrelleForm::ShowClockPanel(bool visible) {
  if (!visible) {
    if (ClockPanel) ClockPanel->hide();
    return;
  }
  if (!ClockPanel) {
    ClockPanel = CreateClockPanel(centralWidget());
    // The panel is not yet shown at this point, so this call returns at once; the call after
    // show() is the one that positions it.
    PlaceClockPanel();
  }
  ClockPanel->show();
  ClockPanel->raise();
  PlaceClockPanel();
}

/*
 * Builds the connect dialog from a request: a fixed-size window whose call field is filtered as it
 * is typed and, only when the request asks for it, a path field with its hint. ShowConnectDialog
 * makes a new dialog for each use, runs it modally and, after OK, reads both fields trimmed; a
 * call that trims to nothing counts as a cancel.
 */
#include "terminal/gui/ConnectDialog.h"

#include "common/TextTrim.h"
#include "terminal/core/connect/ConnectCommand.h"
#include "terminal/core/connect/DialogColors.h"
#include "gui/WindowState.h"
#include "terminal/gui/TerminalPane.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

QString FromUtf8(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

QLabel* Label(QWidget* parent, const std::string& text, int x, int y) {
  auto* l = new QLabel(FromUtf8(text), parent);
  l->move(x, y);
  l->adjustSize();
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, ToQColor(ThemeColors.ColorRxText));
  l->setPalette(p);
  return l;
}

// The field spans the parent's width less 60 pixels, so the parent must already have its final
// size: in a 380-wide dialog the field is 320 wide.
QLineEdit* Field(QWidget* parent, const char* name, const std::string& preset, int y, int maxLength) {
  auto* e = new QLineEdit(FromUtf8(preset), parent);
  e->setObjectName(name);
  e->setGeometry(20, y, parent->width() - 60, 26);
  QFont f("Consolas");
  f.setStyleHint(QFont::Monospace);
  f.setPointSize(12);
  e->setFont(f);
  e->setMaxLength(maxLength);
  QPalette p = e->palette();
  p.setColor(QPalette::Base, ToQColor(ThemeColors.ColorInputBack));
  p.setColor(QPalette::Text, ToQColor(ThemeColors.ColorInputText));
  e->setPalette(p);
  return e;
}

// Each typed or pasted character through the call filter: lower case
// becomes upper case, anything a call cannot hold is dropped.
void FilterCallField(QLineEdit* e) {
  QObject::connect(e, &QLineEdit::textEdited, e, [e](const QString& text) {
    QString out;
    int caret = e->cursorPosition();
    // Builds the filtered text and moves the caret back once for each character dropped before it.
    // For example, "ab#c" with the caret at 3 drops the '#' at index 2 and leaves the caret at 2.
    // Non-ASCII characters are dropped, and so are filter results of 0, backspace or return.
    for (int i = 0; i < text.size(); ++i) {
      const QChar ch = text[i];
      const char k = ch.unicode() < 0x80 ? CallsignKeyFilter(static_cast<char>(ch.unicode())) : 0;
      if (k != 0 && k != '\b' && k != '\r') out += QChar(k);
      else if (i < e->cursorPosition()) --caret;
    }
    // An unchanged text is left alone, which keeps the caret and the undo history. setText does
    // not emit textEdited, so setting the filtered text cannot loop back into this handler.
    if (out == text) return;
    e->setText(out);
    e->setCursorPosition(std::max(0, caret));
  });
}

}  // namespace

TConnectDialog::TConnectDialog(const TConnectDialogRequest& request, QWidget* parent) : QDialog(parent) {
  setWindowTitle(FromUtf8(request.Caption));
  // The size is set before the fields and buttons are made, because their widths and positions are
  // taken from it.
  setFixedSize(380, request.ShowVia ? 180 : 130);
  setAutoFillBackground(true);
  QPalette bg = palette();
  bg.setColor(QPalette::Window, ToQColor(BrightenColor(ThemeColors.ColorChannelBack, 50)));
  setPalette(bg);

  Label(this, request.Prompt, 20, 15);
  CallEdit = Field(this, "edtCall", request.CallPreset, 35, 11);
  FilterCallField(CallEdit);
  if (request.ShowVia) {
    Label(this, ViaHint(request.Agwpe, true), 20, 70);
    ViaEdit = Field(this, "edtVia", request.ViaPreset, 90, 80);
  }
  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("btnOK");
  // The buttons sit 50 pixels above the bottom edge, so they move down when the taller, path-field
  // variant of the window is used.
  ok->setGeometry(width() - 200, height() - 50, 90, 28);
  ok->setDefault(true);
  auto* cancel = new QPushButton("Abbrechen", this);
  cancel->setObjectName("btnCancel");
  cancel->setGeometry(width() - 100, height() - 50, 90, 28);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  KeepWindowNormal(this);
  if (parent) CentreOn(this, parent);
}

void TConnectDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // As input dialogs do: the preset is selected, so a typed call replaces it.
  CallEdit->setFocus(Qt::OtherFocusReason);
  CallEdit->selectAll();
}

std::string TConnectDialog::Call() const { return TrimBlanksAndControls(CallEdit->text().toStdString()); }

std::string TConnectDialog::Via() const {
  return ViaEdit ? TrimBlanksAndControls(ViaEdit->text().toStdString()) : std::string();
}

// Both outputs are cleared first, so every false return leaves them empty.
bool ShowConnectDialog(QWidget* parent, const TConnectDialogRequest& request, std::string& call, std::string& via) {
  call.clear();
  via.clear();
  TConnectDialog dialog(request, parent);
  dialog.setObjectName("ConnectDialog");
  if (dialog.exec() != QDialog::Accepted) return false;
  call = dialog.Call();
  via = dialog.Via();
  // OK with a call that trims to nothing is answered as a cancel.
  if (call.empty()) {
    via.clear();
    return false;
  }
  return true;
}

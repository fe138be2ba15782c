/*
 * Builds the unproto dialog at a fixed size, checks that a destination call is given, and after
 * "Senden" locks the form and marks the button as sent. It then closes as accepted when a
 * single-shot timer fires. The Sent flag ties SendButtonClick, reject and that timer together.
 * ShowUnprotoDialog colours the form, runs it modally and copies the three fields out only when it
 * was accepted.
 */
#include "terminal/gui/uUnproto.h"

#include "terminal/core/connect/DialogColors.h"
#include "terminal/gui/DialogFields.h"
#include "gui/WindowState.h"
#include "terminal/gui/TerminalPane.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

TUnprotoForm::TUnprotoForm(const std::string& viaHint, int closeDelayMs, QWidget* parent) : QDialog(parent) {
  setObjectName("UnprotoForm");
  setWindowTitle("Unproto Send");
  setFixedSize(560, 190);

  lblUnprotoCall = DialogLabel(this, QString::fromUtf8("Unproto Empfänger:"), 10, 8);
  EditUnprotoCall = DialogEdit(this, "EditUnprotoCall", 10, 28, 120, 30, 16, true, 6, kYellow);
  MakeUpperCase(EditUnprotoCall);
  EditUnprotoCall->setText("ALL");
  lblUnprotoVia = DialogLabel(this, "VIA:", 140, 8);
  EditUnprotoVia = DialogEdit(this, "EditUnprotoVia", 140, 28, 410, 30, 16, false, 32767, kCream);
  LDigi = DialogLabel(this, DialogText(viaHint), 140, 60, 11);
  lblUnprotoText = DialogLabel(this, "Unproto Text:  (max. 200 Zeichen)", 10, 80);
  EditUnprotoText = DialogEdit(this, "EditUnprotoText", 10, 98, 540, 34, 19, true, 150, Qt::white);

  CancelButton = new QPushButton("Abbrechen", this);
  CancelButton->setObjectName("CancelButton");
  CancelButton->setGeometry(340, 146, 100, 32);
  // Without this, Cancel would turn into the default button while it has focus, and Return would
  // cancel instead of send.
  CancelButton->setAutoDefault(false);
  SendButton = new QPushButton("Senden", this);
  SendButton->setObjectName("SendButton");
  SendButton->setGeometry(450, 146, 100, 32);
  SendButton->setDefault(true);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);  // Escape rejects too
  connect(SendButton, &QPushButton::clicked, this, [this] { SendButtonClick(); });

  TimerClose = new QTimer(this);
  TimerClose->setSingleShot(true);
  // A delay of 0 closes the dialog at the next turn of the event loop after "Senden".
  TimerClose->setInterval(closeDelayMs);
  connect(TimerClose, &QTimer::timeout, this, [this] { TimerCloseTimer(); });
  KeepWindowNormal(this);
  if (parent) CentreOn(this, parent);
}

// The base handler runs first, so the dialog is on screen before the focus moves into the text
// field.
void TUnprotoForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

void TUnprotoForm::FormShow() {
  EditUnprotoText->setFocus();
  EditUnprotoText->selectAll();
}

bool TUnprotoForm::ValidateUnprotoCall() {
  if (!EditUnprotoCall->text().trimmed().isEmpty()) return true;
  QMessageBox::warning(this, "Unproto Send", "Bitte ein Unproto-Call angeben.", QMessageBox::Ok);
  EditUnprotoCall->setFocus();
  return false;
}

void TUnprotoForm::SendButtonClick() {
  // A second click, or Return pressed during the close delay, finds Sent already set and sends
  // nothing more.
  if (Sent || !ValidateUnprotoCall()) return;
  Sent = true;
  EditUnprotoCall->setEnabled(false);
  EditUnprotoText->setEnabled(false);
  CancelButton->setEnabled(false);
  SendButton->setEnabled(false);
  SendButton->setText(QString::fromUtf8("✓ Gesendet"));
  QFont f = SendButton->font();
  f.setBold(true);
  SendButton->setFont(f);
  SetTextColor(SendButton, QColor(0, 128, 0), true);  // the disabled button tells it went
  SetColors(EditUnprotoText, QColor(0, 255, 0), Qt::black);
  // Only this timer, or reject while Sent is set, ends the dialog as Accepted; the caller sends
  // only then.
  TimerClose->start();
}

void TUnprotoForm::TimerCloseTimer() {
  // Stopping the timer keeps a pending timeout from calling done a second time when reject got
  // here first.
  TimerClose->stop();
  done(QDialog::Accepted);
}

void TUnprotoForm::reject() {
  // "✓ Gesendet" is on screen: Escape or the frame's close button during
  // the delay ends the dialog as sent, not as cancelled.
  if (Sent) {
    TimerCloseTimer();
    return;
  }
  QDialog::reject();
}

bool ShowUnprotoDialog(QWidget* parent, std::string& call, std::string& via, std::string& text, TColor back,
                       TColor labelColor, TColor inputBack, TColor inputText, const std::string& viaHint,
                       int closeDelayMs) {
  TUnprotoForm form(viaHint, closeDelayMs, parent);
  // The dialog's background is the given colour brightened by 50, so it stands apart from the
  // window behind it.
  SetFormColors(&form, BrightenColor(back, 50), labelColor);
  for (QLabel* l : {form.lblUnprotoCall, form.lblUnprotoText, form.lblUnprotoVia, form.LDigi}) {
    SetTextColor(l, ToQColor(labelColor));
  }
  for (QLineEdit* e : {form.EditUnprotoText, form.EditUnprotoVia}) {
    SetColors(e, ToQColor(inputBack), ToQColor(inputText));
  }
  for (QPushButton* b : {form.CancelButton, form.SendButton}) SetTextColor(b, Qt::black);
  // Cancel, Escape before sending and the close button all return here as rejected, leaving call,
  // via and text untouched.
  if (form.exec() != QDialog::Accepted) return false;
  // Each field is converted to UTF-8 as typed, with no trimming, so surrounding blanks reach the
  // caller.
  call = form.EditUnprotoCall->text().toStdString();
  via = form.EditUnprotoVia->text().toStdString();
  text = form.EditUnprotoText->text().toStdString();
  return true;
}

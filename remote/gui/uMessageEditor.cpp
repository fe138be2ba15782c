/*
 * Builds the modal message editor and presets it in one of three ways through the factories. Each
 * factory constructs the dialog, fills its fields and hides what the mode does not use. Field text
 * is converted with BBSDisplay on the way in and BBSBytes on the way out. The recipient field is
 * filtered twice: key presses are screened in eventFilter before the line edit sees them, and
 * every text change, pasted text included, is uppercased, stripped and cut in EditRecipientChange.
 * On show the dialog centres itself on the owner's window and focuses the first visible field.
 */
#include "remote/gui/uMessageEditor.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "remote/gui/BBSDisplayText.h"
#include "gui/WindowState.h"

namespace {

constexpr int kSubjectMaxLength = 50;

// Compares UTF-16 code units with ASCII ranges, so only ASCII digits and letters pass; an umlaut
// or any other non-ASCII letter is rejected.
bool IsRecipientChar(QChar c) {
  const char16_t u = c.unicode();
  return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}

void StyleField(QWidget* w) {
  QFont f("Consolas");
  f.setPixelSize(16);
  f.setBold(true);
  w->setFont(f);
  QPalette p = w->palette();
  p.setColor(QPalette::Base, QColor(0xFF, 0xFB, 0xF0));
  p.setColor(QPalette::Text, Qt::black);
  w->setPalette(p);
}

}  // namespace

// Private: the Create factories are the only way in, and they fill fields only after BuildLayout
// has made them.
TfrmMessageEditor::TfrmMessageEditor(QWidget* owner, TMode mode, int32_t id)
    : QDialog(owner), EditorMode(mode), ID(id) {
  BuildLayout();
}

void TfrmMessageEditor::BuildLayout() {
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(599, 477);
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
  setPalette(p);

  auto* column = new QVBoxLayout(this);
  LabelRecipient = new QLabel(QString::fromUtf8("Empfänger:"), this);
  EditRecipient = new QLineEdit(this);
  EditRecipient->setObjectName("EditRecipient");
  EditRecipient->setFixedWidth(480);
  StyleField(EditRecipient);
  // The filter sees each key press before the line edit does, so a rejected key never reaches the
  // text.
  EditRecipient->installEventFilter(this);
  // textChanged also fires for setText from code, including the filter's own rewrite; the
  // Filtering flag stops that from re-entering.
  connect(EditRecipient, &QLineEdit::textChanged, this, [this] { EditRecipientChange(); });
  LabelSubject = new QLabel("Betreff:", this);
  EditSubject = new QLineEdit(this);
  EditSubject->setObjectName("EditSubject");
  // setMaxLength also cuts text set from code, so a preset subject is held to the same limit as
  // typed text.
  EditSubject->setMaxLength(kSubjectMaxLength);
  StyleField(EditSubject);
  MemoBody = new QPlainTextEdit(this);
  MemoBody->setObjectName("MemoBody");
  MemoBody->setFixedSize(560, 280);
  StyleField(MemoBody);
  for (QWidget* w : {static_cast<QWidget*>(LabelRecipient), static_cast<QWidget*>(EditRecipient),
                     static_cast<QWidget*>(LabelSubject), static_cast<QWidget*>(EditSubject),
                     static_cast<QWidget*>(MemoBody)})
    column->addWidget(w);
  column->addStretch();

  auto* bottom = new QWidget(this);
  bottom->setFixedHeight(50);
  auto* row = new QHBoxLayout(bottom);
  row->addStretch();
  btnOK = new QPushButton("OK", bottom);
  btnOK->setObjectName("btnOK");
  // As the default button, OK is pressed by Enter in the single-line fields.
  btnOK->setDefault(true);
  btnCancel = new QPushButton("Abbrechen", bottom);
  btnCancel->setObjectName("btnCancel");
  row->addWidget(btnOK);
  row->addWidget(btnCancel);
  column->addWidget(bottom);
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

std::unique_ptr<TfrmMessageEditor> TfrmMessageEditor::CreateNew(QWidget* owner,
                                                                const std::string& recipient) {
  std::unique_ptr<TfrmMessageEditor> e(new TfrmMessageEditor(owner, NewMessage, 0));
  // setText runs the change filter, so the preset recipient is uppercased and stripped; it is not
  // cut, because MaxRecipient is still 0.
  e->EditRecipient->setText(BBSDisplay(recipient));
  e->setWindowTitle("Neue Nachricht verfassen");
  return e;
}

std::unique_ptr<TfrmMessageEditor> TfrmMessageEditor::CreateReply(QWidget* owner, int32_t id,
                                                                  const std::string& subject) {
  std::unique_ptr<TfrmMessageEditor> e(new TfrmMessageEditor(owner, Reply, id));
  // "Re: " is added even to a subject that already has it, and the result is cut to 50 characters.
  // A 48-character subject therefore keeps only its first 46.
  e->EditSubject->setText("Re: " + BBSDisplay(subject));
  e->setWindowTitle("Antwort verfassen");
  // With the recipient hidden, FormShow puts the focus on the subject.
  e->LabelRecipient->hide();
  e->EditRecipient->hide();
  return e;
}

std::unique_ptr<TfrmMessageEditor> TfrmMessageEditor::CreateEdit(QWidget* owner, int32_t id,
                                                                 const std::string& subject,
                                                                 const std::string& body) {
  std::unique_ptr<TfrmMessageEditor> e(new TfrmMessageEditor(owner, Edit, id));
  e->EditSubject->setText(BBSDisplay(subject));
  e->MemoBody->setPlainText(BBSDisplay(body));
  e->setWindowTitle("Nachricht bearbeiten");
  e->LabelRecipient->hide();
  e->EditRecipient->hide();
  return e;
}

void TfrmMessageEditor::SetRecipientMaxLength(int32_t length) {
  MaxRecipient = length;
  // Filters the present text again. For example, "DL1ABCXYZ" with a length of 6 becomes "DL1ABC".
  EditRecipientChange();
}

std::string TfrmMessageEditor::GetRecipient() const { return BBSBytes(EditRecipient->text()); }
std::string TfrmMessageEditor::GetSubject() const { return BBSBytes(EditSubject->text()); }
std::string TfrmMessageEditor::GetBody() const { return BBSBytes(MemoBody->toPlainText()); }

bool TfrmMessageEditor::RecipientKeyAllowed(const QString& typed, int key) {
  if (key == Qt::Key_Backspace || typed.isEmpty()) return true;
  // Control characters (Enter, Tab, the editing shortcuts) are no typed
  // text; paste must keep working, the change filter cleans what it brings.
  if (typed.size() == 1 && typed[0].unicode() < 32) return true;
  return typed.size() == 1 && IsRecipientChar(typed[0]);
}

void TfrmMessageEditor::EditRecipientChange() {
  // Guards against the textChanged emitted by the setText below.
  if (Filtering) return;
  const QString current = EditRecipient->text();
  const int caret = EditRecipient->cursorPosition();
  QString text;
  for (const QChar c : current.toUpper())
    if (IsRecipientChar(c)) text += c;
  // Example: "dl-1abc" with the caret at 7 becomes "DL1ABC". It is cut only when a maximum was
  // set.
  if (MaxRecipient > 0 && text.size() > MaxRecipient) text.truncate(MaxRecipient);
  // Leaving unchanged text alone avoids a setText, which would reset the caret and the undo
  // history.
  if (text == current) return;
  Filtering = true;
  EditRecipient->setText(text);
  // The caret keeps its old index, clamped to the new length; in the example above, min(7, 6)
  // gives 6.
  EditRecipient->setCursorPosition(std::min<int>(caret, static_cast<int>(text.size())));
  Filtering = false;
}

bool TfrmMessageEditor::eventFilter(QObject* watched, QEvent* event) {
  if (watched == EditRecipient && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // Returning true swallows the key event.
    if (!RecipientKeyAllowed(key->text(), key->key())) return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TfrmMessageEditor::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Runs after the base show, so the final size is known; with no owner, the null window is passed
  // on.
  CentreOn(this, parentWidget() ? parentWidget()->window() : nullptr);
  FormShow();
}

void TfrmMessageEditor::FormShow() {
  // isVisibleTo(this) tells a field hidden by the factory apart from one that is merely not shown
  // yet.
  if (EditRecipient->isVisibleTo(this)) EditRecipient->setFocus();
  else if (EditSubject->isVisibleTo(this)) EditSubject->setFocus();
  else MemoBody->setFocus();
}

void TfrmMessageEditor::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  KeepNormalAndCentred(this, event);
}

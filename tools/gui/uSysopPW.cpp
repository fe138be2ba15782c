/*
 * Keeps a list of nodes and their sysop passwords in a TSysopNodeStore file, and computes the
 * answer to a five-position challenge with ComputeSysopAnswer. Choosing a node fills the name and
 * password fields from the store; saving or deleting writes the store, reloads the combo box and
 * reselects an entry. Computing reads the five position fields and the password, then puts the
 * answer in a read-only field and on the clipboard. The window position is restored at
 * construction when it lies on a screen. It is saved on every close and on destruction while
 * shown.
 */
#include "tools/gui/uSysopPW.h"

#include "tools/core/SysopAnswer.h"
#include "common/TextTrim.h"
#include "tools/gui/ToolDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace {


// Used both as the default password field limit and as the length below which saving asks for
// confirmation.
constexpr int kPasswordMax = 80;

// The style hint lets Qt fall back to a fixed-pitch font when no family of this name exists.
QFont Mono(int px, bool bold = false) {
  QFont f("Monospace");
  f.setStyleHint(QFont::Monospace);
  f.setPixelSize(px);
  f.setBold(bold);
  return f;
}

// Only a position that lies on one of the screens is restored: a list
// copied from a machine with a second monitor must not put the window
// where nobody can see it.
bool OnSomeScreen(const QRect& r) {
  // The test point is 20 px inside the top-left corner. A window at Left = -15 checks x = 5, which
  // lies on a screen starting at 0.
  for (const QScreen* s : QGuiApplication::screens()) {
    if (s->availableGeometry().contains(r.topLeft() + QPoint(20, 20))) return true;
  }
  return false;
}

}  // namespace

// Store is built from FileName, so FileName must stay declared before Store in the class for it to
// be initialized first.
TfrmSysopPW::TfrmSysopPW(const std::string& saveDir, QWidget* parent)
    : QWidget(parent, Qt::Window), FileName(saveDir + "sysop.ini"), Store(FileName) {
  setObjectName("frmSysopPW");
  setWindowTitle("Sysop-Passwort");
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setFixedSize(620, 560);
  auto* column = new QVBoxLayout(this);

  gbVerwaltung = new QGroupBox(" Verwaltung ", this);
  auto* g1 = new QGridLayout(gbVerwaltung);
  cbNode = new QComboBox(gbVerwaltung);
  cbNode->setObjectName("cbNode");
  cbNode->setEditable(false);
  QFont consolas("Consolas");
  consolas.setPixelSize(16);
  cbNode->setFont(consolas);
  edtName = new QLineEdit(gbVerwaltung);
  edtName->setObjectName("edtName");
  edtName->setMaxLength(60);
  edtPasswort = new QLineEdit(gbVerwaltung);
  edtPasswort->setObjectName("edtPasswort");
  edtPasswort->setMaxLength(kPasswordMax);
  edtPasswort->setFont(Mono(16));
  edtPasswort->setEchoMode(QLineEdit::Password);
  chkZeigen = new QCheckBox("Passwort anzeigen", gbVerwaltung);
  chkZeigen->setObjectName("chkZeigen");
  auto* note = new QLabel("Empfehlung: 80 Zeichen (max. 39 lt. BayCom-Limit)", gbVerwaltung);
  note->setStyleSheet("color: grey;");
  btnNeu = new QPushButton("Neu", gbVerwaltung);
  btnNeu->setObjectName("btnNeu");
  btnSpeichern = new QPushButton("Speichern", gbVerwaltung);
  btnSpeichern->setObjectName("btnSpeichern");
  btnLoeschen = new QPushButton(QString::fromUtf8("L\xC3\xB6schen"), gbVerwaltung);
  btnLoeschen->setObjectName("btnLoeschen");
  btnLoeschen->setStyleSheet("color: red;");
  g1->addWidget(new QLabel("Rufzeichen:"), 0, 0);
  g1->addWidget(cbNode, 0, 1);
  g1->addWidget(new QLabel("Name:"), 1, 0);
  g1->addWidget(edtName, 1, 1);
  g1->addWidget(new QLabel("Passwort:"), 2, 0);
  g1->addWidget(edtPasswort, 2, 1);
  g1->addWidget(note, 3, 1);
  g1->addWidget(chkZeigen, 4, 1);
  auto* row = new QHBoxLayout();
  row->addWidget(btnNeu);
  row->addWidget(btnSpeichern);
  row->addWidget(btnLoeschen);
  row->addStretch(1);
  g1->addLayout(row, 5, 1);
  column->addWidget(gbVerwaltung);

  gbBerechnen = new QGroupBox(" Sysop-Antwort berechnen ", this);
  auto* g2 = new QGridLayout(gbBerechnen);
  auto* numbers = new QHBoxLayout();
  // One validator serves all five fields: up to three digits, with empty allowed.
  auto* digits = new QRegularExpressionValidator(QRegularExpression("[0-9]{0,3}"), this);
  for (size_t k = 0; k < edtZ.size(); ++k) {
    auto* e = new QLineEdit(gbBerechnen);
    e->setObjectName(QString("edtZ%1").arg(k + 1));
    e->setMaxLength(3);
    e->setAlignment(Qt::AlignCenter);
    e->setValidator(digits);
    e->setFixedWidth(56);
    numbers->addWidget(new QLabel(QString("Z%1:").arg(k + 1)));
    numbers->addWidget(e);
    edtZ[k] = e;
  }
  numbers->addStretch(1);
  g2->addLayout(numbers, 0, 0, 1, 2);
  edtAntwort = new QLineEdit(gbBerechnen);
  edtAntwort->setObjectName("edtAntwort");
  edtAntwort->setReadOnly(true);
  edtAntwort->setAlignment(Qt::AlignCenter);
  edtAntwort->setFont(Mono(21, true));
  // Routes double clicks on the answer field to eventFilter.
  edtAntwort->installEventFilter(this);
  // The same colour btnCopyClick restores after its flash.
  SetAnswerBack(QApplication::palette().color(QPalette::ToolTipBase));
  g2->addWidget(new QLabel("Antwort:"), 1, 0);
  g2->addWidget(edtAntwort, 1, 1);
  btnBerechnen = new QPushButton("Berechnen", gbBerechnen);
  btnBerechnen->setObjectName("btnBerechnen");
  btnBerechnen->setDefault(true);
  btnCopy = new QPushButton("In Zwischenablage", gbBerechnen);
  btnCopy->setObjectName("btnCopy");
  auto* row2 = new QHBoxLayout();
  row2->addWidget(btnBerechnen);
  row2->addWidget(btnCopy);
  row2->addStretch(1);
  g2->addLayout(row2, 2, 1);
  column->addWidget(gbBerechnen);
  column->addStretch(1);
  btnClose = new QPushButton(QString::fromUtf8("Schlie\xC3\x9F" "en"), this);
  btnClose->setObjectName("btnClose");
  column->addWidget(btnClose, 0, Qt::AlignRight);

  // Enter anywhere in the window computes, as the default button does in
  // a dialog.
  for (QLineEdit* e : {edtName, edtPasswort}) connect(e, &QLineEdit::returnPressed, this, [this] { btnBerechnenClick(); });
  for (QLineEdit* e : edtZ) connect(e, &QLineEdit::returnPressed, this, [this] { btnBerechnenClick(); });
  connect(chkZeigen, &QCheckBox::toggled, this, [this](bool on) {
    edtPasswort->setEchoMode(on ? QLineEdit::Normal : QLineEdit::Password);
  });
  // activated fires only on a user's choice, not on setCurrentIndex from code. Code that changes
  // the selection therefore calls ShowNode or cbNodeChange itself.
  connect(cbNode, &QComboBox::activated, this, [this] { cbNodeChange(); });
  connect(btnNeu, &QPushButton::clicked, this, [this] { btnNeuClick(); });
  connect(btnSpeichern, &QPushButton::clicked, this, [this] { btnSpeichernClick(); });
  connect(btnLoeschen, &QPushButton::clicked, this, [this] { btnLoeschenClick(); });
  connect(btnBerechnen, &QPushButton::clicked, this, [this] { btnBerechnenClick(); });
  connect(btnCopy, &QPushButton::clicked, this, [this] { btnCopyClick(); });
  connect(btnClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });

  // Centres first; a valid saved place then overrides the centred one.
  if (parent) CentreOn(this, parent->window());
  LoadWindowPos();
  LoadNodeList();
  // An empty list leaves the name and password fields empty.
  if (cbNode->count() > 0) {
    cbNode->setCurrentIndex(0);
    cbNodeChange();
  }
}

TfrmSysopPW::~TfrmSysopPW() {
  // Going with the main window while shown: keep where it stood.
  if (isVisible()) SaveWindowPos();
}

void TfrmSysopPW::Report(const QString& text) { ToolMessage(this, TToolMessageKind::Information, windowTitle(), text); }

void TfrmSysopPW::ToClipboard(const QString& text) { QApplication::clipboard()->setText(text); }

void TfrmSysopPW::LoadNodeList() {
  cbNode->clear();
  for (const std::string& name : Store.NodeNames()) cbNode->addItem(ToQString(name));
}

void TfrmSysopPW::ShowNode(int index) {
  // -1 from FindNode leaves the fields as they were.
  if (index < 0) return;
  const std::string password = Store.NodePassword(index);
  edtName->setText(ToQString(Store.NodeName(index)));
  // A longer password from the file must reach the field whole, so that
  // computing refuses it instead of using a cut copy.
  edtPasswort->setMaxLength(std::max<int>(kPasswordMax, static_cast<int>(password.size())));
  edtPasswort->setText(ToQString(password));
}

// Looks the node up by its displayed text, not by combo index.
void TfrmSysopPW::cbNodeChange() {
  if (cbNode->currentIndex() < 0) return;
  ShowNode(Store.FindNode(ToUtf8(cbNode->currentText())));
}

void TfrmSysopPW::SelectNode(const std::string& Call) {
  // Pending is set before the lookup, so PendingCall returns the last non-blank call whether or
  // not a node matched.
  if (TrimBlanksAndControls(Call).empty()) return;
  Pending = Call;
  const int i = Store.FindNodeForCall(Call);
  // The node is found through the call, then its stored name is searched exactly and
  // case-sensitively in the combo box. If the name is missing there, the unknown-call path below
  // runs.
  const int entry = i >= 0 ? cbNode->findText(ToQString(Store.NodeName(i)), Qt::MatchExactly | Qt::MatchCaseSensitive) : -1;
  if (entry >= 0) {
    cbNode->setCurrentIndex(entry);
    ShowNode(i);
    return;
  }
  // No selection, the call in the name field and an empty password with the default limit, so
  // pressing Speichern stores it as a new node.
  cbNode->setCurrentIndex(-1);
  edtName->setText(ToQString(Call));
  edtPasswort->setMaxLength(kPasswordMax);
  edtPasswort->clear();
}

void TfrmSysopPW::btnNeuClick() {
  cbNode->setCurrentIndex(-1);
  edtName->clear();
  // Resets a limit that ShowNode may have raised above 80.
  edtPasswort->setMaxLength(kPasswordMax);
  edtPasswort->clear();
  edtName->setFocus();
}

void TfrmSysopPW::btnSpeichernClick() {
  const std::string name = ToUtf8(edtName->text());
  const std::string password = ToUtf8(edtPasswort->text());
  // A name of only blanks or controls is refused, but the untrimmed text is what gets saved.
  if (TrimBlanksAndControls(name).empty()) {
    Report(QString::fromUtf8("Bitte einen Namen f\xC3\xBCr den NetRom angeben."));
    return;
  }
  // Checked before the length question, so a non-ASCII password never reaches it.
  if (!IsPrintableAsciiPassword(password)) {
    Report("Passwort darf nur druckbare ASCII-Zeichen enthalten.");
    return;
  }
  // A 39-character password asks first, and "no" cancels. A password of 80 or more saves without
  // asking.
  if (password.size() < kPasswordMax &&
      !ToolMessage(this, TToolMessageKind::Question, windowTitle(),
                   QString::fromUtf8("Das Passwort ist k\xC3\xBCrzer als 80 Zeichen. Trotzdem speichern?"))) {
    return;
  }
  std::string error;
  // On failure the store's error text is shown and the list is not reloaded.
  if (!Store.SaveNode(name, password, &error)) {
    ToolMessage(this, TToolMessageKind::Warning, windowTitle(), "Nicht gespeichert: " + ToQString(error));
    return;
  }
  LoadNodeList();
  // If findText returns -1, the selection is cleared.
  cbNode->setCurrentIndex(cbNode->findText(ToQString(name), Qt::MatchExactly | Qt::MatchCaseSensitive));
  Report("Gespeichert.");
}

void TfrmSysopPW::btnLoeschenClick() {
  const std::string name = ToUtf8(edtName->text());
  // Only a truly empty name is ignored; a blank one still reaches the question.
  if (name.empty()) return;
  if (!ToolMessage(this, TToolMessageKind::Question, windowTitle(),
                   "NetRom \"" + ToQString(name) + QString::fromUtf8("\" wirklich l\xC3\xB6schen?"))) {
    return;
  }
  // A name not in the store ends here silently, after the confirmation.
  if (Store.FindNode(name) < 0) return;
  std::string error;
  if (!Store.DeleteNode(name, &error)) {
    ToolMessage(this, TToolMessageKind::Warning, windowTitle(), "Nicht gel\xC3\xB6scht: " + ToQString(error));
    return;
  }
  LoadNodeList();
  // After the last node is deleted the fields are cleared; otherwise the first node is shown.
  if (cbNode->count() == 0) {
    edtName->clear();
    edtPasswort->clear();
  } else {
    cbNode->setCurrentIndex(0);
    cbNodeChange();
  }
}

void TfrmSysopPW::btnBerechnenClick() {
  std::array<int, 5> z{};
  for (size_t k = 0; k < z.size(); ++k) z[k] = ReadSysopPosition(ToUtf8(edtZ[k]->text()));
  // When the result is not Ok, its message is shown and the previous answer stays in the field.
  const TSysopAnswer a = ComputeSysopAnswer(ToUtf8(edtPasswort->text()), z);
  if (!a.Ok) {
    Report(ToQString(a.Message));
    return;
  }
  edtAntwort->setText(ToQString(a.Answer));
  // Copied at once; selecting and focusing the answer also allows copying it by keyboard.
  ToClipboard(edtAntwort->text());
  edtAntwort->selectAll();
  edtAntwort->setFocus();
}

void TfrmSysopPW::btnCopyClick() {
  if (edtAntwort->text().isEmpty()) return;
  ToClipboard(edtAntwort->text());
  // A short flash says it was copied; the window stays responsive.
  SetAnswerBack(QColor(0, 255, 0));
  // Because the timer is bound to this, the colour reset is dropped if the window is destroyed
  // within the 150 ms.
  QTimer::singleShot(150, this, [this] { SetAnswerBack(QApplication::palette().color(QPalette::ToolTipBase)); });
}

void TfrmSysopPW::edtAntwortDblClick() {
  if (edtAntwort->text().isEmpty()) return;
  ToClipboard(edtAntwort->text());
  edtAntwort->selectAll();
}

void TfrmSysopPW::btnCloseClick() { close(); }

void TfrmSysopPW::SetAnswerBack(const QColor& c) {
  QPalette p = edtAntwort->palette();
  p.setColor(QPalette::Base, c);
  edtAntwort->setPalette(p);
}

void TfrmSysopPW::LoadWindowPos() {
  // Left and Top are the frame's place, as move() and pos() take it.
  const TSysopWindowPos pos = Store.ReadWindowPos({x(), y(), width(), height()});
  // A Left or Top below -49, or a width or height under 201, is refused, and the centred place
  // stays.
  if (pos.Left < -49 || pos.Top < -49 || pos.Width < 201 || pos.Height < 201) return;
  // The size is fixed; only the place is taken over.
  const QRect wanted(pos.Left, pos.Top, width(), height());
  if (!OnSomeScreen(wanted)) return;
  move(wanted.topLeft());
}

void TfrmSysopPW::SaveWindowPos() {
  std::string error;
  // A position that cannot be written is not worth a message box.
  Store.WriteWindowPos({x(), y(), width(), height()}, &error);
}

void TfrmSysopPW::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Every show starts in the name field.
  edtName->setFocus();
}

void TfrmSysopPW::closeEvent(QCloseEvent* event) {
  // Because the position is saved on every close, the destructor only needs to save when the
  // window goes while still shown.
  SaveWindowPos();
  hide();
  event->accept();
}

void TfrmSysopPW::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  KeepNormalAndCentred(this, event);
}

bool TfrmSysopPW::eventFilter(QObject* watched, QEvent* event) {
  // Returning true consumes the double click, so the line edit's own word selection does not
  // replace the select-all and copy.
  if (watched == edtAntwort && event->type() == QEvent::MouseButtonDblClick) {
    edtAntwortDblClick();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

/*
 * Builds the MHeard dialog as a full-height list with a close button and a connect button beneath
 * it, and turns the chosen line back into a call for the opener's ConnectFromMHeard callback. The
 * opener sets both callbacks after construction; either may be empty, and each is checked before
 * it is called. The dialog deletes itself on close, so the destructor is where the opener is told
 * to drop its pointer.
 */
#include "terminal/gui/MHListForm.h"

#include "common/TextTrim.h"
#include "gui/WindowState.h"
#include "terminal/gui/TerminalPane.h"

#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TfrmMHList::TfrmMHList(QWidget* mainForm) : QDialog(mainForm, Qt::Dialog | Qt::WindowStaysOnTopHint) {
  setObjectName("frmMHList");
  setWindowTitle("MHeard");
  setFixedSize(261, 400);
  // Closing deletes the dialog and runs the destructor, and with it ForgetMHeardForm; no pointer
  // to it may be used after that.
  setAttribute(Qt::WA_DeleteOnClose);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  MHListBox = new QListWidget(this);
  MHListBox->setObjectName("MHListBox");
  QFont f("Consolas");
  f.setStyleHint(QFont::Monospace);
  f.setBold(true);
  f.setPixelSize(16);
  MHListBox->setFont(f);
  column->addWidget(MHListBox, 1);
  btnClose = new QPushButton(QString::fromUtf8("Schließen"), this);
  btnClose->setObjectName("btnClose");
  btnClose->setFixedHeight(25);
  // Neither button becomes the dialog's default when it takes focus, so Enter does not press one
  // of them by accident.
  btnClose->setAutoDefault(false);
  column->addWidget(btnClose);
  btnConnect = new QPushButton("Connect", this);
  btnConnect->setObjectName("btnConnect");
  btnConnect->setFixedHeight(25);
  btnConnect->setAutoDefault(false);
  column->addWidget(btnConnect);
  connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
  connect(btnConnect, &QPushButton::clicked, this, [this] { btnConnectClick(); });
  // A double click makes the item current and selected first, so it takes the same path as the
  // button.
  connect(MHListBox, &QListWidget::itemDoubleClicked, this, [this] { btnConnectClick(); });
  KeepWindowNormal(this);
  if (mainForm) CentreOn(this, mainForm);
}

TfrmMHList::~TfrmMHList() {
  // Empty when the opener never set it.
  if (ForgetMHeardForm) ForgetMHeardForm();
}

void TfrmMHList::SetListColors(TColor back, TColor text) {
  QPalette p = MHListBox->palette();
  p.setColor(QPalette::Base, ToQColor(back));
  p.setColor(QPalette::Text, ToQColor(text));
  MHListBox->setPalette(p);
}

void TfrmMHList::FillMHList(const std::vector<TMHEntry>& entries) {
  // With updates off while the list is emptied and refilled, it repaints once at the end, not once
  // per added line.
  MHListBox->setUpdatesEnabled(false);
  MHListBox->clear();
  for (const auto& e : entries) {
    const std::string line = MHeardLine(e);
    MHListBox->addItem(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
  }
  MHListBox->setUpdatesEnabled(true);
}

void TfrmMHList::btnConnectClick() {
  const QListWidgetItem* item = MHListBox->currentItem();
  // An item can be current without being selected, so both are checked; without a selected line
  // nothing happens.
  if (!item || !item->isSelected()) return;
  std::string text = item->text().toStdString();
  // Everything from '(' on is cut off and the rest trimmed: "DL1ABC-2  (12:34)" gives "DL1ABC-2".
  // A line without '(' is taken whole.
  if (const size_t p = text.find('('); p != std::string::npos) text.resize(p);
  text = TrimBlanksAndControls(text);
  if (!text.empty() && ConnectFromMHeard) ConnectFromMHeard(text);
}

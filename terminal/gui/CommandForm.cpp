/*
 * A modal dialog for one TNC command. RunCommandDialog builds it, shows the hint, centres it and
 * waits, then copies the typed text out only when Senden is chosen.
 */
#include "terminal/gui/CommandForm.h"

#include "gui/WindowState.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TCommandForm::TCommandForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  setWindowTitle("TNC-Kommando");
  setFixedSize(441, 174);
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, QColor(241, 39, 60));
  setPalette(p);

  auto* column = new QVBoxLayout(this);
  lHint = new QLabel(this);
  lHint->setObjectName("lHint");
  // Plain text, so any markup in the hint is shown as typed.
  lHint->setTextFormat(Qt::PlainText);
  lHint->setStyleSheet("color: white;");
  lHint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Stretch 1 lets the hint take the height that the edit and buttons leave.
  column->addWidget(lHint, 1);

  CommandEdit = new QLineEdit(this);
  CommandEdit->setObjectName("CommandEdit");
  CommandEdit->setFixedWidth(408);
  QFont f("Consolas");
  f.setStyleHint(QFont::Monospace);
  f.setPixelSize(16);
  CommandEdit->setFont(f);
  CommandEdit->setPlaceholderText("Kommando eingeben");
  column->addWidget(CommandEdit, 0, Qt::AlignHCenter);

  auto* row = new QHBoxLayout();
  row->addStretch(1);
  SendButton = new QPushButton("Senden", this);
  SendButton->setObjectName("SendButton");
  // As the default button, it sends when Enter is pressed in the edit.
  SendButton->setDefault(true);
  CancelButton = new QPushButton("Abbrechen", this);
  CancelButton->setObjectName("CancelButton");
  row->addWidget(SendButton);
  row->addWidget(CancelButton);
  column->addLayout(row);
  connect(SendButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  KeepWindowNormal(this);
  CommandEdit->setFocus();
}

bool RunCommandDialog(const std::string& hint, std::string& command, QWidget* parent) {
  TCommandForm form(parent);
  form.lHint->setText(QString::fromUtf8(hint.data(), static_cast<qsizetype>(hint.size())));
  // Centred on the parent's top-level window, not on the child widget itself.
  if (parent) CentreOn(&form, parent->window());
  // On cancel or close, command keeps whatever the caller put in it.
  if (form.exec() != QDialog::Accepted) return false;
  command = form.CommandEdit->text().toStdString();
  return true;
}

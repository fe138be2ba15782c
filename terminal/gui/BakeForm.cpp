/*
 * Builds the fixed-size beacon dialog, places each widget at fixed coordinates and fills the
 * fields from the given settings. Abbrechen rejects the dialog and Übernehmen accepts it.
 * ApplyColors recolours it from theme colours, and Values reads the fields back into beacon
 * settings.
 */
#include "terminal/gui/BakeForm.h"

#include "terminal/core/connect/ConnectCommand.h"
#include "terminal/core/connect/DialogColors.h"
#include "terminal/gui/DialogFields.h"
#include "gui/WindowState.h"
#include "terminal/gui/TerminalPane.h"

#include <QComboBox>
#include <algorithm>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TCQBakenForm::TCQBakenForm(const TBeaconSettings& current, bool agwpe, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowCloseButtonHint) {
  setObjectName("CQBakenForm");
  setWindowTitle("CQ Automatik-SendeBake");
  setFixedSize(513, 184);

  DialogLabel(this, "Baken Ziel (Unproto Call)", 10, 8);
  UnprotoCall = DialogEdit(this, "UnprotoCall", 10, 28, 110, 30, 16, true, 6, kYellow);
  MakeUpperCase(UnprotoCall);
  UnprotoCall->setText(DialogText(current.Call));

  DialogLabel(this, "VIA:", 185, 8);
  ViaEdit = DialogEdit(this, "ViaEdit", 185, 28, 165, 30, 16, false, 32767, kCream);
  ViaEdit->setText(DialogText(current.Via));
  // The hint under the path comes from ViaHint for the given link kind.
  Label6 = DialogLabel(this, DialogText(ViaHint(agwpe, false)), 185, 60, 11);
  Label6->setObjectName("Label6");

  // Ends at the interval box's right edge, so no font carries it past the
  // window's border.
  QLabel* interval = DialogLabel(this, "Sende-Interval: (0 = Aus)", 362, 8);
  // A label 150 px wide moves to x 350, so it ends at 500; one 120 px wide stays at 362.
  interval->move(std::min(362, 500 - interval->width()), 8);
  DialogLabel(this, "Min:", 362, 34);
  SendeInterval = new QComboBox(this);
  SendeInterval->setObjectName("SendeInterval");
  SendeInterval->setEditable(true);
  // The typed number is the number: no completion from the list ("1"
  // would become 10).
  SendeInterval->setCompleter(nullptr);
  // A typed value is never added to the list.
  SendeInterval->setInsertPolicy(QComboBox::NoInsert);
  // The offered intervals; any other number can be typed.
  for (const char* v : {"0", "3", "5", "8", "10", "15", "20", "25", "30", "40", "50", "60"}) SendeInterval->addItem(v);
  SendeInterval->setGeometry(400, 28, 100, 30);
  QFont bold = SendeInterval->font();
  bold.setBold(true);
  SendeInterval->setFont(bold);
  SetColors(SendeInterval, kYellow, Qt::black);
  // The current interval is shown as text, so a value not in the list, such as 7, still appears.
  SendeInterval->setEditText(QString::number(current.Interval));

  DialogLabel(this, "Baken-Text:", 10, 80);
  BeaconText = DialogEdit(this, "BeaconText", 10, 98, 493, 32, 16, true, 200, kSkyBlue);
  BeaconText->setText(DialogText(current.Text));

  Button1 = new QPushButton("Abbrechen", this);
  Button1->setObjectName("Button1");
  Button1->setGeometry(303, 144, 95, 30);
  Button2 = new QPushButton(QString::fromUtf8("Übernehmen"), this);
  Button2->setObjectName("Button2");
  Button2->setGeometry(408, 144, 95, 30);
  connect(Button1, &QPushButton::clicked, this, &QDialog::reject);
  connect(Button2, &QPushButton::clicked, this, &QDialog::accept);
  KeepWindowNormal(this);
  if (parent) CentreOn(this, parent);
}

void TCQBakenForm::ApplyColors(TColor monitorBack, TColor monitorText, TColor inputBack, TColor inputText) {
  // The form background is the monitor background brightened, with the monitor text colour.
  SetFormColors(this, BrightenColor(monitorBack, 60), monitorText);
  for (QLabel* l : findChildren<QLabel*>()) SetTextColor(l, ToQColor(monitorText));
  // Only the path and text fields take the input colours; UnprotoCall and SendeInterval keep the
  // yellow set at construction.
  for (QLineEdit* e : {BeaconText, ViaEdit}) SetColors(e, ToQColor(inputBack), ToQColor(inputText));
  for (QPushButton* b : {Button1, Button2}) SetTextColor(b, Qt::black);
}

TBeaconSettings TCQBakenForm::Values() const {
  // Fields are read as they stand; the interval text goes through ParseBeaconInterval.
  return {UnprotoCall->text().toStdString(), ViaEdit->text().toStdString(), BeaconText->text().toStdString(),
          ParseBeaconInterval(SendeInterval->currentText().toStdString())};
}

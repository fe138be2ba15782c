/*
 * Builds the AutoBin panel from child widgets placed at fixed pixel positions on a purple frame,
 * then mirrors a panel model onto them. The constructor leaves the panel hidden; ShowModel shows
 * or hides it, fills label, percentage and bar only while shown, and raises it; Stop clicks reach
 * OnStop.
 */
#include "transfer/gui/AutoBinPanel.h"

#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>

namespace {

// The label is created with a parent, so the parent owns and deletes it; 11-pixel font, white
// text.
QLabel* WhiteLabel(QWidget* parent, const QString& text, bool bold, const QRect& where) {
  auto* label = new QLabel(text, parent);
  QFont f = label->font();
  f.setPixelSize(11);
  f.setBold(bold);
  label->setFont(f);
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, Qt::white);
  label->setPalette(p);
  label->setGeometry(where);
  return label;
}

}  // namespace

TAutoBinPanel::TAutoBinPanel(QWidget* parent) : QFrame(parent) {
  setObjectName("PanelAutoBinStatus");
  setFixedSize(208, 66);
  // Not the logo's large italic face it sits on.
  setFont(QApplication::font());
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, QColor(128, 0, 128));
  setPalette(p);

  Label1 = WhiteLabel(this, "AutoBin Transfer", true, QRect(6, 4, 150, 16));
  AutoBinFileLabel = WhiteLabel(this, "Datei:", false, QRect(6, 24, 196, 16));
  AutoBinProgressBar = new QProgressBar(this);
  AutoBinProgressBar->setObjectName("AutoBinProgressBar");
  AutoBinProgressBar->setRange(0, 100);
  AutoBinProgressBar->setTextVisible(false);
  AutoBinProgressBar->setGeometry(6, 46, 152, 12);
  AutoBinPercentLabel = WhiteLabel(this, "100%", false, QRect(162, 44, 44, 16));
  AutoBinStopButton = new QPushButton("Stop", this);
  AutoBinStopButton->setObjectName("AutoBinStopButton");
  // 208 - 41 - 2 = 165 leaves the button's right edge 2 pixels inside the 208-pixel width.
  AutoBinStopButton->setGeometry(208 - 41 - 2, 2, 41, 24);
  // The panel sits on the logo, whose white text colour would reach the
  // button through the style sheet cascade.
  AutoBinStopButton->setStyleSheet("color: black;");
  connect(AutoBinStopButton, &QPushButton::clicked, this, [this] { AutoBinStopButtonClick(); });
  hide();
}

void TAutoBinPanel::ShowModel(const TAutoBinPanelModel& model) {
  // Equal values mean model and widget disagree, e.g. a visible model on a hidden panel shows it.
  if (model.Visible() == isHidden()) setVisible(model.Visible());
  if (!model.Visible()) return;
  AutoBinFileLabel->setText(QString::fromUtf8(model.FileLabel.data(), static_cast<int>(model.FileLabel.size())));
  AutoBinPercentLabel->setText(QString::number(model.Percent) + " %");
  AutoBinProgressBar->setValue(model.Percent);
  AutoBinStopButton->setEnabled(true);
  // Keeps the panel above the logo it overlaps.
  raise();
}

void TAutoBinPanel::AutoBinStopButtonClick() {
  // Calling an empty std::function would throw bad_function_call.
  if (OnStop) OnStop();
}

/*
 * Builds the information window: a sky-blue header with the title, a version line and a drawn
 * antenna, then a read-only monospaced text, then buttons that show the licence texts in message
 * boxes. SetVersion stores a version and rebuilds both the text and the version line from it. The
 * constructor calls it with kProgramVersion, and ShowInfoForm calls it again with its own version
 * before showing the window modally.
 */
#include "terminal/gui/InfoForm.h"

#include "terminal/core/dialogs/InfoText.h"
#include "gui/WindowState.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

QFont Arial(int px, bool bold) {
  QFont f("Arial");
  f.setPixelSize(px);
  f.setBold(bold);
  return f;
}

// A small antenna mast with its waves, drawn rather than shipped as a file.
QPixmap AntennaPicture() {
  QPixmap pm(64, 64);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0, 60, 120), 3));
  // The mast runs from y 20 down to the base at 60, with a foot on each side and two struts from y
  // 30.
  p.drawLine(32, 20, 32, 60);
  p.drawLine(32, 60, 20, 60);
  p.drawLine(32, 60, 44, 60);
  p.drawLine(32, 30, 22, 58);
  p.drawLine(32, 30, 42, 58);
  // Three arcs of radius 8, 16 and 24 are drawn around the mast top at (32, 18), from 30 to 150
  // degrees in Qt's sixteenths of a degree, so the waves rise above the mast.
  for (int r = 8; r <= 24; r += 8) p.drawArc(QRect(32 - r, 18 - r, 2 * r, 2 * r), 30 * 16, 120 * 16);
  return pm;
}

}  // namespace

TInfoForm::TInfoForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  auto* column = new QVBoxLayout(this);
  // There is no side or top margin, so the header panel reaches the window's edges.
  column->setContentsMargins(0, 0, 0, 8);

  auto* header = new QWidget(this);
  header->setObjectName("HeaderPanel");
  // Auto fill is needed for the header's Window colour to be painted.
  header->setAutoFillBackground(true);
  QPalette hp = header->palette();
  hp.setColor(QPalette::Window, QColor(135, 206, 235));
  header->setPalette(hp);
  auto* headRow = new QHBoxLayout(header);
  auto* titles = new QVBoxLayout();
  LabelTitle = new QLabel("Vantrelle", header);
  LabelTitle->setObjectName("LabelTitle");
  LabelTitle->setFont(Arial(26, true));
  LabelVersion = new QLabel(header);
  LabelVersion->setObjectName("LabelVersion");
  LabelVersion->setFont(Arial(13, false));
  titles->addWidget(LabelTitle);
  titles->addWidget(LabelVersion);
  // A stretch of 1 pushes the picture to the right end of the header.
  headRow->addLayout(titles, 1);
  Image1 = new QLabel(header);
  Image1->setObjectName("Image1");
  Image1->setPixmap(AntennaPicture());
  headRow->addWidget(Image1);
  column->addWidget(header);

  MemoInfo = new QPlainTextEdit(this);
  MemoInfo->setObjectName("MemoInfo");
  MemoInfo->setReadOnly(true);
  MemoInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QFont mono("Consolas");
  mono.setStyleHint(QFont::Monospace);
  mono.setPixelSize(13);
  MemoInfo->setFont(mono);
  column->addWidget(MemoInfo, 1);

  auto* bottom = new QHBoxLayout();
  bottom->setContentsMargins(8, 0, 8, 0);
  ButtonLicenseMIT = new QPushButton("MIT Lizenz", this);
  ButtonLicenseMIT->setObjectName("ButtonLicenseMIT");
  ButtonLicenseGPL = new QPushButton("GPL 2.0 Lizenz", this);
  ButtonLicenseGPL->setObjectName("ButtonLicenseGPL");
  ButtonOK = new QPushButton("OK", this);
  ButtonOK->setObjectName("ButtonOK");
  ButtonOK->setDefault(true);
  // Only OK is the default; the licence buttons do not take over that role when they get focus, so
  // Return still closes the window.
  for (QPushButton* b : {ButtonLicenseMIT, ButtonLicenseGPL}) b->setAutoDefault(false);
  bottom->addWidget(ButtonLicenseMIT);
  bottom->addWidget(ButtonLicenseGPL);
  bottom->addStretch(1);
  bottom->addWidget(ButtonOK);
  column->addLayout(bottom);
  connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(ButtonLicenseMIT, &QPushButton::clicked, this,
          [this] { QMessageBox::information(this, "MIT Lizenz", Q(MitLicenceText())); });
  connect(ButtonLicenseGPL, &QPushButton::clicked, this,
          [this] { QMessageBox::information(this, "GPL 2.0 Lizenz", Q(GplNoticeText())); });

  setWindowTitle(QString::fromUtf8("Über Vantrelle"));
  setMinimumSize(600, 500);
  resize(650, 550);
  SetVersion(kProgramVersion);
  CentreOn(this, nullptr);
}

void TInfoForm::SetVersion(const std::string& version) {
  Version = version;
  MemoInfo->setPlainText(Q(BuildInfoText(Version)));
  LabelVersion->setText(Q(InfoVersionLine(Version)));
}

void ShowInfoForm(const std::string& version, QWidget* parent) {
  TInfoForm form(parent);
  form.SetVersion(version);
  // The form lives on the stack, so it is freed when exec returns.
  form.exec();
}

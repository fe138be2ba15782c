/*
 * Builds a fixed-size calculator window from a constant table of twenty key placements and sends
 * every key's caption to one TCalculator. Each click goes through Button1Click, which passes the
 * caption to ProcessKey and then copies GetDisplay into the read-only display. The keys, like the
 * display, never take focus, so the buttons are the only way to enter anything. Key finds a button
 * by its caption.
 */
#include "tools/gui/uRechnerForm.h"

#include "tools/gui/ToolDialogs.h"

#include <QEvent>
#include <QFont>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Geometry is in window pixels. Digits, ".", "+" and "=" use 19 px bold; the operator and clear
// keys use 16 px plain.
struct TKeyPlace {
  const char* Caption;
  int X, Y, W, H;
  int FontPx;
  bool Bold;
};

// 284 x 315: the display across the top, the operator row, the digits, the
// tall "+" and "=" and the clear keys in the right column.
constexpr int kCol = 56, kLeft = 4, kTop = 46;
// A column step of 56 gives a 54 px key plus a 2 px gap, so "8" sits at x = 4 + 56 = 60, y = 46 +
// 34 = 80. "0" is 54 + 2 + 54 = 110 wide, and "+" and "=" are 48 + 2 + 48 = 98 tall. Table order
// sets the object names Button1 to Button20.
constexpr std::array<TKeyPlace, 20> kKeys{{
    {"%", kLeft + 0 * kCol, kTop, 54, 32, 16, false},
    {"/", kLeft + 1 * kCol, kTop, 54, 32, 16, false},
    {"*", kLeft + 2 * kCol, kTop, 54, 32, 16, false},
    {"-", kLeft + 3 * kCol, kTop, 54, 32, 16, false},
    {"\xE2\x86\x90", kLeft + 4 * kCol, kTop, 54, 32, 16, false},
    {"C", kLeft + 4 * kCol, kTop + 34, 54, 48, 16, false},
    {"AC", kLeft + 4 * kCol, kTop + 84, 54, 48, 16, false},
    {"7", kLeft + 0 * kCol, kTop + 34, 54, 48, 19, true},
    {"8", kLeft + 1 * kCol, kTop + 34, 54, 48, 19, true},
    {"9", kLeft + 2 * kCol, kTop + 34, 54, 48, 19, true},
    {"4", kLeft + 0 * kCol, kTop + 84, 54, 48, 19, true},
    {"5", kLeft + 1 * kCol, kTop + 84, 54, 48, 19, true},
    {"6", kLeft + 2 * kCol, kTop + 84, 54, 48, 19, true},
    {"1", kLeft + 0 * kCol, kTop + 134, 54, 48, 19, true},
    {"2", kLeft + 1 * kCol, kTop + 134, 54, 48, 19, true},
    {"3", kLeft + 2 * kCol, kTop + 134, 54, 48, 19, true},
    {"0", kLeft + 0 * kCol, kTop + 184, 110, 48, 19, true},
    {".", kLeft + 2 * kCol, kTop + 184, 54, 48, 19, true},
    {"+", kLeft + 3 * kCol, kTop + 34, 54, 98, 19, true},
    {"=", kLeft + 3 * kCol, kTop + 134, 54, 98, 19, true},
}};

}  // namespace

TRechnerForm::TRechnerForm(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("RechnerForm");
  setWindowTitle("Rechner");
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setFixedSize(284, 315);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(79, 79, 0));
  setPalette(pal);

  edtDisplay = new QLineEdit("0", this);
  edtDisplay->setObjectName("edtDisplay");
  edtDisplay->setReadOnly(true);
  edtDisplay->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  edtDisplay->setFocusPolicy(Qt::NoFocus);
  QFont df = edtDisplay->font();
  df.setPixelSize(21);
  edtDisplay->setFont(df);
  edtDisplay->setGeometry(kLeft, 6, 276, 34);

  for (size_t i = 0; i < kKeys.size(); ++i) {
    const TKeyPlace& k = kKeys[i];
    auto* b = new QPushButton(QString::fromUtf8(k.Caption), this);
    b->setObjectName(QString("Button%1").arg(i + 1));
    b->setGeometry(k.X, k.Y, k.W, k.H);
    b->setFocusPolicy(Qt::NoFocus);
    QFont f = b->font();
    f.setPixelSize(k.FontPx);
    f.setBold(k.Bold);
    b->setFont(f);
    // Capturing the button lets the one shared handler read which caption was pressed.
    connect(b, &QPushButton::clicked, this, [this, b] { Button1Click(b); });
    Buttons[i] = b;
  }
  if (parent) CentreOn(this, parent->window());
}

// A key the engine rejects raises a warning box, but the display is still refreshed afterwards, so
// it always shows the engine's state.
void TRechnerForm::Button1Click(QPushButton* sender) {
  try {
    Calculator.ProcessKey(sender->text().toUtf8().toStdString());
  } catch (const std::exception& e) {
    ToolMessage(this, TToolMessageKind::Warning, windowTitle(), QString::fromUtf8(e.what()));
  }
  edtDisplay->setText(QString::fromUtf8(Calculator.GetDisplay().c_str()));
}

// Linear search that returns the first button whose text matches exactly. A caption in the table
// must match it byte for byte after UTF-8 conversion.
QPushButton* TRechnerForm::Key(const QString& caption) const {
  for (QPushButton* b : Buttons) {
    if (b->text() == caption) return b;
  }
  return nullptr;
}

void TRechnerForm::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  KeepNormalAndCentred(this, event);
}

/*
 * Builds a fixed-size message dialog from TMessageDialogLayout. The message is measured in its
 * bold 12-point font at the kind's wrap width, the layout turns that size into rectangles, and the
 * symbol, message and buttons are placed on them. Each button ends the dialog with its kind's
 * modal result; Escape gives the layout's Escape answer and every reject gives Cancel.
 * SetButtonCaptions can change the captions afterwards and moves the buttons and message to fit.
 */
#include "terminal/gui/GermanMessageDialog.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <algorithm>
#include <climits>

namespace {

QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

QFont DialogFont(int pointSize, bool bold) {
  QFont f("Segoe UI");
  f.setPointSize(pointSize);
  f.setBold(bold);
  return f;
}

}  // namespace

QPixmap DrawDialogSymbol(TMsgDlgType type, int size) {
  const TDialogSymbol s = SymbolFor(type);
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor c(s.Color.R, s.Color.G, s.Color.B);
  p.setPen(c);
  p.setBrush(c);
  // The circle is inset by half a pixel so its antialiased edge is not cut off at the pixmap
  // border.
  p.drawEllipse(QRectF(0.5, 0.5, size - 1.0, size - 1.0));
  if (!s.Letter.empty()) {
    QFont f = DialogFont(1, true);
    // The letter is three fifths of the symbol's size, so 24 pixels for a 40-pixel symbol; this
    // pixel size replaces the point size of 1 given above.
    f.setPixelSize(size * 3 / 5);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter | Qt::TextSingleLine, Q(s.Letter));
  }
  return pm;
}

TGermanMessageDialog::TGermanMessageDialog(const std::string& msg, const std::string& caption, TMsgDlgType type,
                                           const TMsgDlgButtons& buttons, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setWindowTitle(Q(caption));
  setFont(DialogFont(9, false));
  const QFont messageFont = DialogFont(12, true);
  const QString text = Q(msg);
  // The rectangle is made very tall so that only the width wraps the text.
  const QRect measured = QFontMetrics(messageFont).boundingRect(
      QRect(0, 0, MessageWrapWidth(type), INT_MAX / 2), Qt::TextWordWrap, text);
  Layout = LayoutMessageDialog(type, buttons, measured.width(), measured.height());
  setFixedSize(Layout.ClientWidth, Layout.ClientHeight);

  if (Layout.HasSymbol) {
    Symbol = new QLabel(this);
    Symbol->setObjectName("Symbol");
    Symbol->setPixmap(DrawDialogSymbol(type));
    const TRect& r = Layout.Symbol;
    Symbol->setGeometry(r.X, r.Y, r.W, r.H);
  }
  Message = new QLabel(text, this);
  Message->setObjectName("Message");
  // Plain text format, so any markup in a message is shown exactly as written.
  Message->setTextFormat(Qt::PlainText);
  Message->setWordWrap(true);
  Message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Message->setFont(messageFont);
  Message->setGeometry(Layout.Message.X, Layout.Message.Y, Layout.Message.W, Layout.Message.H);

  QFont buttonFont = font();
  buttonFont.setPointSize(10);
  for (size_t i = 0; i < Layout.Buttons.size(); ++i) {
    const TMsgDlgBtn kind = Layout.Buttons[i];
    auto* b = new QPushButton(Q(ButtonCaption(kind)), this);
    b->setFont(buttonFont);
    const TRect& r = Layout.ButtonRects[i];
    b->setGeometry(r.X, r.Y, r.W, r.H);
    const int32_t result = ButtonModalResult(kind);
    // A Help button answers nothing: it must not end the dialog.
    connect(b, &QPushButton::clicked, this, [this, result] {
      if (result != mr::None) done(result);
    });
    Buttons.push_back(b);
  }
  // A negative index means there is no default button; Buttons follows the layout's order, so the
  // same index fits both.
  if (Layout.DefaultButton >= 0) {
    QPushButton* d = Buttons[static_cast<size_t>(Layout.DefaultButton)];
    d->setDefault(true);
    d->setFocus();
  }
}

void TGermanMessageDialog::reject() { done(mr::Cancel); }

void TGermanMessageDialog::SetButtonCaptions(const std::vector<std::string>& captions) {
  constexpr int kGap = 8, kMargin = 20, kPadding = 24;
  std::vector<int> widths;
  int total = 0;
  for (size_t i = 0; i < Buttons.size(); ++i) {
    if (i < captions.size()) Buttons[i]->setText(Q(captions[i]));
    // Each button keeps at least its layout width, or takes its caption's width plus 24 pixels of
    // padding if that is wider. Captions beyond the number of buttons are ignored, and buttons
    // without a new caption keep their old text.
    const int w = std::max(Layout.ButtonRects[i].W,
                           QFontMetrics(Buttons[i]->font()).horizontalAdvance(Buttons[i]->text()) + kPadding);
    widths.push_back(w);
    total += w + (i > 0 ? kGap : 0);
  }
  // The window only ever grows. For example, two 80-pixel buttons need 80 + 8 + 80 + 40 = 208
  // pixels, and the message then widens to keep its 20-pixel right margin.
  const int clientW = std::max(Layout.ClientWidth, total + 2 * kMargin);
  if (clientW != Layout.ClientWidth) {
    Layout.ClientWidth = clientW;
    setFixedSize(Layout.ClientWidth, Layout.ClientHeight);
    Layout.Message.W = clientW - Layout.Message.X - kMargin;
    Message->setGeometry(Layout.Message.X, Layout.Message.Y, Layout.Message.W, Layout.Message.H);
  }
  // The row starts where its last button will end 20 pixels from the right edge.
  int x = clientW - total - kMargin;
  for (size_t i = 0; i < Buttons.size(); ++i) {
    TRect& r = Layout.ButtonRects[i];
    r.X = x;
    r.W = widths[i];
    Buttons[i]->setGeometry(r.X, r.Y, r.W, r.H);
    x += widths[i] + kGap;
  }
}

void TGermanMessageDialog::keyPressEvent(QKeyEvent* event) {
  // Escape is handled before QDialog sees it, because QDialog would reject and so answer Cancel.
  // Escape with a modifier goes on to QDialog as usual.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    done(EscapeResult(Layout));
    return;
  }
  QDialog::keyPressEvent(event);
}

int32_t ShowGermanMessageDialog(const std::string& msg, const std::string& caption, TMsgDlgType type,
                                const TMsgDlgButtons& buttons, QWidget* parent) {
  TGermanMessageDialog dialog(msg, caption, type, buttons, parent);
  return dialog.exec();
}

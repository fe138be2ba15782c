/*
 * Shared builders for the run-time dialogs: labels sized to their text, monospaced edit fields
 * whose colours come from SetColors, an upper-case filter that keeps the caret in place, and
 * palette setters for single widgets and whole forms.
 */
#include "terminal/gui/DialogFields.h"

#include "terminal/gui/TerminalPane.h"

#include <QLabel>
#include <QLineEdit>

QString DialogText(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

QLabel* DialogLabel(QWidget* parent, const QString& text, int x, int y, int pixelSize) {
  auto* l = new QLabel(text, parent);
  // A size of zero or less keeps the font the label inherits.
  if (pixelSize > 0) {
    QFont f = l->font();
    f.setPixelSize(pixelSize);
    l->setFont(f);
  }
  l->move(x, y);
  l->adjustSize();
  return l;
}

QLineEdit* DialogEdit(QWidget* parent, const char* name, int x, int y, int w, int h, int pixelSize, bool bold,
                      int maxLength, const QColor& back) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  e->setGeometry(x, y, w, h);
  QFont f("Consolas");
  f.setStyleHint(QFont::Monospace);
  f.setPixelSize(pixelSize);
  f.setBold(bold);
  e->setFont(f);
  e->setMaxLength(maxLength);
  SetColors(e, back, Qt::black);
  return e;
}

void MakeUpperCase(QLineEdit* e) {
  QObject::connect(e, &QLineEdit::textEdited, e, [e](const QString& text) {
    const QString up = text.toUpper();
    // An unchanged text returns at once, because setText would otherwise put the caret at the end.
    if (up == text) return;
    const int caret = e->cursorPosition();
    e->setText(up);
    e->setCursorPosition(caret);
  });
}

void SetColors(QWidget* w, const QColor& back, const QColor& text) {
  QPalette p = w->palette();
  p.setColor(QPalette::Base, back);
  // The Button role is set as well, for widgets that paint their face with it.
  p.setColor(QPalette::Button, back);
  p.setColor(QPalette::Text, text);
  w->setPalette(p);
}

void SetTextColor(QWidget* w, const QColor& text, bool disabledToo) {
  QPalette p = w->palette();
  for (const auto group : {QPalette::Active, QPalette::Inactive}) {
    p.setColor(group, QPalette::WindowText, text);
    p.setColor(group, QPalette::ButtonText, text);
  }
  if (disabledToo) {
    p.setColor(QPalette::Disabled, QPalette::WindowText, text);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, text);
  }
  w->setPalette(p);
}

void SetFormColors(QWidget* form, TColor back, TColor text) {
  // Without auto fill, the Window colour would not be painted behind the form.
  form->setAutoFillBackground(true);
  QPalette p = form->palette();
  p.setColor(QPalette::Window, ToQColor(back));
  p.setColor(QPalette::WindowText, ToQColor(text));
  form->setPalette(p);
}

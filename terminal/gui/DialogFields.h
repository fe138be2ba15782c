#pragma once
// Small pieces the run-time dialogs share: labels and edit fields with
// the fonts and colours they name.
#include "terminal/core/window/ThemeColors.h"

#include <QColor>
#include <QString>
#include <string>

class QLabel;
class QLineEdit;
class QWidget;

inline const QColor kYellow(255, 255, 0);
inline const QColor kCream(255, 251, 240);
inline const QColor kSkyBlue(166, 202, 240);

QString DialogText(const std::string& utf8);
QLabel* DialogLabel(QWidget* parent, const QString& text, int x, int y, int pixelSize = 0);
// A "Consolas" field of the given pixel height, background and length.
QLineEdit* DialogEdit(QWidget* parent, const char* name, int x, int y, int w, int h, int pixelSize, bool bold,
                      int maxLength, const QColor& back);
// Whatever is typed or pasted appears in upper case.
void MakeUpperCase(QLineEdit* edit);
void SetColors(QWidget* w, const QColor& back, const QColor& text);
// The background of a dialog form and the colour of its labels' text.
void SetFormColors(QWidget* form, TColor back, TColor text);
// The text colour of an enabled widget; a disabled one keeps the style's
// greyed text so it looks disabled, unless disabledToo.
void SetTextColor(QWidget* w, const QColor& text, bool disabledToo = false);

#include "terminal/gui/PaneFont.h"

#include <QFontDatabase>

namespace {
const QString kPaneFamily = QStringLiteral("Consolas");
const QString kNarrowFamily = QStringLiteral("Inconsolata");
}  // namespace

void SubstitutePaneFont() {
  static const bool done = [] {
    if (QFontDatabase::hasFamily(kPaneFamily)) return true;
    const QString family = QFontDatabase::hasFamily(kNarrowFamily)
                               ? kNarrowFamily
                               : QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    QFont::insertSubstitution(kPaneFamily, family);
    return true;
  }();
  (void)done;
}

QFont PaneFont(int pixelHeight) {
  QFont f(kPaneFamily);
  f.setStyleHint(QFont::Monospace);
  f.setFixedPitch(true);
  f.setPixelSize(pixelHeight);
  f.setBold(true);
  // A terminal's Latin text wants no ligatures or kerning; unshaped, a
  // monitor line lays out in a third of the time. Scripts that need shaping
  // still get it.
  f.setStyleStrategy(QFont::PreferNoShaping);
  return f;
}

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
  // A terminal's text wants no kerning. Shaping stays on: Arabic letters
  // join only when shaped. The panes lay out the lines that need none
  // without it (NoShapingNeeded), a third of the time for a monitor line.
  f.setKerning(false);
  return f;
}

bool NoShapingNeeded(const QString& text) {
  for (const QChar c : text) {
    if (c.unicode() < 0x80) continue;
    if (c.isSurrogate() || c.isMark()) return false;
    switch (c.script()) {
      case QChar::Script_Common:
      case QChar::Script_Latin:
      case QChar::Script_Greek:
      case QChar::Script_Cyrillic: break;
      default: return false;
    }
  }
  return true;
}

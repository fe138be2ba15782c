#include "terminal/gui/GuardedTextEdit.h"

#include <QMimeData>

bool TGuardedTextEdit::canInsertFromMimeData(const QMimeData* source) const {
  return source && (textInteractionFlags() & Qt::TextEditable) && source->hasText();
}

void TGuardedTextEdit::insertFromMimeData(const QMimeData* source) {
  // Never hand the data on to Qt's own insertion: that is where it crashes.
  if (!canInsertFromMimeData(source)) return;
  const QString text = source->text();
  if (!text.isEmpty()) insertPlainText(text);
}

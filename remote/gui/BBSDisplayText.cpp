/*
 * Turns mailbox bytes into display text and back, and keeps a message's original bytes when an
 * edit leaves the displayed text as it was.
 */
#include "remote/gui/BBSDisplayText.h"

#include <QStringDecoder>

QString BBSDisplay(std::string_view bytes) {
  const QByteArray raw(bytes.data(), static_cast<qsizetype>(bytes.size()));
  // This is one stateless decode of the whole text, so a single invalid sequence anywhere makes
  // the entire text fall back to Latin-1, one character per byte.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(raw);
  if (!utf8.hasError()) return text;
  return QString::fromLatin1(raw);
}

std::string BBSBytes(const QString& text) { return text.toUtf8().toStdString(); }

std::string BBSBytesKeeping(const QString& edited, const std::string& original) {
  // The comparison uses the same decoding that filled the editor, so an unchanged Latin-1 original
  // keeps its bytes instead of being rewritten as UTF-8.
  return edited == BBSDisplay(original) ? original : BBSBytes(edited);
}

#include "terminal/gui/TerminalPane.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

QColor ToQColor(TColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

TColor FromQColor(const QColor& c) {
  return static_cast<TColor>(c.red()) | (static_cast<TColor>(c.green()) << 8) |
         (static_cast<TColor>(c.blue()) << 16);
}

TTerminalPane::TTerminalPane(QWidget* parent) : TGuardedTextEdit(parent) {
  setReadOnly(true);
  setUndoRedoEnabled(false);
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

void TTerminalPane::SetBackground(TColor color) {
  QPalette p = palette();
  p.setColor(QPalette::Base, ToQColor(color));
  setPalette(p);
}

QString TTerminalPane::LineText(int i) const { return document()->findBlockByNumber(i).text(); }

void TTerminalPane::RemoveFirst(int count) {
  if (count <= 0) return;
  if (count >= Shown) {
    RemoveFrom(0);
    return;
  }
  QTextCursor cur(document());
  cur.setPosition(0);
  cur.setPosition(document()->findBlockByNumber(count).position(), QTextCursor::KeepAnchor);
  cur.removeSelectedText();
  Shown -= count;
}

void TTerminalPane::RemoveFrom(int index) {
  if (index >= Shown) return;
  QTextCursor cur(document());
  if (index <= 0) {
    cur.select(QTextCursor::Document);
    cur.removeSelectedText();
    Shown = 0;
    return;
  }
  const QTextBlock last = document()->findBlockByNumber(index - 1);
  cur.setPosition(last.position() + last.length() - 1);
  cur.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
  cur.removeSelectedText();
  Shown = index;
}

void TTerminalPane::AppendFrom(const TTextLines& lines, const TTerminalHighlighter& colors, int from) {
  QTextCursor cur(document());
  cur.movePosition(QTextCursor::End);
  for (int i = from; i < static_cast<int>(lines.size()); ++i) {
    const auto lc = colors.LineColors(i);
    QTextCharFormat fmt;
    fmt.setBackground(ToQColor(lc.Back));
    fmt.setForeground(ToQColor(lc.Fore));
    if (Shown > 0) cur.insertBlock(QTextBlockFormat(), fmt);
    else cur.setCharFormat(fmt);
    const std::string& s = lines[static_cast<size_t>(i)];
    cur.insertText(QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())), fmt);
    ++Shown;
  }
}

void TTerminalPane::ShowAll(const TTextLines& lines, const TTerminalHighlighter& colors) {
  QTextCursor edit(document());
  edit.beginEditBlock();
  RemoveFrom(0);
  AppendFrom(lines, colors, 0);
  edit.endEditBlock();
  ScrollToEnd();
}

void TTerminalPane::Apply(const TTextLines& lines, const TTerminalHighlighter& colors, TPaneSync& sync) {
  if (!sync.Changed()) return;
  ++RefreshCount;
  QTextCursor edit(document());
  edit.beginEditBlock();  // one layout pass for the whole change
  RemoveFirst(sync.Dropped);
  if (sync.Dirty != INT32_MAX) {
    RemoveFrom(sync.Dirty);
    AppendFrom(lines, colors, Shown);
  }
  edit.endEditBlock();
  sync.Clear();
  ScrollToEnd();
}

void TTerminalPane::ScrollToEnd() {
  QTextCursor cur(document()->lastBlock());
  cur.movePosition(QTextCursor::StartOfBlock);
  setTextCursor(cur);
  verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

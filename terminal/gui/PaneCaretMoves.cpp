/*
 * Turns navigation key events into caret moves and works out where each move lands in a pane's
 * lines. CaretKeyOf matches an event against Qt's standard key sequences for the platform.
 * CaretTarget then steps by grapheme boundary, by word, by line or page, or to an end. Moves by
 * line and by page go through ClampedTo, so a column that is too far right, or inside a character,
 * is pulled back to a cursor stop. Word moves skip the characters IsWordChar rejects.
 */
#include "terminal/gui/PaneCaretMoves.h"

#include <QTextBoundaryFinder>
#include <algorithm>

namespace {

// Marks count as word characters, so a letter with a combining accent does not split the word.
bool IsWordChar(QChar c) { return c.isLetterOrNumber() || c.isMark() || c == u'_' || c == u'-'; }

// The line index must be valid; it is not checked.
int Length(const TPaneLines& lines, int line) { return static_cast<int>(lines[line].Text.size()); }

// The caret stops only where the layout puts a cursor: between whole
// characters as the reader sees them (grapheme clusters), never inside a
// pair of UTF-16 halves, a letter with its accents or a flag. A selection
// ending inside one would copy, or delete, half a character.
bool IsCursorStop(const QString& text, int column) {
  // The text's two ends are always stops, and the boundary finder is only built for columns inside
  // the text.
  if (column <= 0 || column >= text.size()) return true;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  finder.setPosition(column);
  return finder.isAtBoundary();
}

int PreviousStop(const QString& text, int column) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  finder.setPosition(column);
  // The finder returns -1 when there is no earlier boundary, which puts the caret at column 0.
  const qsizetype to = finder.toPreviousBoundary();
  return to < 0 ? 0 : static_cast<int>(to);
}

int NextStop(const QString& text, int column) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  finder.setPosition(column);
  // With no later boundary, the caret goes to the end of the text.
  const qsizetype to = finder.toNextBoundary();
  return to < 0 ? static_cast<int>(text.size()) : static_cast<int>(to);
}

}  // namespace

std::optional<TCaretKey> CaretKeyOf(const QKeyEvent& event) {
  struct TBinding {
    TCaretMove Move;
    QKeySequence::StandardKey Plain, Extending;
  };
  // Each move is tried plain first, then with its extending key; the first match in table order
  // decides.
  static const TBinding kBindings[] = {
      {TCaretMove::PrevChar, QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar},
      {TCaretMove::NextChar, QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar},
      {TCaretMove::PrevWord, QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord},
      {TCaretMove::NextWord, QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord},
      {TCaretMove::PrevLine, QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine},
      {TCaretMove::NextLine, QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine},
      {TCaretMove::LineStart, QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine},
      {TCaretMove::LineEnd, QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine},
      {TCaretMove::PrevPage, QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage},
      {TCaretMove::NextPage, QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage},
      {TCaretMove::TextStart, QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument},
      {TCaretMove::TextEnd, QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument},
  };
  for (const TBinding& b : kBindings) {
    if (event.matches(b.Plain)) return TCaretKey{b.Move, false};
    if (event.matches(b.Extending)) return TCaretKey{b.Move, true};
  }
  return std::nullopt;
}

TPanePos ClampedTo(const TPaneLines& lines, TPanePos at) {
  // No lines give {0, 0}.
  if (lines.Count() == 0) return {};
  // Line and column are clamped first: on lines of lengths 5 and 3, {4, 9} becomes {1, 3}.
  at.Line = std::clamp(at.Line, 0, lines.Count() - 1);
  at.Column = std::clamp(at.Column, 0, Length(lines, at.Line));
  const QString& text = lines[at.Line].Text;
  // Example: "é" written as 'e' plus a combining acute is two units long, so column 1 is not a
  // stop and goes back to 0.
  if (!IsCursorStop(text, at.Column)) at.Column = PreviousStop(text, at.Column);
  return at;
}

TPanePos WordStart(const TPaneLines& lines, TPanePos at) {
  const QString& text = lines[at.Line].Text;
  while (at.Column > 0 && IsWordChar(text[at.Column - 1])) --at.Column;
  return at;
}

TPanePos WordEnd(const TPaneLines& lines, TPanePos at) {
  const QString& text = lines[at.Line].Text;
  while (at.Column < text.size() && IsWordChar(text[at.Column])) ++at.Column;
  return at;
}

TPanePos CaretTarget(const TPaneLines& lines, TPanePos at, TCaretMove move, int pageRows) {
  // The lines must not be empty: otherwise last is -1 and the line lookup below is out of range.
  const int last = lines.Count() - 1;
  const int length = Length(lines, at.Line);
  switch (move) {
    case TCaretMove::PrevChar:
      if (at.Column > 0) return {at.Line, PreviousStop(lines[at.Line].Text, at.Column)};
      // At column 0 the caret goes to the end of the previous line; on the first line it stays
      // put.
      return at.Line > 0 ? TPanePos{at.Line - 1, Length(lines, at.Line - 1)} : at;
    case TCaretMove::NextChar:
      if (at.Column < length) return {at.Line, NextStop(lines[at.Line].Text, at.Column)};
      return at.Line < last ? TPanePos{at.Line + 1, 0} : at;
    case TCaretMove::PrevWord:
      // From a line start the move first goes to the end of the previous line, then skips non-word
      // characters backwards, then goes to the start of that word.
      if (at.Column == 0 && at.Line > 0) at = {at.Line - 1, Length(lines, at.Line - 1)};
      while (at.Column > 0 && !IsWordChar(lines[at.Line].Text[at.Column - 1])) --at.Column;
      return WordStart(lines, at);
    case TCaretMove::NextWord:
      // From "de DK2XY" at column 0, WordEnd reaches 2 and the loop below skips the blank to 3,
      // the start of the next word.
      if (at.Column == length && at.Line < last) at = {at.Line + 1, 0};
      at = WordEnd(lines, at);
      while (at.Column < Length(lines, at.Line) && !IsWordChar(lines[at.Line].Text[at.Column])) ++at.Column;
      return at;
    // On the first line, line -1 is clamped back to 0, so the caret stays on that line.
    case TCaretMove::PrevLine: return ClampedTo(lines, {at.Line - 1, at.Column});
    case TCaretMove::NextLine: return ClampedTo(lines, {at.Line + 1, at.Column});
    // Column 0 is always a stop, so this needs no clamping.
    case TCaretMove::LineStart: return {at.Line, 0};
    case TCaretMove::LineEnd: return {at.Line, length};
    // Pages that go past either end land on the first or last line.
    case TCaretMove::PrevPage: return ClampedTo(lines, {at.Line - pageRows, at.Column});
    case TCaretMove::NextPage: return ClampedTo(lines, {at.Line + pageRows, at.Column});
    case TCaretMove::TextStart: return {0, 0};
    case TCaretMove::TextEnd: return {last, Length(lines, last)};
  }
  // Reached only with a value outside the enum.
  return at;
}

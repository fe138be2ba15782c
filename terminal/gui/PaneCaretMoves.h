#pragma once
// Where the navigation keys of a read-only pane take its caret: by
// character (as the layout places its cursor), word, line, page, or to the line's or the text's ends, as a
// text view's keys do. Shift with the same key extends the selection.
#include "terminal/gui/PaneLines.h"

#include <QKeyEvent>
#include <compare>
#include <optional>

// A place between characters: a shown line and a column in its text
// (UTF-16 units, as the text is shown).
struct TPanePos {
  int Line = 0;
  int Column = 0;
  auto operator<=>(const TPanePos&) const = default;
};

enum class TCaretMove {
  PrevChar, NextChar, PrevWord, NextWord, PrevLine, NextLine, LineStart, LineEnd, PrevPage, NextPage, TextStart,
  TextEnd
};

struct TCaretKey {
  TCaretMove Move;
  bool Extend;  // the selection grows to the new place
};

// The move a key asks for; none for keys that do not move the caret.
std::optional<TCaretKey> CaretKeyOf(const QKeyEvent& event);
// Where move takes the caret from at, among lines (not empty); a page is
// pageRows lines.
TPanePos CaretTarget(const TPaneLines& lines, TPanePos at, TCaretMove move, int pageRows);
// at kept within the lines' text, never inside a character as the layout
// shows it (a pair of UTF-16 halves, a letter with its combining marks, a
// flag): there it goes to the character's start. The start when there are
// no lines.
TPanePos ClampedTo(const TPaneLines& lines, TPanePos at);
// The ends of the word around at (letters, digits, '_' and '-', so that
// a callsign with its SSID is one word).
TPanePos WordStart(const TPaneLines& lines, TPanePos at);
TPanePos WordEnd(const TPaneLines& lines, TPanePos at);

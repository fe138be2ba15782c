#pragma once
// The lines a pane shows, as it draws them: each line's text, its colours
// and, once it is needed, its layout in the pane's font. A shown line never
// changes; a buffer line that changed replaces it with a new one (a new
// id), so whatever is drawn from a line stays right while its id lives.
#include "terminal/core/window/TerminalHighlighter.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QTextLayout>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

QColor ToQColor(TColor color);
TColor FromQColor(const QColor& color);

struct TPaneLine {
  QString Text;
  QColor Fore, Back;
  uint64_t Id = 0;
  std::unique_ptr<QTextLayout> Layout;  // made by TPaneLines::LaidOut
  qreal Width = 0;                      // of its text, once laid out
};

class TPaneLines {
public:
  int Count() const { return static_cast<int>(Lines.size()); }
  const TPaneLine& operator[](int i) const { return Lines[static_cast<size_t>(i)]; }

  // Adds a line after the last, its control characters made visible
  // (ShownLine); bytes that are not UTF-8, and line or paragraph
  // separators, show as U+FFFD.
  void Append(const std::string& text, TTerminalHighlighter::TLineColors colors);
  // Drops line index and every line after it.
  void RemoveFrom(int index);
  // Drops the first count lines.
  void RemoveFirst(int count);

  // The layout of line i in font: one line, left to right from x 0, its
  // baseline at the font's ascent whatever fonts its characters come from,
  // made at the first call (shaping the text is the dear part of a line). It
  // carries no colours: it draws in the painter's pen.
  const QTextLayout& LaidOut(int i, const QFont& font);
  // The widest of the lines laid out so far: it grows as lines come into
  // view and shrinks when the widest goes.
  qreal Widest() const { return WidestWidth; }
  // A new font: every layout is made again when next asked for.
  void SetFont(const QFont& font);

private:
  // After lines went: the widest is found again if it was among them.
  void Removed(qreal widestGone);

  std::deque<TPaneLine> Lines;
  QFont LayoutFont;
  bool HasFont = false;
  QFont UnshapedFont;  // the font for lines that need no shaping
  qreal Baseline = 0;  // of every row, from its top
  qreal WidestWidth = 0;
  uint64_t NextId = 1;
};

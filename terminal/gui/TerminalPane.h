#pragma once
// The Qt stand-in for a terminal view: a read-only text view that shows a
// buffer of lines, each line drawn in the colours its colour store holds.
// It never owns text: the buffer is the truth, the pane applies the changes
// recorded in a TPaneSync so that adding a line costs one line of work.
#include "terminal/core/window/TerminalHighlighter.h"
#include "terminal/core/window/VantrelleState.h"
#include "terminal/gui/GuardedTextEdit.h"

#include <QColor>

QColor ToQColor(TColor color);
TColor FromQColor(const QColor& color);

class TTerminalPane : public TGuardedTextEdit {
public:
  explicit TTerminalPane(QWidget* parent = nullptr);

  // Shows every line anew.
  void ShowAll(const TTextLines& lines, const TTerminalHighlighter& colors);
  // Applies sync (then clears it) and scrolls to the end.
  void Apply(const TTextLines& lines, const TTerminalHighlighter& colors, TPaneSync& sync);

  // The caret to column 1 of the last line, the last lines in view.
  void ScrollToEnd();

  void SetBackground(TColor color);
  int ShownLines() const { return Shown; }
  // Text of shown line i (tests).
  QString LineText(int i) const;
  // How often Apply changed what the pane shows (tests, benchmarks).
  int Refreshes() const { return RefreshCount; }

private:
  void RemoveFirst(int count);
  void RemoveFrom(int index);
  void AppendFrom(const TTextLines& lines, const TTerminalHighlighter& colors, int from);

  int Shown = 0;
  int RefreshCount = 0;
};

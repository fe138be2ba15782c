#pragma once
// The Qt stand-in for a terminal view: a read-only view of a buffer of
// lines, each line drawn in the colours its colour store holds. It never
// owns text: the buffer is the truth, the pane applies the changes recorded
// in a TPaneSync, so adding a line costs one line of work. The operator can
// select with the mouse or the keyboard and copy; there is nothing to edit.
//
// Lines are rows of one height, as in a terminal: the view shows rows from
// the scroll bar's value on, and only the rows in view are laid out and
// drawn, each from the picture made when it first came into view.
#include "terminal/core/window/TerminalHighlighter.h"
#include "terminal/core/window/VantrelleState.h"
#include "terminal/gui/PaneCaretMoves.h"
#include "terminal/gui/PaneLinePictures.h"
#include "terminal/gui/PaneLines.h"
#include "terminal/gui/PaneScrollBar.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QPointer>
#include <functional>

class QAccessibleEvent;
class QTimer;

class TTerminalPane : public QAbstractScrollArea {
public:
  using TPanePos = ::TPanePos;
  // Room between the view's edge and the text, left and top.
  static constexpr int kTextMargin = 4;
  // A drag held past the top or bottom edge scrolls a row this often:
  // 20 rows a second, a 150-line monitor in under 8 s.
  static constexpr int kAutoScrollMs = 50;

  explicit TTerminalPane(QWidget* parent = nullptr);

  // Shows every line anew.
  void ShowAll(const TTextLines& lines, const TTerminalHighlighter& colors);
  // Applies sync (then clears it) and scrolls to the end. A selection
  // stays on its text (it shrinks or goes only as its lines are dropped),
  // and while the mouse drags one the view stays on its text too.
  void Apply(const TTextLines& lines, const TTerminalHighlighter& colors, TPaneSync& sync);

  // The caret to column 1 of the last line, the last lines in view; the
  // selection goes.
  void ScrollToEnd();

  void SetBackground(TColor color);
  // Where typing goes: a key the pane has no use for is passed to target,
  // which takes the focus (the window's input line).
  void SetTypingTarget(QWidget* target) { TypingTarget = target; }
  int ShownLines() const { return Lines.Count(); }
  // Text and colours of shown line i.
  QString LineText(int i) const { return Lines[i].Text; }
  TTerminalHighlighter::TLineColors ShownColors(int i) const;

  TPanePos Caret() const { return CaretAt; }
  bool HasSelection() const { return AnchorAt != CaretAt; }
  TPanePos SelectionStart() const { return std::min(AnchorAt, CaretAt); }
  TPanePos SelectionEnd() const { return std::max(AnchorAt, CaretAt); }
  // The selected text, lines joined by "\n".
  QString SelectedText() const;
  // Selects from anchor to caret (each kept within the shown text).
  void Select(TPanePos anchor, TPanePos caret);
  void SelectAll();
  // The selection to the clipboard; nothing when nothing is selected.
  void CopySelection() const;

  // The shown text as one text, lines joined by "\n", and places in it:
  // what a screen reader reads.
  QString WholeText() const;
  int TextLength() const;
  int OffsetOf(TPanePos at) const;
  TPanePos PosOf(int offset) const;
  // Where the character at at is drawn in the view.
  QRect CharacterRect(TPanePos at);

  // Text inserted or removed, caret and selection moved go to the screen
  // reader; tests take them here instead (no platform reader offscreen).
  using TAccessibleNotice = std::function<void(QAccessibleEvent&)>;
  void SetAccessibleNotice(TAccessibleNotice notice) { Notice = std::move(notice); }

  // Where a click at point of the view puts the caret.
  TPanePos PositionAt(QPoint viewPoint);
  // The row line takes in the view (it may lie outside the view).
  QRect LineRect(int line) const;
  int RowHeight() const { return Row; }
  // The first line in view.
  int TopLine() const;

  // How often Apply changed what the pane shows (tests, benchmarks).
  int Refreshes() const { return RefreshCount; }
  TPaneScrollBar* Scroller() const { return Bar; }
  // Lines drawn into pictures so far (tests, benchmarks).
  int64_t LinesDrawn() const { return Pictures.Drawn(); }
  // Pictures drawn into the image of a line gone (tests).
  int64_t PicturesReused() const { return Pictures.Reused(); }
  // Off: every row is drawn by its layout at every paint (tests compare
  // the two).
  void SetLinePictures(bool on);
  // The timer that scrolls while a drag is held past an edge, and one of
  // its steps (tests drive it).
  QTimer* AutoScroller() const { return AutoScroll; }
  void AutoScrollStep();

protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  void AppendFrom(const TTextLines& lines, const TTerminalHighlighter& colors, int from);
  // The line changes, each told to the screen reader.
  void RemoveLinesFrom(int index);
  void RemoveFirstLines(int count);
  // Lines [from, to) joined by "\n".
  QString Joined(int from, int to) const;
  bool Listening() const;
  void Tell(QAccessibleEvent& event) const;
  // Rows that fit the view whole (at least one).
  int VisibleRows() const;
  // Lays out the rows from first that fit the view, so that the side
  // scroll bar knows their width before they are drawn.
  void LayOutRows(int first);
  void UpdateBars();
  // The last lines in view, column 1 too; caret and selection stay.
  void ShowEnd();
  // Where at is after dropped lines went from the front.
  TPanePos Moved(TPanePos at, int dropped) const;
  // Moves the caret as a navigation key asks; false for other keys.
  bool MoveCaret(const QKeyEvent* event);
  // A key the pane has no use for, to the typing target.
  void PassOn(QKeyEvent* event);
  void ShowCaret();
  void ShowCaretSideways();
  // The selection to X's primary selection, for a middle click elsewhere.
  void OfferSelection() const;
  void DrawRow(QPainter& painter, int line, QPointF at, const QRect& clip);
  int TextLeft() const;

  TPaneLines Lines;
  TPaneLinePictures Pictures;
  TPanePos AnchorAt, CaretAt;
  int Row = 1;
  int RefreshCount = 0;
  bool UsePictures = true;
  bool Dragging = false;
  QPoint DragPoint;  // where the drag's pointer is, in the view
  QTimer* AutoScroll = nullptr;  // owned by the pane
  // The last double click, for a third click that takes the line.
  bool DoubleClicked = false;
  quint64 DoubleClickTime = 0;
  QPoint DoubleClickAt;
  TPaneScrollBar* Bar = nullptr;  // owned by the scroll area
  QPointer<QWidget> TypingTarget;
  TAccessibleNotice Notice;
};

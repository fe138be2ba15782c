#include "terminal/gui/TerminalPane.h"

#include "terminal/gui/PaneAccessible.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QScrollBar>
#include <QTextLine>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// One row height for every line: what a laid-out line of the font is high,
// its leading included.
int RowHeightOf(const QFont& font) {
  const QFontMetricsF m(font);
  return std::max(1, static_cast<int>(std::ceil(std::max(m.height(), m.lineSpacing()))));
}

// The scroll bar repaints once, after the whole change, if it moved.
class TBarHeld {
public:
  explicit TBarHeld(TPaneScrollBar& bar) : Bar(bar) { Bar.Hold(); }
  ~TBarHeld() { Bar.Release(); }
  TBarHeld(const TBarHeld&) = delete;
  TBarHeld& operator=(const TBarHeld&) = delete;

private:
  TPaneScrollBar& Bar;
};

}  // namespace

TTerminalPane::TTerminalPane(QWidget* parent) : QAbstractScrollArea(parent) {
  TPaneAccessible::Install();
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Bar = new TPaneScrollBar;
  // Its style draws it transparent: every move of a bar that fills nothing
  // repainted the window, splitter and frame under it too.
  Bar->setAutoFillBackground(true);
  setVerticalScrollBar(Bar);
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setBackgroundRole(QPalette::Base);
  // The paint fills what no line picture covers.
  viewport()->setAutoFillBackground(false);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent, true);
  Row = RowHeightOf(font());
  horizontalScrollBar()->setSingleStep(20);
  AutoScroll = new QTimer(this);
  AutoScroll->setInterval(kAutoScrollMs);
  connect(AutoScroll, &QTimer::timeout, this, [this] { AutoScrollStep(); });
  UpdateBars();
}

void TTerminalPane::SetBackground(TColor color) {
  QPalette p = palette();
  p.setColor(QPalette::Base, ToQColor(color));
  setPalette(p);
}

TTerminalHighlighter::TLineColors TTerminalPane::ShownColors(int i) const {
  return {FromQColor(Lines[i].Back), FromQColor(Lines[i].Fore)};
}

bool TTerminalPane::Listening() const { return Notice || QAccessible::isActive(); }

void TTerminalPane::Tell(QAccessibleEvent& event) const {
  if (Notice) Notice(event);
  else QAccessible::updateAccessibility(&event);
}

QString TTerminalPane::Joined(int from, int to) const {
  QString text;
  for (int i = from; i < to; ++i) {
    if (i > from) text += u'\n';
    text += Lines[i].Text;
  }
  return text;
}

void TTerminalPane::AppendFrom(const TTextLines& lines, const TTerminalHighlighter& colors, int from) {
  const int had = ShownLines();
  for (int i = std::max(from, 0); i < static_cast<int>(lines.size()); ++i)
    Lines.Append(lines[static_cast<size_t>(i)], colors.LineColors(i));
  if (ShownLines() == had || !Listening()) return;
  // After the line before them, a line break and the new lines.
  const QString added = (had > 0 ? QStringLiteral("\n") : QString()) + Joined(had, ShownLines());
  QAccessibleTextInsertEvent inserted(this, had > 0 ? OffsetOf({had - 1, static_cast<int>(Lines[had - 1].Text.size())}) : 0,
                                      added);
  Tell(inserted);
}

void TTerminalPane::RemoveLinesFrom(int index) {
  index = std::max(index, 0);
  if (index >= ShownLines()) return;
  if (Listening()) {
    const QString gone = (index > 0 ? QStringLiteral("\n") : QString()) + Joined(index, ShownLines());
    QAccessibleTextRemoveEvent removed(
        this, index > 0 ? OffsetOf({index - 1, static_cast<int>(Lines[index - 1].Text.size())}) : 0, gone);
    Tell(removed);
  }
  Lines.RemoveFrom(index);
}

void TTerminalPane::RemoveFirstLines(int count) {
  count = std::clamp(count, 0, ShownLines());
  if (count == 0) return;
  if (count == ShownLines()) {
    RemoveLinesFrom(0);
    return;
  }
  if (Listening()) {
    QAccessibleTextRemoveEvent removed(this, 0, Joined(0, count) + u'\n');
    Tell(removed);
  }
  Lines.RemoveFirst(count);
}

QString TTerminalPane::WholeText() const { return Joined(0, ShownLines()); }

int TTerminalPane::TextLength() const {
  int length = std::max(0, ShownLines() - 1);
  for (int i = 0; i < ShownLines(); ++i) length += static_cast<int>(Lines[i].Text.size());
  return length;
}

int TTerminalPane::OffsetOf(TPanePos at) const {
  at = ClampedTo(Lines, at);
  int offset = at.Column;
  for (int i = 0; i < at.Line; ++i) offset += static_cast<int>(Lines[i].Text.size()) + 1;
  return offset;
}

TTerminalPane::TPanePos TTerminalPane::PosOf(int offset) const {
  offset = std::max(offset, 0);
  for (int i = 0; i < ShownLines(); ++i) {
    const int length = static_cast<int>(Lines[i].Text.size());
    if (offset <= length || i == ShownLines() - 1) return ClampedTo(Lines, {i, offset});
    offset -= length + 1;
  }
  return {};
}

QRect TTerminalPane::CharacterRect(TPanePos at) {
  if (ShownLines() == 0) return {};
  at = ClampedTo(Lines, at);
  const QTextLayout& layout = Lines.LaidOut(at.Line, font());
  if (layout.lineCount() == 0) return {};
  const QTextLine row = layout.lineAt(0);
  const qreal x = row.cursorToX(at.Column);
  const int next = layout.nextCursorPosition(at.Column);
  const qreal to = next > at.Column ? row.cursorToX(next) : x;
  const QRect line = LineRect(at.Line);
  return QRect(TextLeft() + static_cast<int>(x), line.top(), std::max(1, static_cast<int>(std::ceil(to - x))), Row);
}

void TTerminalPane::ShowAll(const TTextLines& lines, const TTerminalHighlighter& colors) {
  TBarHeld held(*Bar);
  RemoveLinesFrom(0);
  AppendFrom(lines, colors, 0);
  ScrollToEnd();
}

void TTerminalPane::Apply(const TTextLines& lines, const TTerminalHighlighter& colors, TPaneSync& sync) {
  if (!sync.Changed()) return;
  ++RefreshCount;
  TBarHeld held(*Bar);
  // Until the front is dropped, buffer line i is the pane's line i + dropped.
  const int dropped = std::min(sync.Dropped, ShownLines());
  if (sync.Dirty != INT32_MAX) {
    RemoveLinesFrom(sync.Dirty + dropped);
    AppendFrom(lines, colors, ShownLines() - dropped);
  }
  RemoveFirstLines(dropped);
  sync.Clear();
  // A selection the operator made, or is making, stays with its text: its
  // ends move up with their lines and go only with their own lines.
  const bool keep = HasSelection() || Dragging;
  if (keep) {
    AnchorAt = Moved(AnchorAt, dropped);
    CaretAt = Moved(CaretAt, dropped);
  }
  if (Dragging) {
    // The text under the pointer stays where it is until the button is up.
    const int top = std::max(0, TopLine() - dropped);
    LayOutRows(top);
    UpdateBars();
    Bar->setValue(top);
    viewport()->update();
  } else if (HasSelection()) {
    ShowEnd();
  } else {
    ScrollToEnd();
  }
}

TTerminalPane::TPanePos TTerminalPane::Moved(TPanePos at, int dropped) const {
  // A place in a line gone is the start of the first line left.
  if (at.Line < dropped) return {};
  return ClampedTo(Lines, {at.Line - dropped, at.Column});
}

int TTerminalPane::VisibleRows() const {
  return std::max(1, (viewport()->height() - kTextMargin) / Row);
}

int TTerminalPane::TopLine() const { return verticalScrollBar()->value(); }

int TTerminalPane::TextLeft() const { return kTextMargin - horizontalScrollBar()->value(); }

void TTerminalPane::LayOutRows(int first) {
  const int last = std::min(ShownLines() - 1, first + VisibleRows());
  for (int i = std::max(first, 0); i <= last; ++i) Lines.LaidOut(i, font());
}

void TTerminalPane::UpdateBars() {
  const int rows = VisibleRows();
  Bar->setRange(0, std::max(0, ShownLines() - rows));
  Bar->setPageStep(rows);
  Bar->setSingleStep(1);
  QScrollBar* side = horizontalScrollBar();
  const int content = static_cast<int>(std::ceil(Lines.Widest())) + 2 * kTextMargin;
  side->setRange(0, std::max(0, content - viewport()->width()));
  side->setPageStep(std::max(1, viewport()->width()));
}

void TTerminalPane::ScrollToEnd() {
  AnchorAt = CaretAt = {std::max(0, ShownLines() - 1), 0};
  ShowEnd();
}

void TTerminalPane::ShowEnd() {
  LayOutRows(ShownLines() - VisibleRows());
  UpdateBars();
  Bar->setValue(Bar->maximum());
  horizontalScrollBar()->setValue(0);  // column 1 in view
  viewport()->update();
}

void TTerminalPane::Select(TPanePos anchor, TPanePos caret) {
  const TPanePos wasAnchor = AnchorAt, wasCaret = CaretAt;
  AnchorAt = ClampedTo(Lines, anchor);
  CaretAt = ClampedTo(Lines, caret);
  viewport()->update();
  if (!Listening()) return;
  if (AnchorAt != wasAnchor || (HasSelection() && CaretAt != wasCaret)) {
    QAccessibleTextSelectionEvent selected(this, OffsetOf(SelectionStart()), OffsetOf(SelectionEnd()));
    selected.setCursorPosition(OffsetOf(CaretAt));
    Tell(selected);
  } else if (CaretAt != wasCaret) {
    QAccessibleTextCursorEvent moved(this, OffsetOf(CaretAt));
    Tell(moved);
  }
}

void TTerminalPane::SelectAll() {
  if (ShownLines() == 0) return;
  const int last = ShownLines() - 1;
  Select({0, 0}, {last, static_cast<int>(Lines[last].Text.size())});
}

QString TTerminalPane::SelectedText() const {
  if (!HasSelection()) return {};
  const TPanePos from = SelectionStart(), to = SelectionEnd();
  if (from.Line == to.Line) return Lines[from.Line].Text.mid(from.Column, to.Column - from.Column);
  QString text = Lines[from.Line].Text.mid(from.Column);
  for (int i = from.Line + 1; i < to.Line; ++i) text += u'\n' + Lines[i].Text;
  text += u'\n' + Lines[to.Line].Text.left(to.Column);
  return text;
}

void TTerminalPane::CopySelection() const {
  if (HasSelection()) QGuiApplication::clipboard()->setText(SelectedText());
}

QRect TTerminalPane::LineRect(int line) const {
  return QRect(0, kTextMargin + (line - TopLine()) * Row, viewport()->width(), Row);
}

TTerminalPane::TPanePos TTerminalPane::PositionAt(QPoint viewPoint) {
  if (ShownLines() == 0) return {};
  const int row = static_cast<int>(std::floor(static_cast<double>(viewPoint.y() - kTextMargin) / Row));
  const int line = TopLine() + row;
  if (line >= ShownLines()) {
    const int last = ShownLines() - 1;
    return {last, static_cast<int>(Lines[last].Text.size())};
  }
  const int at = std::max(line, 0);
  const QTextLayout& layout = Lines.LaidOut(at, font());
  if (layout.lineCount() == 0) return {at, 0};
  return ClampedTo(Lines, {at, layout.lineAt(0).xToCursor(viewPoint.x() - TextLeft())});
}

void TTerminalPane::SetLinePictures(bool on) {
  UsePictures = on;
  Pictures.Clear();
  viewport()->update();
}

bool TTerminalPane::event(QEvent* event) {
  // Copy and select-all belong to the pane while it has the focus, as they
  // do to a text edit, whatever shortcut the window holds.
  if (event->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key == QKeySequence::Copy || key == QKeySequence::SelectAll) {
      event->accept();
      return true;
    }
  }
  return QAbstractScrollArea::event(event);
}

void TTerminalPane::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) {
    Row = RowHeightOf(font());
    Lines.SetFont(font());
    Pictures.Clear();
    LayOutRows(TopLine());
    UpdateBars();
    viewport()->update();
  } else if (event->type() == QEvent::PaletteChange) {
    Pictures.Clear();
    viewport()->update();
  }
  QAbstractScrollArea::changeEvent(event);
}

void TTerminalPane::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  LayOutRows(TopLine());
  UpdateBars();
}

void TTerminalPane::scrollContentsBy(int, int dy) {
  // A new first row: its rows are laid out before the paint, so the side
  // bar can take a wider line in view. The whole view is drawn again from
  // its pictures, which costs less than moving the old picture first.
  if (dy != 0) {
    LayOutRows(TopLine());
    UpdateBars();
  }
  viewport()->update();
}

void TTerminalPane::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  viewport()->update();  // the caret
}

void TTerminalPane::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  viewport()->update();
}

void TTerminalPane::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  setFocus(Qt::MouseFocusReason);
  const QPoint point = event->position().toPoint();
  const TPanePos at = PositionAt(point);
  // A third click soon after a double click, where it was, takes the line.
  const bool third = DoubleClicked &&
                     event->timestamp() - DoubleClickTime <= static_cast<quint64>(QApplication::doubleClickInterval()) &&
                     (point - DoubleClickAt).manhattanLength() <= QApplication::startDragDistance();
  DoubleClicked = false;
  if (third && ShownLines() > 0) {
    Select({at.Line, 0}, {at.Line, static_cast<int>(Lines[at.Line].Text.size())});
    OfferSelection();
    return;
  }
  if (event->modifiers() & Qt::ShiftModifier) Select(AnchorAt, at);
  else Select(at, at);
  Dragging = true;
}

void TTerminalPane::mouseMoveEvent(QMouseEvent* event) {
  if (!Dragging || !(event->buttons() & Qt::LeftButton)) return;
  DragPoint = event->position().toPoint();
  // Held past the top or bottom edge, the view keeps scrolling on the
  // timer, as a text view does, though the mouse no longer moves.
  const bool outside = DragPoint.y() < 0 || DragPoint.y() >= viewport()->height();
  if (outside && !AutoScroll->isActive()) AutoScroll->start();
  if (!outside) AutoScroll->stop();
  Select(AnchorAt, PositionAt(DragPoint));
  ShowCaretSideways();  // past the left or right edge of a wide line
}

void TTerminalPane::AutoScrollStep() {
  if (!Dragging) {
    AutoScroll->stop();
    return;
  }
  if (DragPoint.y() < 0) Bar->setValue(Bar->value() - 1);
  else if (DragPoint.y() >= viewport()->height()) Bar->setValue(Bar->value() + 1);
  else AutoScroll->stop();
  Select(AnchorAt, PositionAt(DragPoint));
}

void TTerminalPane::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  if (!Dragging) return;  // the third click of a triple click
  Dragging = false;
  AutoScroll->stop();
  OfferSelection();
}

void TTerminalPane::OfferSelection() const {
  // On X a selection is offered to middle clicks elsewhere, as text edits do.
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (HasSelection() && clipboard->supportsSelection()) clipboard->setText(SelectedText(), QClipboard::Selection);
}

void TTerminalPane::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || ShownLines() == 0) {
    event->ignore();
    return;
  }
  const TPanePos at = PositionAt(event->position().toPoint());
  Select(WordStart(Lines, at), WordEnd(Lines, at));
  Dragging = false;
  AutoScroll->stop();
  DoubleClicked = true;
  DoubleClickTime = event->timestamp();
  DoubleClickAt = event->position().toPoint();
  OfferSelection();
}

bool TTerminalPane::MoveCaret(const QKeyEvent* event) {
  if (ShownLines() == 0) return false;
  const std::optional<TCaretKey> key = CaretKeyOf(*event);
  if (!key) return false;
  const TPanePos to = CaretTarget(Lines, CaretAt, key->Move, VisibleRows());
  // A page key pages the view with the caret, as a text view does: the
  // caret keeps its row in view.
  if (key->Move == TCaretMove::PrevPage) Bar->setValue(Bar->value() - VisibleRows());
  if (key->Move == TCaretMove::NextPage) Bar->setValue(Bar->value() + VisibleRows());
  Select(key->Extend ? AnchorAt : to, to);
  ShowCaret();
  return true;
}

void TTerminalPane::ShowCaret() {
  const int top = TopLine();
  const int rows = VisibleRows();
  if (CaretAt.Line < top) Bar->setValue(CaretAt.Line);
  else if (CaretAt.Line >= top + rows) Bar->setValue(CaretAt.Line - rows + 1);
  ShowCaretSideways();
}

void TTerminalPane::ShowCaretSideways() {
  if (ShownLines() == 0) return;
  const QTextLayout& layout = Lines.LaidOut(CaretAt.Line, font());
  if (layout.lineCount() == 0) return;
  QScrollBar* side = horizontalScrollBar();
  const int x = static_cast<int>(layout.lineAt(0).cursorToX(CaretAt.Column)) + kTextMargin;
  const int width = viewport()->width();
  if (x < side->value()) side->setValue(std::max(0, x - width / 4));
  else if (x >= side->value() + width) side->setValue(x - width + width / 4);
}

void TTerminalPane::keyPressEvent(QKeyEvent* event) {
  if (event == QKeySequence::Copy) {
    CopySelection();
    return;
  }
  if (event == QKeySequence::SelectAll) {
    SelectAll();
    return;
  }
  if (MoveCaret(event)) return;
  PassOn(event);
}

void TTerminalPane::PassOn(QKeyEvent* event) {
  // A modifier on its own may be the start of a shift click or a shortcut.
  static constexpr int kModifierKeys[] = {Qt::Key_Shift, Qt::Key_Control, Qt::Key_Alt, Qt::Key_Meta,
                                          Qt::Key_AltGr, Qt::Key_CapsLock, Qt::Key_NumLock};
  const bool modifierOnly = std::find(std::begin(kModifierKeys), std::end(kModifierKeys), event->key()) !=
                            std::end(kModifierKeys);
  if (modifierOnly || !TypingTarget) {
    event->ignore();
    return;
  }
  TypingTarget->setFocus(Qt::OtherFocusReason);
  QKeyEvent typed(event->type(), event->key(), event->modifiers(), event->nativeScanCode(),
                  event->nativeVirtualKey(), event->nativeModifiers(), event->text(), event->isAutoRepeat(),
                  static_cast<quint16>(event->count()));
  QCoreApplication::sendEvent(TypingTarget, &typed);
  event->setAccepted(typed.isAccepted());
}

// Rows are copied from their pictures; a row that shows the selection is
// drawn by its layout, and the base colour is filled only where no picture
// covers the view (it paints opaquely).
void TTerminalPane::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  Pictures.BeginPaint();
  const qreal widest = Lines.Widest();
  const QRect clip = event->rect();
  const QColor base = viewport()->palette().color(QPalette::Base);
  const qreal ratio = viewport()->devicePixelRatioF();
  const int top = TopLine();
  const int left = TextLeft();
  const int first = top + std::max(0, (clip.top() - kTextMargin) / Row);
  const int last = std::min(ShownLines() - 1, top + std::max(0, (clip.bottom() - kTextMargin) / Row));
  const TPanePos from = SelectionStart(), to = SelectionEnd();
  struct TPictureDraw {
    QPoint At;
    const QImage* Picture;
  };
  std::vector<TPictureDraw> pictures;
  std::vector<int> drawn;  // rows drawn by their layout
  QRegion bare(clip);
  for (int i = first; i <= last; ++i) {
    const QTextLayout& layout = Lines.LaidOut(i, font());
    const QPoint at(left, kTextMargin + (i - top) * Row);
    const bool selected = HasSelection() && from.Line <= i && i <= to.Line;
    if (UsePictures && !selected) {
      const QImage& picture = Pictures.Picture(Lines[i], layout, Row, base, ratio);
      pictures.push_back({at, &picture});
      const QSize covers(static_cast<int>(picture.width() / ratio), static_cast<int>(picture.height() / ratio));
      bare -= QRect(at, covers) & clip;
    } else {
      drawn.push_back(i);
    }
  }
  for (const QRect& r : bare) painter.fillRect(r, base);
  painter.setClipRect(clip);
  for (const TPictureDraw& p : pictures) painter.drawImage(p.At, *p.Picture);
  for (int i : drawn) DrawRow(painter, i, QPointF(left, kTextMargin + (i - top) * Row), clip);
  if (hasFocus() && ShownLines() > 0 && CaretAt.Line >= first && CaretAt.Line <= last) {
    painter.setPen(viewport()->palette().color(QPalette::Text));
    Lines.LaidOut(CaretAt.Line, font())
        .drawCursor(&painter, QPointF(left, kTextMargin + (CaretAt.Line - top) * Row), CaretAt.Column, 1);
  }
  // A row laid out only now (the view grew) may be wider than the bar knew.
  if (Lines.Widest() > widest) QMetaObject::invokeMethod(this, [this] { UpdateBars(); }, Qt::QueuedConnection);
}

void TTerminalPane::DrawRow(QPainter& painter, int line, QPointF at, const QRect& clip) {
  const QTextLayout& layout = Lines.LaidOut(line, font());
  const TPaneLine& row = Lines[line];
  const QColor base = viewport()->palette().color(QPalette::Base);
  if (row.Back != base && row.Width > 0) painter.fillRect(QRectF(at, QSizeF(row.Width, Row)), row.Back);
  QList<QTextLayout::FormatRange> selections;
  if (HasSelection()) {
    const TPanePos from = SelectionStart(), to = SelectionEnd();
    const int length = static_cast<int>(row.Text.size());
    if (from.Line <= line && line <= to.Line) {
      const int start = from.Line == line ? from.Column : 0;
      // A selection that goes on to the next line takes this line's end too.
      const int end = to.Line == line ? to.Column : length + 1;
      if (end > start) {
        QTextCharFormat selected;
        selected.setBackground(palette().brush(QPalette::Highlight));
        selected.setForeground(palette().brush(QPalette::HighlightedText));
        selections.append({start, end - start, selected});
      }
    }
  }
  painter.setPen(row.Fore);
  layout.draw(&painter, at, selections, clip);
}

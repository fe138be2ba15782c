#include "terminal/gui/TerminalPane.h"

#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

QColor ToQColor(TColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

TColor FromQColor(const QColor& c) {
  return static_cast<TColor>(c.red()) | (static_cast<TColor>(c.green()) << 8) |
         (static_cast<TColor>(c.blue()) << 16);
}

TTerminalPane::TTerminalPane(QWidget* parent) : TGuardedTextEdit(parent) {
  setReadOnly(true);
  setUndoRedoEnabled(false);
  setLineWrapMode(QPlainTextEdit::NoWrap);
  // Lines never wrap, so the layout need not look for places to break them.
  setWordWrapMode(QTextOption::NoWrap);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Bar = new TPaneScrollBar;
  // Its style draws it transparent: every move of a bar that fills nothing
  // repainted the window, splitter and frame under it too.
  Bar->setAutoFillBackground(true);
  setVerticalScrollBar(Bar);
  // The text edit pages through its bar by this private slot, connected to
  // the bar it made; the new bar needs it too.
  BarPages = connect(Bar, SIGNAL(actionTriggered(int)), this, SLOT(_q_verticalScrollbarActionTriggered(int)));
  if (!BarPages) std::fprintf(stderr, "vantrelle: pane scroll bar pages by its value only\n");
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  // The paint fills what no line picture covers.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent, UsePictures);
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

const QTextCharFormat& TTerminalPane::LineFormat(TTerminalHighlighter::TLineColors colors, const QColor& base) {
  const uint64_t key = (static_cast<uint64_t>(colors.Fore) << 32) | colors.Back;
  if (Formats.size() > 64 || FormatsBase != base) {
    Formats.clear();
    FormatsBase = base;
  }
  auto [it, made] = Formats.try_emplace(key);
  if (made) {
    // A background that is the pane's own is kept but not drawn: the view
    // is that colour already, and a line without one draws its text alone.
    const QColor back = ToQColor(colors.Back);
    it->second.setBackground(back == base ? QBrush(back, Qt::NoBrush) : QBrush(back));
    it->second.setForeground(ToQColor(colors.Fore));
  }
  return it->second;
}

void TTerminalPane::AppendFrom(const TTextLines& lines, const TTerminalHighlighter& colors, int from) {
  QTextCursor cur(document());
  // Not movePosition(End): that lays out the last line to find its x.
  cur.setPosition(document()->characterCount() - 1);
  const QColor base = palette().color(QPalette::Base);
  const QTextBlockFormat block;
  for (int i = from; i < static_cast<int>(lines.size()); ++i) {
    const QTextCharFormat& fmt = LineFormat(colors.LineColors(i), base);
    if (Shown > 0) cur.insertBlock(block, fmt);
    else cur.setCharFormat(fmt);
    const std::string& s = lines[static_cast<size_t>(i)];
    cur.insertText(QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())), fmt);
    ++Shown;
  }
}

namespace {

// A change to the pane repaints its whole view anyway (the text edit's
// layout asks for that), so the scroll that follows need not move the old
// picture in the window first: with the view's updates off the text edit
// only takes its new first line. That move copied the whole view, the
// dearest part of a refresh with a tall pane.
class TViewUpdatesOff {
public:
  explicit TViewUpdatesOff(QWidget* view) : View(view), WasOn(view->updatesEnabled()) {
    if (WasOn) View->setUpdatesEnabled(false);
  }
  ~TViewUpdatesOff() {
    if (WasOn) View->setUpdatesEnabled(true);  // repaints the view
  }
  TViewUpdatesOff(const TViewUpdatesOff&) = delete;
  TViewUpdatesOff& operator=(const TViewUpdatesOff&) = delete;

private:
  QWidget* View;
  bool WasOn;
};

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

void TTerminalPane::ShowAll(const TTextLines& lines, const TTerminalHighlighter& colors) {
  TViewUpdatesOff still(viewport());
  TBarHeld held(*Bar);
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
  TViewUpdatesOff still(viewport());
  TBarHeld held(*Bar);
  // Two edits, each one layout pass: one edit from the first line to the
  // last would have the layout forget every line between and shape them
  // all again. The end first: until the front is dropped, buffer line i is
  // the pane's line i + dropped.
  QTextCursor edit(document());
  const int dropped = std::min(sync.Dropped, Shown);
  if (sync.Dirty != INT32_MAX) {
    edit.beginEditBlock();
    RemoveFrom(sync.Dirty + dropped);
    AppendFrom(lines, colors, Shown - dropped);
    edit.endEditBlock();
  }
  if (dropped > 0) {
    edit.beginEditBlock();
    RemoveFirst(dropped);
    edit.endEditBlock();
  }
  sync.Clear();
  ScrollToEnd();
}

void TTerminalPane::ScrollToEnd() {
  setTextCursor(QTextCursor(document()->lastBlock()));  // at the line's start
  verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void TTerminalPane::SetLinePictures(bool on) {
  UsePictures = on;
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent, on);
  Pictures.Clear();
  viewport()->update();
}

void TTerminalPane::changeEvent(QEvent* event) {
  // Pictures are keyed by font and colour already; this only frees them.
  if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) Pictures.Clear();
  TGuardedTextEdit::changeEvent(event);
}

// The text edit's own paint loop, but a block that shows no selection is
// copied from its picture instead of being drawn glyph by glyph, and the
// view's base colour is filled only where no picture covers it (the view
// paints opaquely while pictures are on).
void TTerminalPane::paintEvent(QPaintEvent* event) {
  if (!UsePictures) {
    TGuardedTextEdit::paintEvent(event);
    return;
  }
  Pictures.BeginPaint();
  QPainter painter(viewport());
  QPointF offset = contentOffset();
  QRect clip = event->rect();
  const QRect view = viewport()->rect();
  const qreal widest = document()->documentLayout()->documentSize().width();
  // Keeps the right margin clean, as the text edit does.
  const int maxX = static_cast<int>(offset.x() + std::max<qreal>(view.width(), widest) - document()->documentMargin());
  clip.setRight(std::min(clip.right(), maxX));
  const QAbstractTextDocumentLayout::PaintContext context = getPaintContext();
  std::vector<TBlockDraw> draws;
  QRegion bare(event->rect());
  for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
    const QRectF r = blockBoundingRect(block).translated(offset);
    if (block.isVisible() && r.bottom() >= clip.top() && r.top() <= clip.bottom()) {
      draws.push_back(PlanBlock(block, offset, context));
      if (const QImage* picture = draws.back().Picture) {
        const qreal ratio = picture->devicePixelRatio();
        const QSize covers(static_cast<int>(picture->width() / ratio), static_cast<int>(picture->height() / ratio));
        bare -= QRect(offset.toPoint(), covers) & clip;
      }
    }
    offset.ry() += r.height();
    if (offset.y() > view.height()) break;
  }
  const QBrush base = viewport()->palette().brush(viewport()->backgroundRole());
  for (const QRect& r : bare) painter.fillRect(r, base);
  painter.setClipRect(clip);
  painter.setPen(context.palette.text().color());
  for (const TBlockDraw& draw : draws) DrawBlock(painter, draw, clip, context);
}

TTerminalPane::TBlockDraw TTerminalPane::PlanBlock(const QTextBlock& block, QPointF offset,
                                                   const QAbstractTextDocumentLayout::PaintContext& context) {
  TBlockDraw draw{block, offset, {}, nullptr};
  const int start = block.position();
  const int length = block.length();
  for (const auto& range : context.selections) {
    const int from = range.cursor.selectionStart() - start;
    const int to = range.cursor.selectionEnd() - start;
    if (from < length && to > 0 && to > from) {
      draw.Selections.append({from, to - from, range.format});
    } else if (!range.cursor.hasSelection() && range.format.hasProperty(QTextFormat::FullWidthSelection) &&
               block.contains(range.cursor.position())) {
      const QTextLine line = block.layout()->lineForTextPosition(range.cursor.position() - start);
      QTextLayout::FormatRange o{line.textStart(), line.textLength(), range.format};
      if (o.start + o.length == length - 1) ++o.length;  // the line end too
      draw.Selections.append(o);
    }
  }
  const bool whole = offset.x() == std::floor(offset.x()) && offset.y() == std::floor(offset.y());
  if (draw.Selections.isEmpty() && whole && block.blockFormat().background().style() == Qt::NoBrush)
    draw.Picture = Pictures.Picture(block, document()->defaultFont(), viewport()->palette().color(QPalette::Base),
                                    viewport()->devicePixelRatioF());
  return draw;
}

void TTerminalPane::DrawBlock(QPainter& painter, const TBlockDraw& draw, const QRect& clip,
                              const QAbstractTextDocumentLayout::PaintContext& context) {
  QTextLayout* layout = draw.Block.layout();
  const int start = draw.Block.position();
  const int length = draw.Block.length();
  if (draw.Picture) painter.drawImage(draw.Offset.toPoint(), *draw.Picture);
  else layout->draw(&painter, draw.Offset, draw.Selections, clip);
  const bool caret = (!isReadOnly() || (textInteractionFlags() & Qt::TextSelectableByKeyboard)) &&
                     context.cursorPosition >= start && context.cursorPosition < start + length;
  if (caret) layout->drawCursor(&painter, draw.Offset, context.cursorPosition - start, cursorWidth());
}

#include "terminal/gui/PaneLines.h"

#include "terminal/core/window/ChannelOutput.h"
#include "terminal/gui/PaneFont.h"

#include <QFontMetricsF>
#include <QTextOption>
#include <algorithm>

namespace {

// Wider than any line the buffers hold; the layout's fixed-point widths
// overflow near 2^25.
constexpr qreal kNoWrapWidth = 1e6;

qreal WidestOf(std::deque<TPaneLine>::const_iterator from, std::deque<TPaneLine>::const_iterator to) {
  qreal widest = 0;
  for (; from != to; ++from) widest = std::max(widest, from->Width);
  return widest;
}

}  // namespace

QColor ToQColor(TColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

TColor FromQColor(const QColor& c) {
  return static_cast<TColor>(c.red()) | (static_cast<TColor>(c.green()) << 8) |
         (static_cast<TColor>(c.blue()) << 16);
}

void TPaneLines::Append(const std::string& text, TTerminalHighlighter::TLineColors colors) {
  TPaneLine line;
  if (HasHiddenControls(text)) {
    const std::string shown = ShownLine(text);
    line.Text = QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size()));
  } else {
    line.Text = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  }
  // A line is one row: a separator a station sends would break the layout
  // into rows the pane does not show, hiding the text after it.
  for (QChar& c : line.Text)
    if (c == QChar::LineSeparator || c == QChar::ParagraphSeparator) c = QChar::ReplacementCharacter;
  line.Fore = ToQColor(colors.Fore);
  line.Back = ToQColor(colors.Back);
  line.Id = NextId++;
  Lines.push_back(std::move(line));
}

void TPaneLines::Removed(qreal widestGone) {
  if (widestGone > 0 && widestGone >= WidestWidth) WidestWidth = WidestOf(Lines.begin(), Lines.end());
}

void TPaneLines::RemoveFrom(int index) {
  if (index < 0) index = 0;
  if (index >= Count()) return;
  const qreal gone = WidestOf(Lines.begin() + index, Lines.end());
  Lines.erase(Lines.begin() + index, Lines.end());
  Removed(gone);
}

void TPaneLines::RemoveFirst(int count) {
  count = std::clamp(count, 0, Count());
  if (count == 0) return;
  const qreal gone = WidestOf(Lines.begin(), Lines.begin() + count);
  Lines.erase(Lines.begin(), Lines.begin() + count);
  Removed(gone);
}

void TPaneLines::SetFont(const QFont& font) {
  if (HasFont && font == LayoutFont) return;
  HasFont = true;
  LayoutFont = font;
  Baseline = QFontMetricsF(font).ascent();
  UnshapedFont = font;
  UnshapedFont.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::PreferNoShaping));
  WidestWidth = 0;
  for (TPaneLine& line : Lines) {
    line.Layout.reset();
    line.Width = 0;
  }
}

const QTextLayout& TPaneLines::LaidOut(int i, const QFont& font) {
  SetFont(font);
  TPaneLine& line = Lines[static_cast<size_t>(i)];
  if (line.Layout) return *line.Layout;
  auto layout = std::make_unique<QTextLayout>(line.Text, NoShapingNeeded(line.Text) ? UnshapedFont : font);
  QTextOption option(Qt::AlignLeft);
  option.setWrapMode(QTextOption::NoWrap);
  option.setTextDirection(Qt::LeftToRight);
  layout->setTextOption(option);
  // No formats: the text is drawn in the painter's pen, the line's colour
  // (a format for the whole line costs a sixth of the layout).
  layout->setCacheEnabled(true);
  layout->beginLayout();
  QTextLine row = layout->createLine();
  if (row.isValid()) {
    row.setLineWidth(kNoWrapWidth);
    // Every row on the pane font's baseline: a character from a fallback
    // font makes the line's own ascent taller, and a row placed by it sat
    // lower than its neighbours, its descenders cut off by the next row.
    row.setPosition(QPointF(0, Baseline - row.ascent()));
  }
  layout->endLayout();
  line.Width = row.isValid() ? row.naturalTextWidth() : 0;
  WidestWidth = std::max(WidestWidth, line.Width);
  line.Layout = std::move(layout);
  return *line.Layout;
}

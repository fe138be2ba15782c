#include "terminal/gui/PaneLinePictures.h"

#include <QPainter>
#include <QTextBlock>
#include <QTextBlockUserData>
#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// The key a block carries to its picture; Qt deletes it with the block.
class TLineId : public QTextBlockUserData {
public:
  explicit TLineId(uint64_t id) : Id(id) {}
  uint64_t Id;
};

// A picture unused for this many paints has scrolled away or was replaced.
constexpr uint64_t kKeepPaints = 4;

// The block's own layout cannot draw its text without its backgrounds, so
// the picture comes from two layouts of the same text, font and options:
// one with the formats' backgrounds only, one with their text only. Each
// must place every glyph where the block's layout does.
bool LayOut(QTextLayout& layout, const QTextLine& like) {
  layout.beginLayout();
  QTextLine line = layout.createLine();
  if (!line.isValid()) {
    layout.endLayout();
    return false;
  }
  line.setLeadingIncluded(true);
  line.setLineWidth(like.width());
  line.setPosition(like.position());
  const bool single = !layout.createLine().isValid();
  layout.endLayout();
  return single && line.textLength() == like.textLength() && line.naturalTextWidth() == like.naturalTextWidth() &&
         line.horizontalAdvance() == like.horizontalAdvance() && line.height() == like.height();
}

// Formats a picture draws: colours only, over the whole text. Lines
// underlined, struck out or outlined are drawn by their block.
bool Plain(const QFont& font, const QList<QTextLayout::FormatRange>& formats, int length) {
  if (font.underline() || font.overline() || font.strikeOut()) return false;
  int covered = 0;
  for (const auto& r : formats) {
    if (r.start != covered) return false;
    covered += r.length;
    const QTextCharFormat& f = r.format;
    if (f.fontUnderline() || f.fontOverline() || f.fontStrikeOut() || f.hasProperty(QTextFormat::TextOutline) ||
        f.foreground().style() != Qt::SolidPattern)
      return false;
  }
  return covered == length;
}

// Right-to-left text puts a format range in pieces; such a line is drawn by
// its block.
bool LeftToRight(const QString& text) {
  for (const QChar c : text) {
    switch (c.direction()) {
      case QChar::DirR:
      case QChar::DirAL:
      case QChar::DirRLE:
      case QChar::DirRLO:
      case QChar::DirRLI:
        return false;
      default:
        break;
    }
  }
  return true;
}

}  // namespace

void TPaneLinePictures::BeginPaint() {
  ++Paints;
  for (auto it = Store.begin(); it != Store.end();) {
    if (it->second.LastPaint + kKeepPaints < Paints) {
      Recycle(std::move(it->second.Image));
      it = Store.erase(it);
    } else {
      ++it;
    }
  }
}

void TPaneLinePictures::Clear() {
  for (auto& [id, entry] : Store) Recycle(std::move(entry.Image));
  Store.clear();
}

void TPaneLinePictures::Recycle(QImage image) {
  if (image.isNull()) return;
  // The oldest goes first: after a change of font the spares of the old
  // size would otherwise stay and take the place of ones that fit.
  if (Spare.size() >= kSpareMax) Spare.erase(Spare.begin());
  Spare.push_back(std::move(image));
}

QImage TPaneLinePictures::Blank(QSize pixels, qreal pixelRatio) {
  for (auto it = Spare.begin(); it != Spare.end(); ++it) {
    if (it->size() != pixels || it->devicePixelRatio() != pixelRatio) continue;
    QImage image = std::move(*it);
    Spare.erase(it);
    ++ReusedCount;
    return image;
  }
  QImage image(pixels, QImage::Format_RGB32);
  image.setDevicePixelRatio(pixelRatio);
  return image;
}

const QImage* TPaneLinePictures::Picture(const QTextBlock& block, const QFont& font, QColor base, qreal pixelRatio) {
  const QTextLayout* layout = block.layout();
  if (!layout || layout->lineCount() != 1 || !layout->preeditAreaText().isEmpty()) return nullptr;
  auto* id = static_cast<TLineId*>(block.userData());
  if (!id) {
    id = new TLineId(NextId++);
    QTextBlock(block).setUserData(id);
  }
  TEntry* entry = &Store[id->Id];
  const QString text = block.text();
  const QList<QTextLayout::FormatRange> formats = block.textFormats();
  // A line that gets no picture is not tried again until it changes.
  const bool current = entry->Tried && entry->Text == text && entry->Formats == formats && entry->Font == font &&
                       entry->Base == base && entry->PixelRatio == pixelRatio;
  if (!current) {
    if (entry->LastPaint == Paints && entry->Tried) {
      // Another block of this paint carries the same key (a block split
      // hands its data on): this one gets a key of its own.
      id->Id = NextId++;
      entry = &Store[id->Id];
    }
    Recycle(std::move(entry->Image));
    entry->Image = Draw(block, text, formats, font, base, pixelRatio);
    entry->Tried = true;
    entry->Text = text;
    entry->Formats = formats;
    entry->Font = font;
    entry->Base = base;
    entry->PixelRatio = pixelRatio;
  }
  entry->LastPaint = Paints;
  return entry->Image.isNull() ? nullptr : &entry->Image;
}

QImage TPaneLinePictures::Draw(const QTextBlock& block, const QString& text,
                               const QList<QTextLayout::FormatRange>& formats, const QFont& font, QColor base,
                               qreal pixelRatio) {
  if (!LeftToRight(text) || !Plain(font, formats, static_cast<int>(text.size()))) return {};
  QTextLayout* own = block.layout();
  const QTextLine like = own->lineAt(0);
  const auto drawn = [](const QTextLayout::FormatRange& r) { return r.format.background().style() != Qt::NoBrush; };
  // A line that draws no background of its own (the pane keeps one that is
  // the pane's colour undrawn) has its text drawn by its block's layout.
  const bool anyBackground = std::any_of(formats.begin(), formats.end(), drawn);
  // Otherwise two layouts of the same text: one draws the backgrounds as
  // the block's layout fills them, piece by piece (one rectangle for a
  // whole range ends a pixel off where the pieces round apart), the other
  // the text without them.
  std::optional<QTextLayout> backLayout, textLayout;
  if (anyBackground) {
    QList<QTextLayout::FormatRange> backs = formats, texts = formats;
    for (auto& r : backs) r.format.setForeground(QBrush(Qt::transparent));
    for (auto& r : texts) r.format.clearBackground();
    backLayout.emplace(text, font);
    textLayout.emplace(text, font);
    for (QTextLayout* l : {&*backLayout, &*textLayout}) l->setTextOption(own->textOption());
    backLayout->setFormats(backs);
    textLayout->setFormats(texts);
    if (!LayOut(*backLayout, like) || !LayOut(*textLayout, like)) return {};
  }

  // Wide enough for a bold glyph that reaches past its advance.
  const int pad = font.pixelSize() > 0 ? font.pixelSize() / 3 + 2 : 6;
  const int width = static_cast<int>(std::ceil(like.x() + like.horizontalAdvance())) + pad;
  const int height = static_cast<int>(std::ceil(like.y() + like.height()));
  if (width <= 0 || height <= 0) return {};
  // Widths in steps, so that the picture of a line that scrolled away can
  // take the next one: a fresh image is a fresh allocation the size of the
  // line, its pages faulted in and given back again four paints later.
  const int wide = static_cast<int>(std::ceil(width * pixelRatio));
  const QSize pixels((wide + kWidthStep - 1) / kWidthStep * kWidthStep, static_cast<int>(std::ceil(height * pixelRatio)));

  if (Layer.width() < pixels.width() || Layer.height() < pixels.height() || Layer.devicePixelRatio() != pixelRatio) {
    Layer = QImage(pixels.expandedTo(Layer.size()), QImage::Format_ARGB32_Premultiplied);
    Layer.setDevicePixelRatio(pixelRatio);
  }
  Layer.fill(Qt::transparent);
  {
    QPainter glyphs(&Layer);
    (textLayout ? &*textLayout : own)->draw(&glyphs, QPointF());
  }
  // Opaque, so that painting it is a copy, not a blend. Past the line's end
  // it is the pane's base colour, as the view is there.
  QImage picture = Blank(pixels, pixelRatio);
  picture.fill(base.rgb());
  QPainter p(&picture);
  if (backLayout) backLayout->draw(&p, QPointF());
  p.drawImage(QPointF(), Layer, QRectF(QPointF(), QSizeF(pixels)));  // source in pixels
  ++DrawnCount;
  return picture;
}

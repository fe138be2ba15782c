#include "terminal/gui/PaneLinePictures.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

// A picture unused for this many paints has scrolled away or was replaced.
constexpr uint64_t kKeepPaints = 4;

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

const QImage& TPaneLinePictures::Picture(const TPaneLine& line, const QTextLayout& layout, int rowHeight,
                                         QColor base, qreal pixelRatio) {
  if (base != StoreBase || rowHeight != StoreRowHeight || pixelRatio != StoreRatio) {
    Clear();
    StoreBase = base;
    StoreRowHeight = rowHeight;
    StoreRatio = pixelRatio;
  }
  TEntry& entry = Store[line.Id];
  if (entry.Image.isNull()) entry.Image = Draw(line, layout, rowHeight, base, pixelRatio);
  entry.LastPaint = Paints;
  return entry.Image;
}

QImage TPaneLinePictures::Draw(const TPaneLine& line, const QTextLayout& layout, int rowHeight, QColor base,
                               qreal pixelRatio) {
  const qreal textWidth = line.Width;
  // Wide enough for a bold glyph that reaches past its advance.
  const int pixelSize = layout.font().pixelSize();
  const int pad = pixelSize > 0 ? pixelSize / 3 + 2 : 6;
  const int width = static_cast<int>(std::ceil(textWidth)) + pad;
  // Widths in steps, so that the picture of a line that scrolled away can
  // take the next one: a fresh image is a fresh allocation the size of the
  // line, its pages faulted in and given back again four paints later.
  const int wide = static_cast<int>(std::ceil(width * pixelRatio));
  const QSize pixels((wide + kWidthStep - 1) / kWidthStep * kWidthStep,
                     std::max(1, static_cast<int>(std::ceil(rowHeight * pixelRatio))));

  if (Layer.width() < pixels.width() || Layer.height() < pixels.height() || Layer.devicePixelRatio() != pixelRatio) {
    Layer = QImage(pixels.expandedTo(Layer.size()), QImage::Format_ARGB32_Premultiplied);
    Layer.setDevicePixelRatio(pixelRatio);
  }
  const QRect used(QPoint(0, 0), pixels);
  {
    QPainter glyphs(&Layer);
    glyphs.setCompositionMode(QPainter::CompositionMode_Source);
    glyphs.fillRect(QRectF(QPointF(), QSizeF(pixels) / pixelRatio), Qt::transparent);
    glyphs.setCompositionMode(QPainter::CompositionMode_SourceOver);
    glyphs.setPen(line.Fore);
    layout.draw(&glyphs, QPointF());
  }
  // Opaque, so that painting it is a copy, not a blend. Past the line's end
  // it is the pane's base colour, as the view is there.
  QImage picture = Blank(pixels, pixelRatio);
  picture.fill(base.rgb());
  QPainter p(&picture);
  if (line.Back != base && textWidth > 0)
    p.fillRect(QRectF(0, 0, textWidth, rowHeight), line.Back);
  p.drawImage(QPointF(), Layer, QRectF(used));  // source in pixels
  ++DrawnCount;
  return picture;
}

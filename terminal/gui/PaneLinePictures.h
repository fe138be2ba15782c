#pragma once
// Pictures of a pane's lines: each line drawn once, then copied into the view
// at every paint. Qt draws antialiased text onto an opaque view through its
// gamma tables, pixel by pixel: about 150 us for one monitor line, and every
// redraw of a busy monitor drew the whole view again. A line's glyphs drawn
// onto a transparent layer blend without those tables (about 30 us), and
// copying its picture costs about 2 us, so a redraw costs its new lines only.
// Glyph edges are blended linearly.
//
// A picture shows a line without selection or caret: its background behind
// its text, the text, and past its end the pane's base colour, from the
// line's origin. Shown lines never change (a changed line is a new line
// with a new id), so a picture is drawn again only for a new font, base
// colour or pixel ratio, and those drop every picture.
#include "terminal/gui/PaneLines.h"

#include <QColor>
#include <QImage>
#include <cstdint>
#include <unordered_map>
#include <vector>

class TPaneLinePictures {
public:
  // The picture of line, laid out as layout (its Width set by it),
  // rowHeight high.
  const QImage& Picture(const TPaneLine& line, const QTextLayout& layout, int rowHeight, QColor base,
                        qreal pixelRatio);
  // Starts a paint: pictures not used for several paints are dropped, so the
  // store holds about what the view shows however long the pane is.
  void BeginPaint();
  // Drops every picture; their images are kept to draw new ones into.
  void Clear();
  // Lines drawn since the pane was made (tests, benchmarks).
  int64_t Drawn() const { return DrawnCount; }
  size_t Held() const { return Store.size(); }
  // Pictures drawn into a recycled image (tests).
  int64_t Reused() const { return ReusedCount; }

private:
  struct TEntry {
    QImage Image;
    uint64_t LastPaint = 0;
  };

  static constexpr size_t kSpareMax = 16;
  static constexpr int kWidthStep = 64;  // device pixels

  // An image of that size for a picture: a recycled one or a new one.
  QImage Blank(QSize pixels, qreal pixelRatio);
  void Recycle(QImage image);
  QImage Draw(const TPaneLine& line, const QTextLayout& layout, int rowHeight, QColor base, qreal pixelRatio);

  QImage Layer;  // the text before it goes onto its picture, kept for the next line
  std::unordered_map<uint64_t, TEntry> Store;  // by line id
  std::vector<QImage> Spare;                   // pictures of lines gone, to draw new ones into
  QColor StoreBase;
  int StoreRowHeight = 0;
  qreal StoreRatio = 0;
  uint64_t Paints = 0;
  int64_t DrawnCount = 0;
  int64_t ReusedCount = 0;
};

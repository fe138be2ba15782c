#pragma once
// Pictures of a pane's lines: each line drawn once, then copied into the view
// at every paint. Qt draws antialiased text onto an opaque view through its
// gamma tables, pixel by pixel: about 150 us for one monitor line, and every
// redraw of a busy monitor drew the whole view again. A line's glyphs drawn
// onto a transparent layer blend without those tables (about 30 us), and
// copying its picture costs about 2 us, so a redraw costs its new lines only.
// The text looks the same; glyph edges are blended linearly.
//
// A picture shows what the line's block draws without selection or caret:
// the character backgrounds and the text, laid out as the block lays it
// out, over the pane's base colour, in block coordinates from the block's origin. It
// is drawn again when the block's text, formats or font, the base colour or
// the pixel ratio change. Lines a picture cannot show as the block would
// (right-to-left text, underlines, more than one line) get none.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QString>
#include <QTextLayout>
#include <cstdint>
#include <unordered_map>
#include <vector>

class QTextBlock;

class TPaneLinePictures {
public:
  // The picture of block, or nullptr when the block is not a single line of
  // left-to-right text (those are drawn by the block's layout as before).
  // The block must be laid out.
  const QImage* Picture(const QTextBlock& block, const QFont& font, QColor base, qreal pixelRatio);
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
    QString Text;
    QList<QTextLayout::FormatRange> Formats;
    QFont Font;
    QColor Base;
    qreal PixelRatio = 1;
    QImage Image;  // null: the line is drawn by its block
    bool Tried = false;
    uint64_t LastPaint = 0;
  };

  static constexpr size_t kSpareMax = 16;
  static constexpr int kWidthStep = 64;  // device pixels

  // An image of that size for a picture: a recycled one or a new one.
  QImage Blank(QSize pixels, qreal pixelRatio);
  void Recycle(QImage image);
  QImage Draw(const QTextBlock& block, const QString& text, const QList<QTextLayout::FormatRange>& formats,
              const QFont& font, QColor base, qreal pixelRatio);

  QImage Layer;  // the text before it goes onto its picture, kept for the next line
  std::unordered_map<uint64_t, TEntry> Store;  // by the id the block carries
  std::vector<QImage> Spare;                   // pictures of lines gone, to draw new ones into
  uint64_t NextId = 1;
  uint64_t Paints = 0;
  int64_t DrawnCount = 0;
  int64_t ReusedCount = 0;
};

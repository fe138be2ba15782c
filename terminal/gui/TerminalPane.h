#pragma once
// The Qt stand-in for a terminal view: a read-only text view that shows a
// buffer of lines, each line drawn in the colours its colour store holds.
// It never owns text: the buffer is the truth, the pane applies the changes
// recorded in a TPaneSync so that adding a line costs one line of work.
#include "terminal/core/window/TerminalHighlighter.h"
#include "terminal/core/window/VantrelleState.h"
#include "terminal/gui/GuardedTextEdit.h"
#include "terminal/gui/PaneLinePictures.h"
#include "terminal/gui/PaneScrollBar.h"

#include <QAbstractTextDocumentLayout>
#include <QColor>
#include <QTextBlock>
#include <QTextCharFormat>
#include <unordered_map>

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
  TPaneScrollBar* Scroller() const { return Bar; }
  // Whether clicks beside the bar's handle page as the text edit pages.
  bool PagesThroughTextEdit() const { return BarPages; }
  // Lines drawn into pictures so far (tests, benchmarks).
  int64_t LinesDrawn() const { return Pictures.Drawn(); }
  // Pictures drawn into the image of a line gone (tests).
  int64_t PicturesReused() const { return Pictures.Reused(); }
  // Off: every line is drawn by its layout at every paint, as the text edit
  // does (tests compare the two).
  void SetLinePictures(bool on);

protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  // One visible block of a paint: where, its selections, its picture
  // (nullptr: its layout draws it).
  struct TBlockDraw {
    QTextBlock Block;
    QPointF Offset;
    QList<QTextLayout::FormatRange> Selections;
    const QImage* Picture;
  };
  TBlockDraw PlanBlock(const QTextBlock& block, QPointF offset,
                       const QAbstractTextDocumentLayout::PaintContext& context);
  void DrawBlock(QPainter& painter, const TBlockDraw& draw, const QRect& clip,
                 const QAbstractTextDocumentLayout::PaintContext& context);
  void RemoveFirst(int count);
  void RemoveFrom(int index);
  void AppendFrom(const TTextLines& lines, const TTerminalHighlighter& colors, int from);
  // The format of a line in these colours, made once: a format used again
  // keeps the hash the document looks it up by.
  const QTextCharFormat& LineFormat(TTerminalHighlighter::TLineColors colors, const QColor& base);

  int Shown = 0;
  int RefreshCount = 0;
  bool UsePictures = true;
  TPaneScrollBar* Bar = nullptr;  // owned by the scroll area
  bool BarPages = false;
  TPaneLinePictures Pictures;
  std::unordered_map<uint64_t, QTextCharFormat> Formats;  // by fore and back colour
  QColor FormatsBase;
};

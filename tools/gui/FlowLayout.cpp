/*
 * Places the items of its widget in rows. Arrange either only measures the height that a width
 * needs (heightForWidth), or also sets the geometry of each visible item (setGeometry).
 */
#include "tools/gui/FlowLayout.h"

#include <QWidget>

TFlowLayout::TFlowLayout(QWidget* parent, int spacing) : QLayout(parent), Gap(spacing) {
  setContentsMargins(0, 0, 0, 0);
}

TFlowLayout::~TFlowLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void TFlowLayout::addItem(QLayoutItem* item) { Items.append(item); }

QLayoutItem* TFlowLayout::itemAt(int index) const {
  return index >= 0 && index < Items.size() ? Items.at(index) : nullptr;
}

QLayoutItem* TFlowLayout::takeAt(int index) {
  return index >= 0 && index < Items.size() ? Items.takeAt(index) : nullptr;
}

QSize TFlowLayout::minimumSize() const {
  QSize size;
  for (const QLayoutItem* item : Items) {
    if (!item->isEmpty()) size = size.expandedTo(item->minimumSize());
  }
  return size + QSize(2 * Gap, 2 * Gap);
}

void TFlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  Arrange(rect, true);
}

int TFlowLayout::Arrange(const QRect& rect, bool apply) const {
  int x = rect.x() + Gap, y = rect.y() + Gap, lineHeight = 0;
  for (QLayoutItem* item : Items) {
    if (item->isEmpty()) continue;
    const QSize hint = item->sizeHint();
    // An item wraps when its right edge plus the gap would pass the width, unless the line is
    // still empty. With width 100, gap 4 and 40-pixel tiles, tiles go at x 4 and 48, and the one
    // at 92 wraps to y 48, giving a height of 48 + 40 + 4 = 92.
    if (x + hint.width() + Gap > rect.right() + 1 && lineHeight > 0) {
      x = rect.x() + Gap;
      y += lineHeight + Gap;
      lineHeight = 0;
    }
    if (apply) item->setGeometry(QRect(QPoint(x, y), hint));
    x += hint.width() + Gap;
    lineHeight = std::max(lineHeight, hint.height());
  }
  return y + lineHeight + Gap - rect.y();
}

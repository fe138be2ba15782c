/*
 * Fits a wanted window rectangle inside the available screen area; an empty area leaves it
 * unchanged.
 */
#include "terminal/gui/WindowPlacement.h"

#include <algorithm>

QRect WithinScreen(QRect wanted, QRect available) {
  if (available.isEmpty()) return wanted;
  const int width = std::min(wanted.width(), available.width());
  const int height = std::min(wanted.height(), available.height());
  // Example: available left 0, width 1280, wanted left 1000, width 600: left clamps to 1280 - 600
  // = 680.
  const int left = std::clamp(wanted.left(), available.left(), available.left() + available.width() - width);
  const int top = std::clamp(wanted.top(), available.top(), available.top() + available.height() - height);
  return QRect(left, top, width, height);
}

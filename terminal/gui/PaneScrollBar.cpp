/*
 * Hold notes the bar's state; sliderChange swallows changes while held; Release replays one value
 * change if needed.
 */
#include "terminal/gui/PaneScrollBar.h"

void TPaneScrollBar::Hold() {
  if (Held) return;
  Held = true;
  Moved = false;
  AtHold = Now();
}

void TPaneScrollBar::Release() {
  if (!Held) return;
  Held = false;
  // Moves that came back leave nothing to repaint.
  if (Moved && Now() != AtHold) {
    ++RepaintCount;
    QScrollBar::sliderChange(SliderValueChange);
  }
}

void TPaneScrollBar::sliderChange(SliderChange change) {
  if (Held) {
    Moved = true;
    return;
  }
  ++RepaintCount;
  QScrollBar::sliderChange(change);
}

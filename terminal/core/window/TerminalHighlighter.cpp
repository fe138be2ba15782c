/*
 * Keeps two parallel colour lists indexed by line, grown on demand with kNoColor. Missing entries
 * are resolved to the default colours when a line is drawn.
 */
#include "terminal/core/window/TerminalHighlighter.h"

#include <cstddef>

void TTerminalHighlighter::SetLineColors(int32_t index, TColor back, TColor fore) {
  SetLineColor(index, back, BackColors);
  SetLineColor(index, fore, ForeColors);
}

void TTerminalHighlighter::SetLineColor(int32_t index, TColor color, TColorList& list) {
  if (index < 0) return;
  const auto i = static_cast<size_t>(index);
  // Index 3 on an empty list grows it to four entries, with entries 0..2 set to kNoColor.
  if (i >= list.size()) list.resize(i + 1, kNoColor);
  list[i] = color;
}

TColor TTerminalHighlighter::GetLineColor(int32_t index, const TColorList& list) {
  if (index < 0 || static_cast<size_t>(index) >= list.size()) return kNoColor;
  return list[static_cast<size_t>(index)];
}

void TTerminalHighlighter::DeleteLine(int32_t index) {
  if (index < 0) return;
  const auto i = static_cast<size_t>(index);
  // The two lists can differ in length, so each is erased only when it reaches index.
  if (i < BackColors.size()) BackColors.erase(BackColors.begin() + static_cast<std::ptrdiff_t>(i));
  if (i < ForeColors.size()) ForeColors.erase(ForeColors.begin() + static_cast<std::ptrdiff_t>(i));
}

TTerminalHighlighter::TLineColors TTerminalHighlighter::LineColors(int32_t index) const {
  TColor bg = GetLineBackground(index);
  TColor fg = GetLineForeground(index);
  // A colour stored as kNoColor falls back to the default just like a missing entry.
  if (bg == kNoColor) bg = DefaultBackground;
  if (fg == kNoColor) fg = DefaultForeground;
  return {bg, fg};
}

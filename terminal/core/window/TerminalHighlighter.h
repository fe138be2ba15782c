#pragma once
// The per-line colour store of a terminal pane: a background and a
// foreground colour for every line index of the pane's buffer. Writers set
// the colours of the line they append and delete the entry of a line they
// drop, so colours move with their text. The pane draws each line as one
// run in the colours LineColors answers.
#include "terminal/core/window/ThemeColors.h"

#include <cstdint>
#include <vector>

class TTerminalHighlighter {
public:
  using TColorList = std::vector<TColor>;  // kNoColor marks an empty entry

  // Colours a line without its own colours is drawn in (the window's
  // background and text colours; the view sets them from the platform).
  TColor DefaultBackground = 0xFFFFFF;
  TColor DefaultForeground = 0x000000;

  void SetLineColors(int32_t index, TColor back, TColor fore);
  void SetLineColorsAlias(int32_t index, TColor back, TColor fore) { SetLineColors(index, back, fore); }
  // Grows the list with empty entries up to index. A negative index is
  // ignored: it names no line.
  static void SetLineColor(int32_t index, TColor color, TColorList& list);

  TColor GetLineBackground(int32_t index) const { return GetLineColor(index, BackColors); }
  TColor GetLineForeground(int32_t index) const { return GetLineColor(index, ForeColors); }
  static TColor GetLineColor(int32_t index, const TColorList& list);

  // Removes line index's entries; the lines behind it move up by one.
  void DeleteLine(int32_t index);

  struct TLineColors {
    TColor Back, Fore;
  };
  // The colours line index is painted in: its own, or the defaults.
  TLineColors LineColors(int32_t index) const;

  const TColorList& Back() const { return BackColors; }
  const TColorList& Fore() const { return ForeColors; }

private:
  TColorList BackColors;
  TColorList ForeColors;
};

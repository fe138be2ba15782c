#pragma once
// Deleting the selected text from a pane's lines ("Auswahl aufheben").
// Colours are kept by line index, so a whole selected line is removed
// together with its colour entry, one removal per line, and the lines
// behind it keep theirs; a line only partly selected loses that part and
// keeps its colours.
#include "terminal/core/window/TerminalHighlighter.h"
#include "terminal/core/window/VantrelleState.h"

#include <cstdint>
#include <string>
#include <vector>

// From (StartLine, StartByte) up to (EndLine, EndByte), byte offsets into
// the UTF-8 lines; the end is exclusive. An end at byte 0 of a line leaves
// that line untouched (only the line break before it was selected).
struct TTextSelection {
  int32_t StartLine = 0, StartByte = 0, EndLine = 0, EndByte = 0;
};

struct TSelectionDeleted {
  std::vector<int32_t> Removed;    // indices before the deletion, ascending
  int32_t Shortened[2] = {-1, -1};  // indices after the deletion of lines that lost a part
  bool Changed() const { return !Removed.empty() || Shortened[0] >= 0 || Shortened[1] >= 0; }
  // Where line index (before the deletion) is now; -1 when it was removed.
  int32_t NewIndex(int32_t index) const;
};

TSelectionDeleted DeleteSelectedText(TTextLines& lines, TTerminalHighlighter& colors, TTextSelection selection);

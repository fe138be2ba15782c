/*
 * Removes a selection from a pane's lines and reports which lines vanished and which were cut, so
 * the caller can remap indices; colour entries are dropped for each removed line.
 */
#include "terminal/core/dialogs/PaneSelection.h"

#include <algorithm>

namespace {

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return std::max(lo, std::min(v, hi)); }

// Moves a byte offset back to the start of its UTF-8 character.
int32_t CharStart(const std::string& s, int32_t pos) {
  // A byte of the form 10xxxxxx continues a character, so the offset steps back to its lead byte;
  // an offset at the string's end stays where it is.
  while (pos > 0 && pos < static_cast<int32_t>(s.size()) &&
         (static_cast<unsigned char>(s[static_cast<size_t>(pos)]) & 0xC0) == 0x80) {
    --pos;
  }
  return pos;
}

}  // namespace

// Counts the removed indices below index. For example, with Removed {2, 3}, index 5 becomes 3 and
// index 3 gives -1.
int32_t TSelectionDeleted::NewIndex(int32_t index) const {
  int32_t before = 0;
  for (int32_t r : Removed) {
    if (r == index) return -1;
    if (r < index) ++before;
  }
  return index - before;
}

TSelectionDeleted DeleteSelectedText(TTextLines& lines, TTerminalHighlighter& colors, TTextSelection sel) {
  TSelectionDeleted result;
  const auto count = static_cast<int32_t>(lines.size());
  if (count == 0) return result;
  // A selection dragged backwards is turned round first, so the start never lies after the end.
  if (sel.EndLine < sel.StartLine || (sel.EndLine == sel.StartLine && sel.EndByte < sel.StartByte)) {
    std::swap(sel.StartLine, sel.EndLine);
    std::swap(sel.StartByte, sel.EndByte);
  }
  // A selection wholly outside the lines changes nothing; one reaching past either end is cut to
  // the first line's start or the last line's end.
  if (sel.StartLine >= count || sel.EndLine < 0) return result;
  if (sel.StartLine < 0) sel = {0, 0, sel.EndLine, sel.EndByte};
  if (sel.EndLine >= count) sel.EndLine = count - 1, sel.EndByte = static_cast<int32_t>(lines.back().size());

  auto len = [&lines](int32_t i) { return static_cast<int32_t>(lines[static_cast<size_t>(i)].size()); };
  const int32_t startByte = CharStart(lines[static_cast<size_t>(sel.StartLine)],
                                      Clamp(sel.StartByte, 0, len(sel.StartLine)));
  const int32_t endByte = CharStart(lines[static_cast<size_t>(sel.EndLine)], Clamp(sel.EndByte, 0, len(sel.EndLine)));

  if (sel.StartLine == sel.EndLine) {
    // An empty selection, or one that shrank to nothing after the UTF-8 adjustment, changes
    // nothing.
    if (startByte == endByte) return result;
    if (startByte == 0 && endByte == len(sel.StartLine)) {
      result.Removed.push_back(sel.StartLine);
    } else {
      lines[static_cast<size_t>(sel.StartLine)].erase(static_cast<size_t>(startByte),
                                                      static_cast<size_t>(endByte - startByte));
      result.Shortened[0] = sel.StartLine;
    }
  } else {
    // First line: its tail; the lines between: whole; last line: its head.
    if (startByte == 0) result.Removed.push_back(sel.StartLine);
    else if (startByte < len(sel.StartLine)) {
      // A start at the very end of the first line leaves that line as it is.
      lines[static_cast<size_t>(sel.StartLine)].resize(static_cast<size_t>(startByte));
      result.Shortened[0] = sel.StartLine;
    }
    for (int32_t i = sel.StartLine + 1; i < sel.EndLine; ++i) result.Removed.push_back(i);
    // A last line selected up to its end is removed whole, not left empty.
    if (endByte > 0 && endByte >= len(sel.EndLine)) result.Removed.push_back(sel.EndLine);
    else if (endByte > 0) {
      lines[static_cast<size_t>(sel.EndLine)].erase(0, static_cast<size_t>(endByte));
      result.Shortened[1] = sel.EndLine;
    }
  }
  // Erasing from the highest index down keeps the lower indices in Removed valid, for the lines
  // and the colour entries alike.
  for (auto it = result.Removed.rbegin(); it != result.Removed.rend(); ++it) {
    lines.erase(lines.begin() + *it);
    colors.DeleteLine(*it);
  }
  for (int32_t& s : result.Shortened) {
    if (s >= 0) s = result.NewIndex(s);
  }
  return result;
}

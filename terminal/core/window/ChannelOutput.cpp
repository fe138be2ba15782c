#include "terminal/core/window/ChannelOutput.h"

#include "terminal/core/window/TerminalText.h"

#include <algorithm>

namespace {

// One character of a buffer line as a pane shows it: its bytes, what is
// shown for it and how many UTF-16 units that takes.
struct TShownChar {
  size_t Bytes = 1;
  std::string Shown;  // empty: the character itself
  size_t Units = 1;
};

bool BidiControl(std::string_view s, size_t i) {
  if (i + 2 >= s.size() || static_cast<unsigned char>(s[i]) != 0xE2) return false;
  const auto b1 = static_cast<unsigned char>(s[i + 1]), b2 = static_cast<unsigned char>(s[i + 2]);
  return (b1 == 0x80 && b2 >= 0xAA && b2 <= 0xAE) || (b1 == 0x81 && b2 >= 0xA6 && b2 <= 0xA9);
}

TShownChar ShownChar(std::string_view s, size_t i) {
  TShownChar c;
  const auto b = static_cast<unsigned char>(s[i]);
  if ((b < 0x20 && b != '\t') || b == 0x7F) {
    // The control's ASCII name in brackets: plain letters every pane font
    // has (the Control Pictures of U+2400 are missing from common fonts
    // and would be as invisible as the control itself).
    static const char* const kNames[] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT", "LF",
                                         "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
                                         "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
    c.Shown = std::string("<") + (b == 0x7F ? "DEL" : kNames[b]) + ">";
    c.Units = c.Shown.size();
    return c;
  }
  if (BidiControl(s, i)) {
    const unsigned cp = 0x2000u | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 6) |
                        (static_cast<unsigned char>(s[i + 2]) & 0x3Fu);
    static const char kHex[] = "0123456789ABCDEF";
    c.Shown = "<U+";
    for (int shift = 12; shift >= 0; shift -= 4) c.Shown += kHex[(cp >> shift) & 0xF];
    c.Shown += '>';
    c.Bytes = 3;
    c.Units = c.Shown.size();
    return c;
  }
  // Any other character: its own length, two units above the BMP. A byte
  // that starts no whole sequence is one unit (the pane shows U+FFFD).
  size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
  if (i + len > s.size()) len = 1;
  for (size_t k = 1; k < len; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) len = 1;
  c.Bytes = len;
  c.Units = len == 4 ? 2 : 1;
  return c;
}

}  // namespace

bool HasHiddenControls(std::string_view line) {
  for (size_t i = 0; i < line.size(); ++i) {
    const auto b = static_cast<unsigned char>(line[i]);
    if ((b < 0x20 && b != '\t') || b == 0x7F || BidiControl(line, i)) return true;
  }
  return false;
}

std::string ShownLine(std::string_view line) {
  if (!HasHiddenControls(line)) return std::string(line);
  std::string out;
  out.reserve(line.size() + 16);
  for (size_t i = 0; i < line.size();) {
    const TShownChar c = ShownChar(line, i);
    if (!c.Shown.empty()) out += c.Shown;
    else out.append(line.substr(i, c.Bytes));
    i += c.Bytes;
  }
  return out;
}

size_t LineByteAtShownColumn(std::string_view line, size_t column) {
  size_t i = 0, units = 0;
  while (i < line.size()) {
    const TShownChar c = ShownChar(line, i);
    if (units + c.Units > column) break;
    units += c.Units;
    i += c.Bytes;
  }
  return i;
}

void TChannelOutput::AppendChannelLine(int32_t c, std::string line, TColor color) {
  TChannelRecord& ch = State.Channel(c);
  const auto index = static_cast<int32_t>(ch.ChannelBuffers.size());
  ch.ChannelBuffers.push_back(std::move(line));
  ch.ChannelHighlighters.SetLineColors(index, ThemeColors.ColorChannelBack, color);
  if (c == State.CurrentChannel) State.ChannelPaneSync.LinesAppendedAt(index);
}

void TChannelOutput::DeleteChannelLine(int32_t c, int32_t index) {
  TChannelRecord& ch = State.Channel(c);
  ch.ChannelBuffers.erase(ch.ChannelBuffers.begin() + index);
  ch.ChannelHighlighters.DeleteLine(index);
  if (c == State.CurrentChannel) State.ChannelPaneSync.LineDeleted(index);
}

void TChannelOutput::AddWrappedLines(int32_t c, std::string_view line, TColor color, size_t width) {
  if (CodePointCount(line) <= width) {
    AppendChannelLine(c, std::string(line), color);
    return;
  }
  while (!line.empty()) {
    const size_t n = CodePointPrefixBytes(line, width);
    AppendChannelLine(c, std::string(line.substr(0, n)), color);
    line.remove_prefix(n);
  }
}

void TChannelOutput::AddChannelText(int32_t c, std::string_view text, TColor color) {
  // The program's own texts begin with a CR to be sure they start on a
  // line of their own; at the start of a line that CR is no empty line.
  if (State.ValidChannel(c) && State.Channel(c).ChannelPartialLines.empty() && !text.empty() && text.front() == '\r') {
    text.remove_prefix(1);
    if (text.empty()) return;
  }
  AppendText(c, text, color);
}

void TChannelOutput::AppendText(int32_t c, std::string_view text, TColor color) {
  if (!State.ValidChannel(c)) {
    // A message box here would open inside the poll tick, once per piece
    // a station sends; a monitor line tells the same without blocking.
    AddMonitorLine("Ungültiger Kanalindex: " + std::to_string(c), ThemeColors.ColorMonitorAlert);
    return;
  }
  const std::string t = EnsureUtf8(text);
  if (t.empty()) return;
  TChannelRecord& ch = State.Channel(c);
  std::string& partial = ch.ChannelPartialLines;
  const std::string p = partial + t;
  std::vector<std::string> lines = SplitLines(p);
  if (EndsWithLineBreak(p)) {
    partial.clear();
  } else if (lines.empty()) {
    partial.clear();
  } else {
    partial = std::move(lines.back());
    lines.pop_back();
  }
  // A station that never sends CR would grow one partial line without
  // bound; its full pieces are complete lines already, as wrapping at the
  // next CR would make them. What stays partial is at most one line wide.
  while (CodePointCount(partial) > kChannelWidth) {
    const size_t n = CodePointPrefixBytes(partial, kChannelWidth);
    lines.push_back(partial.substr(0, n));
    partial.erase(0, n);
  }

  for (const auto& line : lines) AddWrappedLines(c, line, color, kChannelWidth);

  int32_t& partialIndex = ch.ChannelPartialLineIndex;
  if (partialIndex != -1) {
    // The old partial line stood before the lines just appended, which now
    // hold its text.
    if (partialIndex >= 0 && partialIndex < static_cast<int32_t>(ch.ChannelBuffers.size())) {
      DeleteChannelLine(c, partialIndex);
    }
    partialIndex = -1;
  }
  if (!partial.empty()) {
    partialIndex = static_cast<int32_t>(ch.ChannelBuffers.size());
    AppendChannelLine(c, partial, color);
  }
  if (c != State.CurrentChannel) ++ch.ChannelUnread;
  KeepLineLimit(c);
  if (c == State.CurrentChannel) View.UpdateChannelPane();
}

void TChannelOutput::KeepLineLimit(int32_t c) {
  TChannelRecord& ch = State.Channel(c);
  int32_t& partialIndex = ch.ChannelPartialLineIndex;
  while (ch.ChannelBuffers.size() > kChannelLineLimit) {
    DeleteChannelLine(c, 0);
    if (partialIndex > 0) --partialIndex;
    else if (partialIndex == 0) partialIndex = -1;  // its text returns with the next addition
  }
}

void TChannelOutput::AddLineOfItsOwn(int32_t c, std::string_view line, TColor color, bool blankBefore) {
  if (!State.ValidChannel(c)) return;
  TChannelRecord& ch = State.Channel(c);
  // The partial line stays shown as a line of its own; later text starts a new one.
  ch.ChannelPartialLines.clear();
  ch.ChannelPartialLineIndex = -1;
  if (blankBefore) AppendChannelLine(c, std::string(), color);
  AddWrappedLines(c, EnsureUtf8(line), color, kChannelWidth);
  KeepLineLimit(c);
  if (c == State.CurrentChannel) View.UpdateChannelPane();
}

void TChannelOutput::AddReceivedText(int32_t c, std::string_view bytes, TColor color) {
  if (!State.ValidChannel(c)) {
    AppendText(c, bytes, color);  // reports the index
    return;
  }
  // What a station sends is shown with every line break it holds.
  AppendText(c, Utf8FromPiece(State.Channel(c).ReceivedUtf8Carry, bytes), color);
}

void TChannelOutput::AddReceivedMonitorText(std::string_view bytes, TColor color) {
  std::string& carry = State.MonitorUtf8Carry;
  std::string held;
  if (!carry.empty() && !ContinuesUtf8(carry, bytes)) {
    // Monitored frames of several stations take turns: a frame that does
    // not continue the character leaves the held bytes to the line they
    // ended, read as a code page.
    held = EnsureUtf8(carry);
    carry.clear();
    const int32_t line = State.MonitorCarryLine;
    if (line >= 0 && line < static_cast<int32_t>(State.MonitorLines.size())) {
      State.MonitorLines[static_cast<size_t>(line)] += held;
      State.MonitorSync.LinesAppendedAt(line);
      held.clear();
    }
  }
  State.MonitorCarryLine = -1;
  AddMonitorLine(held + Utf8FromPiece(carry, bytes), color);
  if (!carry.empty() && !State.MonitorLines.empty()) {
    State.MonitorCarryLine = static_cast<int32_t>(State.MonitorLines.size()) - 1;
  }
  View.UpdateMonitorPane();
}

void TChannelOutput::AppendMonitor(std::string line, TColor color) {
  const auto index = static_cast<int32_t>(State.MonitorLines.size());
  State.MonitorLines.push_back(std::move(line));
  State.MonitorHighlighter.SetLineColors(index, ThemeColors.ColorMonitorBack, color);
  State.MonitorSync.LinesAppendedAt(index);
}

void TChannelOutput::AddMonitorLine(std::string_view text, TColor color) {
  const std::string t = EnsureUtf8(text);
  if (t.empty()) return;
  for (const auto& whole : SplitLines(t)) {
    std::string_view line = whole;
    while (CodePointCount(line) > kMonitorWidth) {
      const size_t n = CodePointPrefixBytes(line, kMonitorWidth);
      AppendMonitor(std::string(line.substr(0, n)), color);
      line.remove_prefix(n);
    }
    AppendMonitor(std::string(line), color);
  }
  const size_t excess =
      State.MonitorLines.size() > kMonitorLineLimit ? State.MonitorLines.size() - kMonitorLineLimit : 0;
  // The oldest lines go, but not the start's notices above them.
  const size_t kept = std::min(State.MonitorKeptLines, State.MonitorLines.size() - excess);
  for (size_t i = 0; i < excess; ++i) {
    State.MonitorHighlighter.DeleteLine(static_cast<int32_t>(kept));
    State.MonitorSync.LineDeleted(static_cast<int32_t>(kept));
  }
  const auto from = State.MonitorLines.begin() + static_cast<std::ptrdiff_t>(kept);
  State.MonitorLines.erase(from, from + static_cast<std::ptrdiff_t>(excess));
  if (State.MonitorCarryLine >= 0) State.MonitorCarryLine = std::max<int32_t>(-1, State.MonitorCarryLine - static_cast<int32_t>(excess));
  View.UpdateMonitorPane();  // once per call, not once per line
}

void TChannelOutput::KeepStartNotices() {
  State.MonitorKeptLines = std::min(State.MonitorLines.size(), kStartNoticeLines);
}

void TChannelOutput::EmptyChannel(int32_t c) {
  TChannelRecord& ch = State.Channel(c);
  ch.ChannelBuffers.clear();
  ch.ChannelPartialLines.clear();
  ch.ChannelPartialLineIndex = -1;
}

void TChannelOutput::ClearAllChannels() {
  for (int32_t c = 0; c < State.ChannelCount; ++c) EmptyChannel(c);
  if (State.ValidChannel(State.CurrentChannel)) View.ShowChannelPane();
}

void TChannelOutput::ClearChannel(int32_t c) {
  if (!State.ValidChannel(c)) return;
  EmptyChannel(c);
  if (c == State.CurrentChannel) View.ShowChannelPane();
}

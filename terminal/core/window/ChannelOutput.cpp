#include "terminal/core/window/ChannelOutput.h"

#include "terminal/core/window/TerminalText.h"

void TChannelOutput::AppendChannelLine(int32_t c, std::string line, TColor color) {
  auto& buf = State.ChannelBuffers[static_cast<size_t>(c)];
  const auto index = static_cast<int32_t>(buf.size());
  buf.push_back(std::move(line));
  State.ChannelHighlighters[static_cast<size_t>(c)].SetLineColors(index, ThemeColors.ColorChannelBack,
                                                                  color);
  if (c == State.CurrentChannel) State.ChannelPaneSync.LinesAppendedAt(index);
}

void TChannelOutput::DeleteChannelLine(int32_t c, int32_t index) {
  auto& buf = State.ChannelBuffers[static_cast<size_t>(c)];
  buf.erase(buf.begin() + index);
  State.ChannelHighlighters[static_cast<size_t>(c)].DeleteLine(index);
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
  if (!State.ValidChannel(c)) {
    // A message box here would open inside the poll tick, once per piece
    // a station sends; a monitor line tells the same without blocking.
    AddMonitorLine("Ungültiger Kanalindex: " + std::to_string(c), ThemeColors.ColorMonitorAlert);
    return;
  }
  const std::string t = EnsureUtf8(text);
  if (t.empty()) return;
  const auto ci = static_cast<size_t>(c);
  std::string& partial = State.ChannelPartialLines[ci];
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

  int32_t& partialIndex = State.ChannelPartialLineIndex[ci];
  if (partialIndex != -1) {
    // The old partial line stood before the lines just appended, which now
    // hold its text.
    if (partialIndex >= 0 && partialIndex < static_cast<int32_t>(State.ChannelBuffers[ci].size())) {
      DeleteChannelLine(c, partialIndex);
    }
    partialIndex = -1;
  }
  if (!partial.empty()) {
    partialIndex = static_cast<int32_t>(State.ChannelBuffers[ci].size());
    AppendChannelLine(c, partial, color);
  }
  if (c != State.CurrentChannel) ++State.ChannelUnread[ci];

  while (State.ChannelBuffers[ci].size() > kChannelLineLimit) {
    DeleteChannelLine(c, 0);
    if (partialIndex > 0) --partialIndex;
    else if (partialIndex == 0) partialIndex = -1;  // its text returns with the next addition
  }
  if (c == State.CurrentChannel) View.UpdateChannelPane();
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
  for (size_t i = 0; i < excess; ++i) {
    State.MonitorHighlighter.DeleteLine(0);
    State.MonitorSync.LineDeleted(0);
  }
  State.MonitorLines.erase(State.MonitorLines.begin(),
                           State.MonitorLines.begin() + static_cast<std::ptrdiff_t>(excess));
  View.UpdateMonitorPane();  // once per call, not once per line
}

void TChannelOutput::EmptyChannel(int32_t c) {
  const auto ci = static_cast<size_t>(c);
  State.ChannelBuffers[ci].clear();
  State.ChannelPartialLines[ci].clear();
  State.ChannelPartialLineIndex[ci] = -1;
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

#pragma once
// The only ways text reaches the two panes: AddChannelText appends received
// or own text to a channel buffer, AddMonitorLine appends status and
// monitor lines. Both repair the text to UTF-8, break it into lines, wrap
// (80 and 120 code points), colour each line and keep the last 300 and 150
// lines. The buffer is the truth; the view only shows it.
#include "terminal/core/window/VantrelleState.h"
#include "terminal/core/window/VantrelleView.h"

#include <string>
#include <string_view>

// How a pane shows a line of the buffers: a station's control characters
// are seen, not obeyed (no bell, no escape sequence, no reversed text, none
// carried along by a copy). The C0 controls but TAB and DEL become their
// ASCII name in brackets ("<ESC>", "<BEL>", "<NUL>", "<DEL>"), and the
// bidirectional embeddings, overrides and isolates (U+202A..U+202E,
// U+2066..U+2069) their code point in brackets ("<U+202E>"). The buffers and the history file keep
// the characters as they came, so a reloaded history is shown the same way.
std::string ShownLine(std::string_view line);
// Whether ShownLine changes the line.
bool HasHiddenControls(std::string_view line);
// The byte of line where a pane's column falls, the column counted in
// UTF-16 units of ShownLine(line) as the pane counts them; a column inside
// a bracketed name is its start.
size_t LineByteAtShownColumn(std::string_view line, size_t column);

class TChannelOutput {
public:
  static constexpr size_t kChannelLineLimit = 300;
  static constexpr size_t kMonitorLineLimit = 150;
  static constexpr size_t kChannelWidth = 80;
  static constexpr size_t kMonitorWidth = 120;
  // At most this many of the lines the start wrote stay at the head of the
  // monitor (KeepStartNotices): enough for every file it can find wrong,
  // few enough to leave the monitor its scrolling lines.
  static constexpr size_t kStartNoticeLines = 20;

  TChannelOutput(TVantrelleState& state, IVantrelleView& view) : State(state), View(view) {}

  // channel is 0-based (TNC channel minus one). An index outside the
  // channels is reported as a monitor line: it may come from a station.
  // A CR that opens text while no partial line is shown adds nothing: it
  // only makes sure the text starts on a line of its own.
  void AddChannelText(int32_t channel, std::string_view text, TColor color);
  void AddMonitorLine(std::string_view text, TColor color);

  // The same for bytes as the TNC delivers them: a character cut between
  // two pieces is held back until its rest arrives (per channel, and once
  // for the monitor), so it is shown whole. Every line break of a
  // station's text is shown, a leading CR too.
  void AddReceivedText(int32_t channel, std::string_view bytes, TColor color);
  void AddReceivedMonitorText(std::string_view bytes, TColor color);

  // A notice on a line of its own (after an empty line when blankBefore):
  // a partial received line before it stays where it is.
  void AddLineOfItsOwn(int32_t channel, std::string_view line, TColor color, bool blankBefore);

  // Appends line to channel's buffer in pieces of at most width code points.
  void AddWrappedLines(int32_t channel, std::string_view line, TColor color, size_t width);

  // The start is over: what it wrote to the monitor (what it found wrong
  // with the operator's files), up to kStartNoticeLines lines, stays at the
  // monitor's head, and the monitor's last lines scroll beneath it, however
  // much the TNC or the stations bring. The operator can still delete them.
  void KeepStartNotices();

  // Empty the buffers (all, or one 0-based channel), partial lines too; the
  // colour stores and unread counts stay as they are.
  void ClearAllChannels();
  void ClearChannel(int32_t channel);

private:
  void AppendText(int32_t channel, std::string_view text, TColor color);
  void AppendChannelLine(int32_t channel, std::string line, TColor color);
  void DeleteChannelLine(int32_t channel, int32_t index);
  void AppendMonitor(std::string line, TColor color);
  void EmptyChannel(int32_t channel);
  void KeepLineLimit(int32_t channel);

  TVantrelleState& State;
  IVantrelleView& View;
};

/*
 * Gives the window logic a view it can query afterwards: TRecordingView implements IVantrelleView
 * by storing each call's arguments, counts and texts in public fields a test reads directly. Both
 * panes are kept as TShownLines of text and colours, rebuilt from the state's buffers and
 * highlighters: a full show copies every line, an update applies the pending TPaneSync through
 * ApplySync. Either way the sync record is cleared after it is used, so each change reaches the
 * pane once. TFakeTerminalDriver stands in for the TNC link and appends each command, info frame
 * and chunked text to a log the test owns.
 */
#pragma once
// A view for the window logic tests: it keeps what the panes would show by
// applying the recorded changes the way the Qt panes do, so a test can
// compare what is shown with the buffers.
#include "terminal/core/window/VantrelleState.h"
#include "terminal/core/window/VantrelleView.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

struct TShownLine {
  std::string Text;
  TColor Back, Fore;
  bool operator==(const TShownLine&) const = default;
};
using TShownLines = std::vector<TShownLine>;

// Copies lines from index from to the end, each paired with the colours the highlighter gives for
// that same line number.
inline TShownLines ShownFrom(const TTextLines& lines, const TTerminalHighlighter& hl, size_t from = 0) {
  TShownLines out;
  for (size_t i = from; i < lines.size(); ++i) {
    const auto c = hl.LineColors(static_cast<int32_t>(i));
    out.push_back({lines[i], c.Back, c.Fore});
  }
  return out;
}

inline void ApplySync(TShownLines& pane, const TTextLines& lines, const TTerminalHighlighter& hl, TPaneSync& sync) {
  const size_t drop = std::min(pane.size(), static_cast<size_t>(sync.Dropped));
  pane.erase(pane.begin(), pane.begin() + static_cast<std::ptrdiff_t>(drop));
  if (sync.Dirty != INT32_MAX) {
    pane.resize(std::min(pane.size(), static_cast<size_t>(sync.Dirty)));
    const TShownLines tail = ShownFrom(lines, hl, pane.size());
    pane.insert(pane.end(), tail.begin(), tail.end());
  }
  // Clearing here keeps the next update from replaying the same drop and refill.
  sync.Clear();
}

class TRecordingView : public IVantrelleView {
public:
  explicit TRecordingView(TVantrelleState& state) : State(state) {}

  void ShowChannelPane() override {
    ++FullShows;
    const auto c = static_cast<size_t>(State.CurrentChannel);
    ChannelPane = ShownFrom(State.Channel(c).ChannelBuffers, State.Channel(c).ChannelHighlighters);
    // The full copy already includes every pending change, so the sync is cleared to keep the next
    // update from applying them a second time.
    State.ChannelPaneSync.Clear();
  }
  void UpdateChannelPane() override {
    ++ChannelUpdates;
    const auto c = static_cast<size_t>(State.CurrentChannel);
    ApplySync(ChannelPane, State.Channel(c).ChannelBuffers, State.Channel(c).ChannelHighlighters, State.ChannelPaneSync);
  }
  void UpdateMonitorPane() override {
    ++MonitorUpdates;
    ApplySync(MonitorPane, State.MonitorLines, State.MonitorHighlighter, State.MonitorSync);
  }
  void SetStatusPanel(int index, const std::string& text) override {
    Panels[index] = text;
    PanelHistory[index].push_back(text);
  }
  void CreateChannelButtons(int count) override { Buttons = count; }
  void SetChannelButtonDown(int index) override { ButtonDown = index; }
  void FocusInput() override { ++Focused; }
  int ChannelPaneHeight() const override { return PaneHeight; }
  void SetChannelPaneHeight(int px) override { PaneHeight = px; }
  std::string InputText() const override { return Input; }
  void SetInputText(const std::string& text, int caret) override {
    Input = text;
    Caret = caret;
  }
  void SetPaneColors(TColor channelBack, TColor monitorBack, TColor inputBack, TColor inputText) override {
    Colors = {channelBack, monitorBack, inputBack, inputText};
  }
  void ShowNotice(const std::string& text) override { Notices.push_back(text); }
  void SetChannelCaption(int index, const std::string& text, TColor color) override {
    Captions[index] = {text, color};
  }
  void SetBusyCursor(bool busy) override { Busy = busy; }
  // Records the question, runs WhileAsking in place of a dialog's own event loop so a test can
  // change state mid-question, then gives the preset Answer.
  bool AskYesNo(const std::string& text) override {
    Questions.push_back(text);
    if (WhileAsking) WhileAsking();  // what the question's own event loop lets happen
    return Answer;
  }
  void SetPollTimer(bool on) override { PollTimerOn = on; }
  void SetLinkQueryTimer(bool on, int intervalMs) override {
    LinkQueryTimerOn = on;
    LinkQueryInterval = intervalMs;
  }

  // The monitor pane's texts alone, in order, for comparing with expected lines.
  std::vector<std::string> MonitorTexts() const {
    std::vector<std::string> t;
    for (const auto& l : MonitorPane) t.push_back(l.Text);
    return t;
  }

  TVantrelleState& State;
  TShownLines ChannelPane, MonitorPane;
  int FullShows = 0, ChannelUpdates = 0, MonitorUpdates = 0, Focused = 0;
  std::map<int, std::string> Panels;
  std::map<int, std::vector<std::string>> PanelHistory;  // every text, in order
  // ButtonDown stays -1 until SetChannelButtonDown is called; PaneHeight starts at 300 and changes
  // only through SetChannelPaneHeight.
  int Buttons = 0, ButtonDown = -1, PaneHeight = 300, Caret = 0;
  std::string Input;
  std::vector<TColor> Colors;
  std::vector<std::string> Notices;
  std::map<int, std::pair<std::string, TColor>> Captions;
  bool Busy = false, Answer = true, PollTimerOn = false, LinkQueryTimerOn = false;
  std::function<void()> WhileAsking;
  int LinkQueryInterval = 0;
  std::vector<std::string> Questions;
};

// Records what the logic sends to the TNC.
#include "terminal/core/session/TerminalDriver.h"

struct TSentBlock {
  char Kind;  // 'C' command, 'I' info, 'T' chunked text
  int32_t Channel;
  std::string Data;
  bool operator==(const TSentBlock&) const = default;
};

// Each send only appends to Log, which the test owns and must keep alive; SendInfo and
// SendTextChunked report success every time.
class TFakeTerminalDriver : public ITerminalDriver {
public:
  explicit TFakeTerminalDriver(std::vector<TSentBlock>* log, bool hostmode = true) : Log(log), Host(hostmode) {}
  bool InHostmode() const override { return Host; }
  void SendCommand(int32_t channel, const std::string& cmd) override { Log->push_back({'C', channel, cmd}); }
  bool SendInfo(int32_t channel, const std::string& data) override { Log->push_back({'I', channel, data}); return true; }
  bool SendTextChunked(int32_t channel, const std::string& text) override { Log->push_back({'T', channel, text}); return true; }
  // Open while a resync looks for the TNC again: what is given waits.
  bool Active() const override { return Host || Resyncing; }
  // A channel counts as connected when it is 1 or above and not in Unlinked, so channel 0 never
  // does.
  TChannelStatus GetChannelStatus(int32_t channel) const override {
    TChannelStatus st;
    st.Connected = channel >= 1 && !Unlinked.count(channel);
    return st;
  }
  std::vector<TSentBlock>* Log;
  bool Host;
  bool Resyncing = false;
  // Connection channels without a link (every other one has one).
  std::set<int32_t> Unlinked;
};

#pragma once
// The main window's shared state: the per-channel arrays (ChannelCount
// elements, index = TNC channel minus one) and the window's fields. Owned by
// the window, passed by reference to the logic classes; GUI thread only.
#include "common/UniqueFd.h"
#include "terminal/core/session/TerminalDriver.h"
#include "terminal/core/window/TerminalHighlighter.h"

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using TTextLines = std::vector<std::string>;

// What changed in a buffer since its pane last showed it: drop the pane's
// first Dropped lines, then replace its lines from Dirty on with the
// buffer's. The pane applies it and calls Clear.
struct TPaneSync {
  int32_t Dropped = 0;
  int32_t Dirty = INT32_MAX;
  void LineDeleted(int32_t index);
  void LinesAppendedAt(int32_t index) { if (index < Dirty) Dirty = index; }
  void Reset() { Dropped = 0; Dirty = 0; }  // redraw everything
  void Clear() { Dropped = 0; Dirty = INT32_MAX; }
  bool Changed() const { return Dropped != 0 || Dirty != INT32_MAX; }
};

// The six numbers of a WA8DED "L" answer, in answer order.
struct TChannelStatusData {
  int32_t StatusNotDisplayed = 0;
  int32_t RxNotDisplayed = 0;
  int32_t TxNotSent = 0;
  int32_t Unacked = 0;
  int32_t Tries = 0;
  int32_t LinkState = 0;
  bool Valid = false;
};

struct TEditorBounds {
  int32_t Left = -1, Top = -1, Right = -1, Bottom = -1;
};

struct TVantrelleState {
  int32_t ChannelCount = 1;
  int32_t CurrentChannel = 0;

  std::vector<TTextLines> ChannelBuffers;
  std::vector<TTerminalHighlighter> ChannelHighlighters;
  std::vector<std::string> ChannelPartialLines;
  std::vector<int32_t> ChannelPartialLineIndex;
  std::vector<int32_t> ChannelUnread;
  std::vector<std::string> ChannelRemoteCalls;
  std::vector<bool> ConnectPending;
  std::vector<uint64_t> RttStartTicks;
  std::vector<std::string> RttTokens, RttSentTokens;
  std::vector<bool> WriteModeActive;
  // The open capture file of a running write mode (created by WRITE).
  std::vector<TUniqueFd> WriteModeStreams;
  std::vector<std::string> WriteModeFileNames;
  std::vector<int32_t> BridgePartner, BridgePending;
  // The station on each side when the bridge formed: traffic is relayed
  // only while exactly these stations are still connected.
  std::vector<std::string> BridgeCalls;
  std::vector<TChannelStatusData> ChannelStatus;
  std::vector<std::string> AutoBinSendReplies, AutoBinSendProgress;

  // The monitor pane's lines are kept here; the pane shows them.
  TTextLines MonitorLines;
  TTerminalHighlighter MonitorHighlighter;

  // Changes not yet shown: the channel pane (CurrentChannel) and the monitor.
  TPaneSync ChannelPaneSync;
  TPaneSync MonitorSync;

  std::unique_ptr<ITerminalDriver> Driver;

  uint64_t LastLinkQueryTick = 0, LastBufferQueryTick = 0, LastCaptionTick = 0, LastModeQueryTick = 0;
  bool BufferQueryPending = false;
  int32_t FreeBuffers = 0;

  std::string LastConnectCall, LastConnectVia;
  std::string BeaconCall, BeaconText, BeaconVia;
  int32_t BeaconInterval = 0, BeaconMinutes = 0;

  bool CommandMode = false;
  bool SettingsOpen = false;
  bool Closing = false;
  bool ShowClock = false;
  int32_t LogoStep = 0;
  TEditorBounds EditorBounds;

  bool ValidChannel(int32_t c) const { return c >= 0 && c < ChannelCount; }
};

// 1 when count is outside 1..10.
int32_t ClampChannelCount(int32_t count);

// Sizes every per-channel array to ChannelCount with its value at creation:
// empty buffers, new colour stores, no partial lines, nothing unread, bridges
// -1, remote calls from the settings; CurrentChannel 0.
void SizeChannelArrays(TVantrelleState& state);

#pragma once
// The main window's shared state: one record per channel (ChannelCount
// records, index = TNC channel minus one) and the window's fields. Owned by
// the window, passed by reference to the logic classes; GUI thread only.
#include "common/StationStoreBudget.h"
#include "common/UniqueFd.h"
#include "terminal/core/session/ChannelSendQueue.h"
#include "terminal/core/session/TerminalDriver.h"
#include "terminal/core/session/WriteFolderUse.h"
#include "terminal/core/window/ChannelTable.h"
#include "terminal/core/window/TerminalHighlighter.h"

#include <climits>
#include <cstdint>
#include <memory>
#include <span>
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

// A foreign round-trip token this station sent back, and when.
struct TRttReflection {
  std::string Token;
  uint64_t Ticks = 0;
};

// Everything the window keeps for one channel. A new per-channel field is
// a member here with its value at creation as initialiser; nothing else
// has to know about it.
struct TChannelRecord {
  TTextLines ChannelBuffers;
  TTerminalHighlighter ChannelHighlighters;
  std::string ChannelPartialLines;
  int32_t ChannelPartialLineIndex = -1;
  int32_t ChannelUnread = 0;
  std::string ChannelRemoteCalls;
  // The call a link answer found gone before the driver's disconnect came:
  // the notice of that end still names the station. A connect attempt
  // forgets it.
  std::string ChannelEndingCall;
  bool ConnectPending = false;
  uint64_t RttStartTicks = 0;
  std::string RttTokens, RttSentTokens;
  // Foreign tokens sent back lately: each goes back once, so two stations
  // that both send tokens back cannot keep one going between them.
  std::vector<TRttReflection> RttReflected;
  bool WriteModeActive = false;
  // The open capture file of a running write mode (created by WRITE).
  TUniqueFd WriteModeStreams;
  std::string WriteModeFileNames;
  int32_t BridgePartner = -1, BridgePending = -1;
  // The station on each side when the bridge formed: traffic is relayed
  // only while exactly these stations are still connected.
  std::string BridgeCalls;
  // And the links (the driver's ChannelLink) they were on: a station that
  // left and came back is on another link, with no bridge.
  uint64_t BridgeLink = 0;
  // With a pending bridge: the call of the station that asked for it; the
  // bridge forms only while that station is still connected.
  std::string BridgePendingCall;
  // With a pending bridge: the station it is to reach, as the connect
  // command named it; the station that asked is told of it if it fails.
  std::string BridgeTarget;
  // The connection was asked for by a station (the far side of a bridge):
  // its text is relayed, never taken as remote commands.
  bool ConnectMadeByBridge = false;
  // Counts connects and disconnects, so work begun for one connection
  // (a remote command's late answer) can tell it is still the same one.
  uint64_t ConnectionSerial = 0;
  TChannelStatusData ChannelStatus;
  std::string AutoBinSendReplies, AutoBinSendProgress;
  // The start of a character the last received piece ended in.
  std::string ReceivedUtf8Carry;
};

struct TVantrelleState {
  int32_t ChannelCount = 1;
  int32_t CurrentChannel = 0;

  // The record of a 0-based channel (the driver's channel minus one);
  // throws std::out_of_range for any index outside the channels.
  TChannelRecord& Channel(int32_t index) { return Channels.At(index); }
  const TChannelRecord& Channel(int32_t index) const { return Channels.At(index); }
  std::span<TChannelRecord> AllChannels() { return Channels.All(); }
  std::span<const TChannelRecord> AllChannels() const { return Channels.All(); }
  bool ValidChannel(int32_t index) const { return Channels.Valid(index); }

  // The monitor pane's lines are kept here; the pane shows them.
  TTextLines MonitorLines;
  TTerminalHighlighter MonitorHighlighter;
  // As ReceivedUtf8Carry, for monitored frames, and the monitor line the
  // frame that ended in it became (-1: none).
  std::string MonitorUtf8Carry;
  int32_t MonitorCarryLine = -1;
  // The first lines of the monitor that its line limit passes over: the
  // notices of the start (TChannelOutput::KeepStartNotices).
  size_t MonitorKeptLines = 0;

  // Changes not yet shown: the channel pane (CurrentChannel) and the monitor.
  TPaneSync ChannelPaneSync;
  TPaneSync MonitorSync;

  std::unique_ptr<ITerminalDriver> Driver;
  // Text for a station goes out through here: it waits while a file is
  // being sent on its channel. The transfers use Driver directly.
  TChannelSendQueue Outgoing{Driver};
  // What each station has made us store today; none: nothing is counted
  // (the window makes it, logic tests may).
  std::shared_ptr<TStationStoreBudget> StoreBudget;
  // What the text uploads hold in the write folder, read once and kept.
  TWriteFolderUse WriteFolderUse;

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

private:
  friend void CreateChannelRecords(TVantrelleState& state);
  TChannelTable<TChannelRecord> Channels;
};

// The channels a window can have; settings.ini may say anything.
inline constexpr int32_t kFewestChannels = 1, kMostChannels = 10;

// count brought into kFewestChannels..kMostChannels: the nearer end when
// it is outside.
int32_t ClampChannelCount(int32_t count);

// What the monitor says at start when the configured count is not the one
// the window runs with; empty when it is.
std::string ChannelCountNotice(int32_t configured);

// ChannelCount fresh channel records, each remote call from the settings;
// CurrentChannel 0.
void CreateChannelRecords(TVantrelleState& state);

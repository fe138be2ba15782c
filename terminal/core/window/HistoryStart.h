#pragma once
// The channel history at start: a theme change empties it, the clear
// setting deletes it, otherwise it is loaded.
#include "terminal/core/window/ChannelHistory.h"
#include "terminal/core/window/ChannelOutput.h"
#include "terminal/core/window/VantrelleState.h"
#include "terminal/core/window/VantrelleView.h"

#include <string>

// After ApplyTheme: a theme whose colours differ from the last applied
// one's empties every channel and the history; then the history is emptied
// (ClearChannels set) or loaded. A history file is deleted to empty it, a
// link to one has the file it leads to emptied. Problems are reported in
// the monitor pane.
void StartChannelHistory(TVantrelleState& state, TChannelOutput& output, TChannelHistory& history,
                         IVantrelleView& view);

// SaveDir + "qso.json".
std::string HistoryFilePath();

#pragma once
// The channel history at start: a theme change empties it, the clear
// setting deletes it, otherwise it is loaded.
#include "terminal/core/window/ChannelHistory.h"
#include "terminal/core/window/ChannelOutput.h"
#include "terminal/core/window/VantrelleState.h"
#include "terminal/core/window/VantrelleView.h"

#include <string>

// After ApplyTheme: a theme other than the last applied one empties every
// channel and deletes the history; then qso.json is deleted (ClearChannels
// set) or loaded. Problems are reported in the monitor pane.
void StartChannelHistory(TVantrelleState& state, TChannelOutput& output, TChannelHistory& history,
                         IVantrelleView& view);

// SaveDir + "qso.json".
std::string HistoryFilePath();

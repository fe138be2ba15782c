#pragma once
// The main window's start and stop steps that need no widgets: theme,
// history at start, the driver's creation, the logo texts, the TNC menu
// captions and what the window keeps in the settings when it closes.
#include "common/Clock.h"
#include "terminal/core/window/ChannelHistory.h"
#include "terminal/core/window/ChannelOutput.h"
#include "terminal/core/session/TerminalDriver.h"
#include "terminal/core/window/VantrelleState.h"
#include "terminal/core/window/VantrelleView.h"

#include <string>

// ThemeColors := the colours of AppConfig's theme; the panes and the input
// line take their backgrounds and text colour from them.
void ApplyTheme(IVantrelleView& view);

// After ApplyTheme: a theme other than the last applied one empties every
// channel and deletes the history; then qso.json is deleted (ClearChannels
// set) or loaded. Problems are reported in the monitor pane.
void StartChannelHistory(TVantrelleState& state, TChannelOutput& output, TChannelHistory& history,
                         IVantrelleView& view);

// SaveDir + "qso.json".
std::string HistoryFilePath();

// The driver for the stored link, when none exists. A kind the factory does
// not know is reported ("[TNC] Unbekannter Transport: N") and leaves the
// driver empty, so the program still starts.
void CreateDriver(TVantrelleState& state, const TDriverFactory& factory, TChannelOutput& output);

// The logo text of a step 0..5.
std::string LogoCaption(int32_t step, const TLocalTime& now);
// LogoStep one on (0 after 5), then its caption.
std::string NextLogoCaption(TVantrelleState& state, const TLocalTime& now);

struct TTncMenuCaptions {
  std::string Open, Close, Reopen;
};
// By the link kind as stored (4 AGWPE), the port named in the captions.
TTncMenuCaptions TncMenuCaptions(int32_t transport, const std::string& port);

struct TWindowGeometry {
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
};
// The window's fields that outlive the run go into AppConfig.
void StoreWindowSettings(const TVantrelleState& state, const TWindowGeometry& geometry, int32_t paneHeight,
                         bool echoChecked, bool remoteChecked);

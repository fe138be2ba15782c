#pragma once
// The rules of the main window's small windows and menu items that need no
// widgets: the clearing questions, the TNC command dialog's hint and what a
// sent command reports, the editor's 80-column width, the clock panel's
// place and the station-text buttons of the settings dialog.
#include "terminal/core/session/TerminalDriver.h"

#include <cstdint>
#include <string>

extern const char* const kConfirmCaption;    // "Bestätigung"
extern const char* const kClearAllQuestion;  // "Inhalt Aller Kanäle wirklich löschen?"
// "Kanalinhalt N wirklich löschen?" with N = channel + 1 (channel 0-based).
std::string ClearChannelQuestion(int32_t channel);

// The hint above the command field, by the kind of driver.
std::string CommandDialogHint(bool agwpe);

// What sending an operator's TNC command reports.
struct TTncCommandReport {
  bool Sent = false;
  std::string StatusText;   // status panel 7
  std::string MonitorLine;  // in the monitor's alert colour
};
// Sends command on channel 0 (the TNC itself) when the driver is in host
// mode; the report says when it was not sent.
TTncCommandReport SendTncCommand(ITerminalDriver& driver, bool agwpe, const std::string& command);

// The editor's memo width for exactly 80 columns: 80 letters "M" of
// mWidth pixels, its frame (never below 0) and 17 for a vertical scroll
// bar. -1 when mWidth < 1 (nothing changes then).
int32_t EditorWidthFor80Columns(int32_t mWidth, int32_t border, bool verticalScrollBar);

struct TPoint {
  int32_t X = 0, Y = 0;
  bool operator==(const TPoint&) const = default;
};
// The clock panel 19 pixels from the right edge of the client area, 107
// from the top.
TPoint ClockPanelPosition(int32_t clientWidth, int32_t panelWidth);

// A station text the settings dialog edits.
struct TStationTextFile {
  const char* FileName;    // in DataDir
  const char* SavedText;   // the message after saving
};
extern const TStationTextFile kConnectTextFile;     // ctext.txt
extern const TStationTextFile kDisconnectTextFile;  // dtext.txt
extern const TStationTextFile kStationInfoFile;     // info.txt

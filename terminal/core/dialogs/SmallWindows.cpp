/*
 * Supplies the widget-free texts and numbers behind the main window's small dialogs: the clearing
 * questions, the command dialog's hint, the report of an operator's TNC command, the editor width
 * for 80 columns and the clock panel's position. Each function stands alone and keeps no state.
 */
#include "terminal/core/dialogs/SmallWindows.h"

#include <algorithm>

const char* const kConfirmCaption = "Bestätigung";
const char* const kClearAllQuestion = "Inhalt Aller Kanäle wirklich löschen?";

const TStationTextFile kConnectTextFile{"ctext.txt", "CText Gespeichert..."};
const TStationTextFile kDisconnectTextFile{"dtext.txt", "DText Gespeichert..."};
const TStationTextFile kStationInfoFile{"info.txt", "Info Gespeichert..."};

std::string ClearChannelQuestion(int32_t channel) {
  // The channel is 0-based here but shown 1-based, so channel 0 asks about "Kanalinhalt 1".
  return "Kanalinhalt " + std::to_string(channel + 1) + " wirklich löschen?";
}

std::string CommandDialogHint(bool agwpe) {
  if (agwpe) {
    return "AGWPE-Kommandos:\n@R=Version, @G=Ports, @H <p>=Heard,\n@P <p>=Port, @B=Outstanding, C <ziel>=Connect, "
           "D=Disconnect,\nM/K=Monitor-Toggle";
  }
  return "WA8DED-Kommandos: siehe Handbuch (M, E, U, T, R)";
}

TTncCommandReport SendTncCommand(ITerminalDriver& driver, bool agwpe, const std::string& command) {
  TTncCommandReport r;
  // Host mode is checked before sending: outside it nothing reaches the driver and both report
  // texts get the "nicht gesendet" suffix.
  r.Sent = driver.InHostmode();
  if (r.Sent) driver.SendCommand(0, command);
  // The driver drops a command silently outside host mode; the operator
  // must not read it as sent.
  const std::string notSent = r.Sent ? "" : " – nicht gesendet (kein Hostmode)";
  r.StatusText = "Kommando: " + command + notSent;
  r.MonitorLine = (agwpe ? "AGWPE-Kommando: \"" : "TNC-Kommando Kanal 0: \"") + command + "\"" + notSent;
  return r;
}

int32_t EditorWidthFor80Columns(int32_t mWidth, int32_t border, bool verticalScrollBar) {
  if (mWidth < 1) return -1;
  // A negative border counts as 0; e.g. mWidth 8, border 4 with a scroll bar gives 640 + 4 + 17 =
  // 661.
  return 80 * mWidth + std::max(border, 0) + (verticalScrollBar ? 17 : 0);
}

// For example clientWidth 800 and panelWidth 100 give X = 681, Y = 107.
TPoint ClockPanelPosition(int32_t clientWidth, int32_t panelWidth) { return {clientWidth - panelWidth - 19, 107}; }

#pragma once
// Reading a WA8DED link message ("(1) CONNECTED to DL1ABC-5 via DB0XYZ",
// "(2) DISCONNECTED fm ...", "LINK RESET fm ...", "LINK FAILURE with ...")
// into a channel status: connected or not, and the other station: its
// whole AX.25 address (call and SSID), never the via list after it.
#include "driver/uHostmodeTypes.h"

#include <string>

// A connect text that names nobody ("(1) CONNECTED to ") gives Connected
// with an empty call: a line of the TNC's, not a connect.
TChannelStatus ParseLinkStatusText(const std::string& text);

// The station a link message names ("" when it names none), as StationOf
// gives it: "(2) DISCONNECTED fm DL1ABC-1 via DB0XYZ" gives "DL1ABC-1".
std::string LinkTextCall(const std::string& text);

// The station part of a call as the TNC names it: "dl1abc-2 via DB0XYZ"
// gives "DL1ABC-2" (the whole address, upper case, "-0" the same as none);
// the via list after it is the path, no part of the name.
std::string StationOf(const std::string& text);
// Two calls name one station (their whole addresses are equal).
bool SameStation(const std::string& a, const std::string& b);

// A connect command ("C call [via ...]"; "C" alone asks the state).
bool IsConnectRequest(const std::string& cmd);
// The station a connect command calls ("C dl1abc-2 DB0XYZ" gives "DL1ABC-2").
std::string ConnectRequestStation(const std::string& cmd);

// False for a message that only tells of the running link ("FRAME REJECT
// fm|to CALL (xxxxxx)", "PID changed to (xx)"): it neither makes nor ends
// one and is only the TNC's line. True for the others (CONNECTED, LINK
// RESET, DISCONNECTED, LINK FAILURE, BUSY fm).
bool IsLinkChangeText(const std::string& text);

// The message ends a link or the connect in setup ("DISCONNECTED", "LINK
// FAILURE", "BUSY fm": the station refused it), as opposed to one that
// tells of a link ("CONNECTED", "LINK RESET").
bool IsLinkEndText(const std::string& text);
// "LINK RESET": the link goes on, with the same station; no end.
bool IsLinkResetText(const std::string& text);

#pragma once
// Reading a WA8DED link message ("(1) CONNECTED to DL1ABC-5 via DB0XYZ",
// "(2) DISCONNECTED fm ...", "LINK RESET fm ...", "LINK FAILURE with ...")
// into a channel status: connected or not, and the other station's call
// without SSID.
#include "driver/uHostmodeTypes.h"

#include <string>

// A connect text that names nobody ("(1) CONNECTED to ") gives Connected
// with an empty call: a line of the TNC's, not a connect.
TChannelStatus ParseLinkStatusText(const std::string& text);

// The station a link message names, without SSID ("" when it names none):
// "(2) DISCONNECTED fm DL1ABC-1" gives "DL1ABC".
std::string LinkTextCall(const std::string& text);

// False for a message that only tells of the running link ("FRAME REJECT
// fm|to CALL (xxxxxx)", "PID changed to (xx)"): it neither makes nor ends
// one and is only the TNC's line. True for the others (CONNECTED, LINK
// RESET, DISCONNECTED, LINK FAILURE, BUSY fm).
bool IsLinkChangeText(const std::string& text);

// The message ends a link ("DISCONNECTED", "LINK FAILURE"), as opposed to
// one that changes nothing or only refuses a connect ("BUSY fm").
bool IsLinkEndText(const std::string& text);

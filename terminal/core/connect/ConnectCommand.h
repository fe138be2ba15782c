#pragma once
// The host-mode connect command and the small texts around it, shared by
// the connect button, the CQ beacon and the unproto dialog.
#include <cstdint>
#include <string>

// "C " + call, then the path: for an AGWPE driver " VIA " + via as typed
// (digipeaters separated by commas); for the WA8DED drivers every comma
// becomes a blank and the path is trimmed ("D1, D2" gives "D1  D2"). An
// empty or blank path adds nothing. The driver appends the CR.
std::string BuildConnectCommand(const std::string& call, const std::string& via, bool agwpe);

// A command the operator typed is a connect on a connection channel: "C"
// (either case) followed by a blank and a call, leading blanks allowed.
// "C" alone only asks the TNC whom the channel is linked to.
bool IsConnectCommand(const std::string& command);

// The path hint of the dialogs: digipeaters separated by commas (AGWPE) or
// blanks (WA8DED), with or without a closing colon.
std::string ViaHint(bool agwpe, bool colon);

// The call field's key filter: Backspace and Return, "-", ":", digits and
// A..Z pass; a..z pass in upper case; every other key gives 0 (dropped).
char CallsignKeyFilter(char key);

// "dd.mm.yyyy" and "hh:nn" of a local time.
struct TLocalTime;
std::string FormatDate(const TLocalTime& t);
std::string FormatHourMinute(const TLocalTime& t);

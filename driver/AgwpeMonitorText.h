#pragma once
// Monitor text of the AGWPE driver: the line shown for a raw AX.25 frame,
// for the server's own monitor texts ("I", "S", "U", "T" frames) and the
// echo of data the driver sends while monitoring is on.
#include <string>

// "DEST>SRC:(ctl)" of a raw AX.25 frame (no flags, no checksum); empty when
// it is shorter than 15 bytes. The control field follows the last address
// field (the one with the extension bit), so digipeaters are skipped.
std::string FormatAX25Header(const std::string& raw);

// The monitor line for the server's monitor text of a frame of kind "I",
// "S", "U" or "T"; empty when nothing is to be shown.
std::string AgwpeMonitorLine(char kind, const std::string& text);

// The sent data as the TX echo shows it: CR and NUL removed, LF as "<LF>",
// trailing blanks and control characters cut.
std::string CleanTxEcho(const std::string& data);

#pragma once
// The pure parts of the "//" remote commands: splitting a received piece
// into command word and arguments, the fixed answer texts, the check of a
// connect request, the file-name cleaning and the "*"/"?" mask matcher.
#include <cstdint>
#include <string>
#include <string_view>

// One received piece read as a command line. Word is empty when the piece
// is no command (no "//" at the start of the line) or the word is empty.
struct TRemoteLine {
  std::string Line;       // the trimmed line, "//" included
  std::string Word;       // upper-cased (ASCII letters only)
  std::string Arguments;  // after the first blank, trimmed, case kept
};

// Everything before the first "> " is a prompt and dropped; the rest is
// trimmed of bytes up to 0x20 at both ends. The piece is not split at line
// ends, so two commands in one piece read as one line.
TRemoteLine ParseRemoteLine(std::string_view text);

// "<name> - Befehl ist auf dieser Station deaktiviert.\r\n".
std::string RemoteRefusal(const std::string& name);

std::string RemoteShortHelp();
// 1,289 bytes.
std::string RemoteLongHelp();

// A connect request as a station may give it: printable ASCII, at most 80
// bytes, a call ([A-Z0-9]{1,6}, optional "-" and SSID 0..15) optionally
// followed by VIA or V and one to eight digipeater calls. Letters are
// taken in either case. Neither the own call nor the requester's may
// appear. On success *command is the TNC connect command ("C " + calls).
bool ParseBridgeConnect(std::string_view arguments, const std::string& ownCall, const std::string& requesterCall,
                        std::string* command);

// A station's call: [A-Z0-9]{1,6} with an optional "-" and SSID 0..15,
// letters in either case.
bool IsStationCall(std::string_view call);

// A plain file name for the write and AutoBin folders: only the part after
// the last "/" or "\", every byte but letters, digits, ".", "-", "_" and
// blank made "_", then trimmed of blanks and dots at both ends until
// nothing changes; "unnamed.txt" when nothing is left. Never "." or "..".
std::string SanitizeFileName(std::string_view name);

// "*" any run of bytes, "?" exactly one; every other byte stands for
// itself, ASCII letters in either case. No brackets, no braces.
bool MaskMatches(std::string_view mask, std::string_view name);

// Every byte below 0x20 and 0x7F made a blank (texts from outside that go
// to a station).
std::string ReplaceControlBytes(std::string_view text);

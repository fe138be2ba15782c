/*
 * Builds the TNC connect command from a call and a path, and supplies the small texts, the call
 * key filter and the date and time formats the connect dialogs use.
 */
#include "terminal/core/connect/ConnectCommand.h"

#include "common/Clock.h"
#include "common/TextTrim.h"

namespace {
// Pads to two digits: 5 gives "05", 12 gives "12".
std::string Two(int v) { return v < 10 ? "0" + std::to_string(v) : std::to_string(v); }
}  // namespace

std::string BuildConnectCommand(const std::string& call, const std::string& via, bool agwpe) {
  std::string cmd = "C " + call;
  // A path of blanks only (a beacon path typed as " ") is no path.
  if (TrimBlanksAndControls(via).empty()) return cmd;
  // AGWPE keeps the path as typed, commas included: "C N0CCC VIA DB0AA,DB0BB".
  if (agwpe) return cmd + " VIA " + via;
  std::string path = via;
  // For the other TNCs commas become blanks: "DB0AA,DB0BB" gives "C N0CCC DB0AA DB0BB".
  for (char& c : path) {
    if (c == ',') c = ' ';
  }
  path = TrimBlanksAndControls(path);
  if (!path.empty()) cmd += " " + path;
  return cmd;
}

std::string ViaHint(bool agwpe, bool colon) {
  std::string hint = agwpe ? "(Digis, Nodes durch Komma getrennt)" : "(Digis, Nodes durch Leerzeichen getrennt)";
  if (colon) hint += ":";
  return hint;
}

// Returns the key to accept, with lower-case letters raised to upper case, or 0 to drop it.
char CallsignKeyFilter(char key) {
  if (key == '\b' || key == '\r' || key == '-' || key == ':') return key;
  if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) return key;
  if (key >= 'a' && key <= 'z') return static_cast<char>(key - 'a' + 'A');
  return 0;
}

std::string FormatDate(const TLocalTime& t) {
  return Two(t.Day) + "." + Two(t.Month) + "." + std::to_string(t.Year);
}

std::string FormatHourMinute(const TLocalTime& t) { return Two(t.Hour) + ":" + Two(t.Minute); }

// True for a "C" or "c" with a blank after it and then something that is not a blank: " c N0CCC"
// is true, "CQ" and "C   " are false.
bool IsConnectCommand(const std::string& command) {
  size_t i = command.find_first_not_of(' ');
  if (i == std::string::npos || (command[i] != 'C' && command[i] != 'c')) return false;
  ++i;
  if (i >= command.size() || command[i] != ' ') return false;
  return command.find_first_not_of(' ', i) != std::string::npos;
}

#include "driver/LinkStatusText.h"

#include "common/CallSign.h"
#include "common/TextTrim.h"

#include <string_view>

namespace {

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// After the marker (" TO "), trimmed, when the upper-cased text holds it.
// The text has been trimmed before: a marker it ends in has lost its
// last blank, and what follows it is nothing.
bool AfterUpper(std::string& s, const char* marker) {
  const std::string u = Upper(s);
  const size_t pos = u.find(marker);
  if (pos == std::string::npos) {
    const std::string_view bare(marker, std::char_traits<char>::length(marker) - 1);
    if (u.size() < bare.size() || u.compare(u.size() - bare.size(), bare.size(), bare) != 0) return false;
    s.clear();
    return true;
  }
  s = TrimBlanksAndControls(s.substr(pos + std::char_traits<char>::length(marker)));
  return true;
}

}  // namespace

TChannelStatus ParseLinkStatusText(const std::string& text) {
  TChannelStatus st;
  const std::string u = Upper(text);
  bool connected = u.find("CONNECTED") != std::string::npos || u.find("LINK RESET") != std::string::npos;
  if (IsLinkEndText(text)) connected = false;
  st.Connected = connected;
  if (connected) st.RemoteCall = LinkTextCall(text);
  st.LinkState = connected ? 4 : 0;
  return st;
}

std::string LinkTextCall(const std::string& text) {
  std::string s = text;
  if (s.size() >= 2 && s[1] == ':') s = TrimBlanksAndControls(s.substr(2));
  if (s.size() >= 3 && s[0] == '(' && s[2] == ')') s = TrimBlanksAndControls(s.substr(3));
  if (size_t p = s.find(" via "); p != std::string::npos) s = TrimBlanksAndControls(s.substr(0, p));
  // The call follows one of the markers; a text without one names
  // nobody ("(1) CONNECTED" would give the station "CONNECTED").
  bool named = AfterUpper(s, " TO ");
  named = AfterUpper(s, " WITH ") || named;
  named = AfterUpper(s, " FM ") || named;
  if (size_t p = s.find(" - "); p != std::string::npos) s = TrimBlanksAndControls(s.substr(0, p));
  return named ? StationOf(s) : std::string();
}

std::string StationOf(const std::string& text) {
  std::string s = TrimBlanksAndControls(text);
  // "CALL via DIGI DIGI": the call is the first word; "CALL,DIGI" too.
  const size_t end = s.find_first_of(" ,\t");
  if (end != std::string::npos) s.resize(end);
  return CallKey(s);
}

bool SameStation(const std::string& a, const std::string& b) { return StationOf(a) == StationOf(b); }

bool IsConnectRequest(const std::string& cmd) {
  const std::string c = TrimBlanksAndControls(cmd);
  return c.size() > 2 && (c[0] == 'C' || c[0] == 'c') && c[1] == ' ';
}

std::string ConnectRequestStation(const std::string& cmd) {
  if (!IsConnectRequest(cmd)) return {};
  return StationOf(TrimBlanksAndControls(cmd).substr(2));
}

bool IsLinkEndText(const std::string& text) {
  const std::string u = Upper(text);
  return u.find("DISCONNECTED") != std::string::npos || u.find("LINK FAILURE") != std::string::npos ||
         u.find("BUSY FM") != std::string::npos;
}

bool IsLinkResetText(const std::string& text) { return Upper(text).find("LINK RESET") != std::string::npos; }

bool IsLinkChangeText(const std::string& text) {
  // Only the texts known to tell of a running link are set apart: any
  // other keeps its meaning (a text we do not know ends nothing it did
  // not end before).
  const std::string u = Upper(text);
  return u.find("FRAME REJECT") == std::string::npos && u.find("PID CHANGED") == std::string::npos;
}

#include "driver/LinkStatusText.h"

#include "common/TextTrim.h"

namespace {

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// After the marker, trimmed, when the upper-cased text holds it.
bool AfterUpper(std::string& s, const char* marker) {
  const size_t pos = Upper(s).find(marker);
  if (pos == std::string::npos) return false;
  s = TrimBlanksAndControls(s.substr(pos + std::char_traits<char>::length(marker)));
  return true;
}

}  // namespace

TChannelStatus ParseLinkStatusText(const std::string& text) {
  TChannelStatus st;
  const std::string u = Upper(text);
  bool connected = u.find("CONNECTED") != std::string::npos || u.find("LINK RESET") != std::string::npos;
  if (u.find("DISCONNECTED") != std::string::npos || u.find("LINK FAILURE") != std::string::npos)
    connected = false;
  st.Connected = connected;
  if (connected) {
    std::string s = text;
    if (s.size() >= 2 && s[1] == ':') s = TrimBlanksAndControls(s.substr(2));
    if (s.size() >= 3 && s[0] == '(' && s[2] == ')') s = TrimBlanksAndControls(s.substr(3));
    if (size_t p = s.find(" via "); p != std::string::npos) s = TrimBlanksAndControls(s.substr(0, p));
    AfterUpper(s, " TO ");
    AfterUpper(s, " WITH ");
    AfterUpper(s, " FM ");
    if (size_t p = s.find(" - "); p != std::string::npos) s = TrimBlanksAndControls(s.substr(0, p));
    if (size_t p = s.find('-'); p != std::string::npos) s = TrimBlanksAndControls(s.substr(0, p));
    st.RemoteCall = s;
  }
  st.LinkState = connected ? 4 : 0;
  return st;
}

bool IsLinkEndText(const std::string& text) {
  const std::string u = Upper(text);
  return u.find("DISCONNECTED") != std::string::npos || u.find("LINK FAILURE") != std::string::npos;
}

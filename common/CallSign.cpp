/*
 * Three pure string functions on calls, with no shared state. CallKey and BaseCall upper-case
 * ASCII letters only, so bytes above 0x7F pass through unchanged.
 */
#include "common/CallSign.h"

std::string CallKey(std::string call) {
  for (char& c : call)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  // Only a trailing "-0" is dropped, and only from a call longer than two bytes: "dl1abc-0"
  // becomes "DL1ABC", while a bare "-0" and "DL1ABC-00" stay as they are.
  if (call.size() > 2 && call.compare(call.size() - 2, 2, "-0") == 0) call.resize(call.size() - 2);
  return call;
}

std::string BaseCall(std::string call) {
  // The cut comes before the trim, so " dl1abc-7 " first becomes " dl1abc" and then "DL1ABC".
  const auto dash = call.find('-');
  if (dash != std::string::npos) call.resize(dash);
  size_t b = 0, e = call.size();
  while (b < e && static_cast<unsigned char>(call[b]) <= 0x20) ++b;
  while (e > b && static_cast<unsigned char>(call[e - 1]) <= 0x20) --e;
  call = call.substr(b, e - b);
  for (char& c : call)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return call;
}

bool IsAx25Address(const std::string& text) {
  const size_t dash = text.find('-');
  const std::string call = text.substr(0, dash);
  if (call.empty() || call.size() > 6) return false;
  for (const char c : call) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!letter && (c < '0' || c > '9')) return false;
  }
  if (dash == std::string::npos) return true;
  const std::string ssid = text.substr(dash + 1);
  if (ssid.empty() || ssid.size() > 2) return false;
  for (const char c : ssid)
    if (c < '0' || c > '9') return false;
  // A two-digit SSID must start with "1", and the next line limits its second digit to 0..5, so
  // "-10" to "-15" pass and "-16" fails. With no dash, substr(0, npos) above takes the whole text
  // as the call.
  if (ssid.size() == 2 && ssid[0] != '1') return false;  // "-05" or "-20"
  return ssid.size() == 1 || ssid[1] <= '5';
}

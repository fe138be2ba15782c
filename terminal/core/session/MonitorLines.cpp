/*
 * Turns each monitored line into text for the monitor pane and a call for the MHeard list.
 * HandleMonitorLine first tries DecodeNetRomFrame: a non-empty summary replaces the raw line,
 * otherwise the line is shown as received. Lines that carry a source marker then go through
 * ExtractMonitorSource and IsPlausibleCall before RecordHeard sees the call.
 */
#include "terminal/core/session/MonitorLines.h"

#include "common/TextTrim.h"
#include "terminal/core/session/SessionText.h"
#include "terminal/core/window/TerminalText.h"

namespace {

bool Printable(unsigned char b) { return b >= 0x20 && b <= 0x7E && b != 0x60; }

// An AX.25 address field (six characters shifted left by one bit, then the
// SSID byte) at the start of p: the call as text, or empty.
std::string ShiftedCall(const std::string& p) {
  // Seven bytes are needed: six call characters plus the SSID byte. Blanks may only pad the end,
  // so a letter or digit after a blank gives empty, and so does a call of fewer than three
  // characters.
  if (p.size() < 7) return {};
  std::string call;
  bool padding = false;
  for (size_t i = 0; i < 6; ++i) {
    const auto b = static_cast<unsigned char>(p[i]);
    if (b & 1) return {};  // an address character never has the low bit set
    const char c = static_cast<char>(b >> 1);
    if (c == ' ') {
      padding = true;
      continue;
    }
    const bool alnum = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum || padding) return {};
    call.push_back(c);
  }
  if (call.size() < 3) return {};
  // The SSID sits in bits 1 to 4 of the seventh byte: 0x64 shifts to 0x32 and masks to 2, so "-2"
  // is appended. An SSID of zero adds no suffix.
  const int ssid = (static_cast<unsigned char>(p[6]) >> 1) & 0x0F;
  return ssid ? call + "-" + std::to_string(ssid) : call;
}

}  // namespace

std::string DecodeNetRomFrame(const std::string& line) {
  const int p = FindSubText(line, "pid CF");
  if (p == 0) return {};
  const auto up = static_cast<size_t>(p);
  if (up + 6 > line.size()) return {};  // not even the character after "pid CF"
  const std::string header = line.substr(0, up + 6);
  size_t s = up + 6;  // 0-based index of 1-based position p + 7
  if (s >= line.size()) return {};
  if (line[s] == ' ') ++s;
  const std::string payload = line.substr(s);
  // A payload of at most seven bytes is taken as a beacon: its leading run of printable bytes,
  // trimmed, names the sender.
  if (payload.size() <= 7) {
    size_t n = 0;
    while (n < payload.size() && Printable(static_cast<unsigned char>(payload[n]))) ++n;
    const std::string name = TrimBlanksAndControls(payload.substr(0, n));
    return header + (name.empty() ? "[NetRom-Beacon]" : "[NetRom-Beacon von " + name + "]");
  }
  std::string nodes, word;
  // Node words are runs of at least four printable bytes from payload offset 6 on. A word already
  // found anywhere in nodes, even inside a longer one, is skipped.
  auto endWord = [&] {
    if (word.size() >= 4 && nodes.find(word) == std::string::npos) nodes += word + " ";
    word.clear();
  };
  for (size_t i = 6; i < payload.size(); ++i) {
    const auto b = static_cast<unsigned char>(payload[i]);
    if (Printable(b)) word.push_back(static_cast<char>(b));
    else endWord();
  }
  endWord();
  // A 0xFF byte at the start of the payload or right after "pid CF" marks a broadcast, and then no
  // sender call is decoded.
  const bool broadcast = static_cast<unsigned char>(payload[0]) == 0xFF ||
                         static_cast<unsigned char>(line[up + 5]) == 0xFF;
  const std::string sender = broadcast ? std::string() : ShiftedCall(payload);
  std::string out = header + (sender.empty() ? "[NetRom-Broadcast]" : "[NetRom von " + sender + "]");
  if (!nodes.empty()) out += " Nodes: " + nodes.substr(0, nodes.size() - 1);
  return out;
}

std::string ExtractMonitorSource(const std::string& line) {
  const size_t fm = UpperAscii(line).find("FM ");
  if (fm == std::string::npos) return {};
  size_t b = fm + 3;
  while (b < line.size() && line[b] == ' ') ++b;
  size_t e = b;
  while (e < line.size() && line[e] != ' ' && line[e] != ',') ++e;
  return TrimBlanksAndControls(line.substr(b, e - b));
}

bool IsPlausibleCall(const std::string& call) {
  if (call.empty() || call.size() > 10) return false;
  for (const char ch : call) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x21 || b > 0x7E) return false;
    if (std::string_view("=[];#()").find(ch) != std::string_view::npos) return false;
  }
  return true;
}

void TMonitorLines::HandleMonitorLine(int32_t /*channel*/, const std::string& line) {
  const std::string summary = DecodeNetRomFrame(line);
  if (!summary.empty()) Output.AddMonitorLine(summary, ThemeColors.ColorMonitorInfo);
  else Output.AddReceivedMonitorText(line, ThemeColors.ColorMonitorText);
  // Only lines containing "fm " or "Fm " reach the MHeard lookup, although ExtractMonitorSource
  // itself matches any case.
  if (line.find("fm ") == std::string::npos && line.find("Fm ") == std::string::npos) return;
  const std::string source = ExtractMonitorSource(line);
  if (IsPlausibleCall(source)) Stages.MHeard->RecordHeard(source);
}

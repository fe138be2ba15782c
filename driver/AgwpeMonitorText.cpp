/*
 * Turns AGWPE monitor data into single display lines. FormatAX25Header decodes the addresses and
 * control byte of a raw AX.25 frame; AgwpeMonitorLine splits a server monitor text at its first CR
 * into a trimmed header and an information part that CleanInfo cleans, and CleanTxEcho cleans sent
 * data the same way.
 */
#include "driver/AgwpeMonitorText.h"

#include "driver/AgwpeFrame.h"

#include <charconv>
#include <cstdint>

namespace {

constexpr size_t kAX25AddrLen = 7;
constexpr size_t kAX25MaxAddrs = 10;  // destination, source, 8 digipeaters

// Call characters sit shifted left one bit in six bytes; the seventh carries the SSID in bits 1 to
// 4, appended as "-n" only when not zero. The caller must supply at + 7 bytes.
std::string DecodeAX25Address(const std::string& raw, size_t at) {
  std::string call;
  for (size_t i = 0; i < 6; ++i) {
    const char c = static_cast<char>(static_cast<uint8_t>(raw[at + i]) >> 1);
    if (c != ' ') call.push_back(c);
  }
  call = TrimAGW(call);
  const int ssid = (static_cast<uint8_t>(raw[at + 6]) >> 1) & 0x0F;
  if (ssid > 0) {
    char buf[4];
    auto r = std::to_chars(buf, buf + sizeof(buf), ssid);
    call += "-" + std::string(buf, r.ptr);
  }
  return call;
}

std::string Dec(int v) {
  char buf[12];
  auto r = std::to_chars(buf, buf + sizeof(buf), v);
  return std::string(buf, r.ptr);
}

std::string ControlName(uint8_t c) {
  if ((c & 0x01) == 0) return "I, ns=" + Dec((c >> 1) & 7) + ", nr=" + Dec((c >> 5) & 7);
  if ((c & 0x03) == 0x01) return "S type=" + Dec((c >> 2) & 3);
  switch (c & ~0x10) {
    case 0x03: return "UI";
    case 0x0F: return "DM rsp";
    case 0x2F: return "SABM cmd";
    case 0x43: return "DISC cmd";
    case 0x63: return "UA rsp";
    case 0x6F: return "SABME cmd";
    case 0x87: return "FRMR";
    default: break;
  }
  static const char* kHex = "0123456789ABCDEF";
  return std::string("Ctrl $") + kHex[c >> 4] + kHex[c & 0x0F];
}

// Information part of a monitor text: CR and NUL go, LF is shown.
std::string CleanInfo(const std::string& s, bool markBelEsc) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '\r':
      case '\0': break;
      case '\n': out += "<LF>"; break;
      case 7:
        if (markBelEsc) out += "<BEL>"; else out.push_back(c);
        break;
      case 27:
        if (markBelEsc) out += "<ESC>"; else out.push_back(c);
        break;
      default: out.push_back(c);
    }
  }
  return out;
}

// Digits after "Len=", 0 when the header has none, so such a text shows no information part.
size_t LenField(const std::string& head) {
  const size_t at = head.find("Len=");
  if (at == std::string::npos) return 0;
  size_t n = 0;
  for (size_t i = at + 4; i < head.size() && head[i] >= '0' && head[i] <= '9'; ++i) {
    n = n * 10 + static_cast<size_t>(head[i] - '0');
    if (n > 1'000'000) break;  // longer than any frame: the text limits it anyway
  }
  return n;
}

}  // namespace

std::string FormatAX25Header(const std::string& raw) {
  if (raw.size() < 2 * kAX25AddrLen + 1) return {};
  std::string text = DecodeAX25Address(raw, 0) + ">" + DecodeAX25Address(raw, kAX25AddrLen) + ":";
  size_t addrs = 0;
  // Each address ends at its seventh byte, and the last one has bit 0 set there: set at byte 13
  // gives addrs 2 and the control byte at 14, while one digipeater more puts it at 21.
  while (addrs < kAX25MaxAddrs) {
    const size_t last = addrs * kAX25AddrLen + 6;
    if (last >= raw.size()) return text;  // cut off inside the address field
    ++addrs;
    if (static_cast<uint8_t>(raw[last]) & 0x01) break;
  }
  const size_t ctl = addrs * kAX25AddrLen;
  if (addrs < 2 || ctl >= raw.size()) return text;
  return text + "(" + ControlName(static_cast<uint8_t>(raw[ctl])) + ")";
}

std::string AgwpeMonitorLine(char kind, const std::string& text) {
  // Except for 'T', a text carrying an XID frame shows nothing; 'S' texts below show the header
  // only.
  if (kind != 'T' && text.find("<XID ") != std::string::npos) return {};
  const size_t cr = text.find('\r');
  if (cr == std::string::npos) return TrimAGW(text);
  const std::string head = TrimAGW(text.substr(0, cr));
  if (kind == 'S') return head;
  std::string info;
  if (kind == 'T') {
    info = CleanInfo(text.substr(cr + 1), false);
  } else {
    info = CleanInfo(text.substr(cr + 1, LenField(head)), true);
  }
  if (info.empty()) return head;
  return head + " \xC2\xBB " + info;
}

std::string CleanTxEcho(const std::string& data) {
  std::string out = CleanInfo(data, false);
  while (!out.empty() && static_cast<unsigned char>(out.back()) <= 0x20) out.pop_back();
  return out;
}

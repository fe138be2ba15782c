/*
 * Encodes and decodes AGWPE frames, each a fixed-size header followed by its data. The header
 * holds the port, kind, PID, two call fields, a little-endian data length and a user word.
 * TAGWStreamParser gathers the transport's bytes and hands each complete frame to a sink. The
 * helpers build call fields, via paths and login data, trim and compare calls, and format decimals
 * the way the driver's texts need.
 */
#include "driver/AgwpeFrame.h"

#include <charconv>
#include <cstring>

namespace {

uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

void PutLe32(char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// DEL counts as trimmed along with blanks and control bytes, unlike TrimBlanksAndControls.
bool IsTrimmed(unsigned char c) { return c <= 0x20 || c == 0x7F; }

}  // namespace

TAGWHeader DecodeAGWHeader(const uint8_t* p) {
  TAGWHeader h;
  h.Port = p[0];
  h.Reserved1 = p[1];
  h.Reserved2 = p[2];
  h.Reserved3 = p[3];
  h.DataKind = p[4];
  h.Reserved4 = p[5];
  h.PID = p[6];
  h.Reserved5 = p[7];
  std::memcpy(h.CallFrom, p + 8, kAGWCallFieldSize);
  std::memcpy(h.CallTo, p + 18, kAGWCallFieldSize);
  // The length is read unsigned and then cast, so a value with the top bit set becomes negative;
  // the stream parser rejects such a length.
  h.DataLen = static_cast<int32_t>(Le32(p + 28));
  h.User = Le32(p + 32);
  return h;
}

std::string EncodeAGWFrame(char kind, int port, const std::string& callFrom, const std::string& callTo,
                           const std::string& data, uint8_t pid) {
  std::string f(kAGWHeaderSize, '\0');
  f[0] = static_cast<char>(port & 0xFF);
  f[4] = kind;
  f[6] = static_cast<char>(pid);
  const std::string from = MakeCallField(callFrom), to = MakeCallField(callTo);
  f.replace(8, kAGWCallFieldSize, from);
  f.replace(18, kAGWCallFieldSize, to);
  PutLe32(&f[28], static_cast<uint32_t>(data.size()));
  f += data;
  return f;
}

std::string MakeCallField(const std::string& call) {
  std::string f(kAGWCallFieldSize, '\0');
  // At most one byte less than the field is copied and the rest stays zero, so the field always
  // ends in a NUL. Lower-case ASCII letters are raised.
  for (size_t i = 0; i < call.size() && i < kAGWCallFieldSize - 1; ++i) {
    char c = call[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    f[i] = c;
  }
  return f;
}

std::string ExtractCall(const char* field) {
  std::string s;
  // Copying stops at the first NUL or blank, so a padded field yields just the call.
  for (size_t i = 0; i < kAGWCallFieldSize && field[i] != '\0' && field[i] != ' '; ++i) s.push_back(field[i]);
  return TrimAGW(s);
}

std::string TrimAGW(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && IsTrimmed(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && IsTrimmed(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

std::string UpperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

bool SameCallIgnoringCase(const std::string& a, const std::string& b) { return UpperAscii(a) == UpperAscii(b); }

std::string BuildViaPath(const std::string& path) {
  constexpr size_t kMaxDigis = 7;
  if (path.empty()) return {};
  std::string items;
  size_t count = 0, pos = 0;
  for (;;) {
    const size_t comma = path.find(',', pos);
    // Only the first seven items are kept; later ones are skipped, but the loop still walks past
    // them. The result is one count byte followed by fixed-width, zero-padded fields. For example,
    // "wide1-1, wide2-2" gives count 2, then "WIDE1-1" and "WIDE2-2", each padded.
    if (count < kMaxDigis) {
      std::string item = UpperAscii(TrimAGW(path.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos)));
      if (item.size() > kAGWCallFieldSize - 1) item.resize(kAGWCallFieldSize - 1);
      item.resize(kAGWCallFieldSize, '\0');
      items += item;
      ++count;
    }
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  return std::string(1, static_cast<char>(count)) + items;
}

std::string BuildLoginData(const std::string& user, const std::string& pass) {
  constexpr size_t kField = 255;
  // User and password each take a 255-byte field and are cut to 254 bytes, so at least one NUL
  // follows each. The result is always 510 bytes.
  std::string d = user.substr(0, kField - 1);
  d.resize(kField, '\0');
  d += pass.substr(0, kField - 1);
  d.resize(2 * kField, '\0');
  return d;
}

void TAGWStreamParser::Reset() {
  Buffer.clear();
  Start = 0;
  IsBroken = false;
  BadLen = 0;
}

bool TAGWStreamParser::Feed(const uint8_t* p, size_t n, IAGWFrameSink& sink) {
  // Once broken, every further Feed fails until Reset clears the flag.
  if (IsBroken) return false;
  // Keep the unconsumed tail at the front once it is cheap to move.
  if (Start > 0 && (Start >= Buffer.size() || Start > 65536)) {
    Buffer.erase(0, Start);
    Start = 0;
  }
  Buffer.append(reinterpret_cast<const char*>(p), n);
  std::string data;
  while (Buffer.size() - Start >= kAGWHeaderSize) {
    const uint8_t* h = reinterpret_cast<const uint8_t*>(Buffer.data()) + Start;
    const int32_t len = static_cast<int32_t>(Le32(h + 28));
    if (len < 0 || len > kAGWMaxDataLen) {
      // Sliding on byte by byte would take the data of later frames for
      // headers: none of them could be trusted.
      IsBroken = true;
      BadLen = len;
      Buffer.clear();
      Start = 0;
      return false;
    }
    const size_t total = kAGWHeaderSize + static_cast<size_t>(len);
    if (Buffer.size() - Start < total) break;
    const TAGWHeader header = DecodeAGWHeader(h);
    data.assign(Buffer, Start + kAGWHeaderSize, static_cast<size_t>(len));
    // Consume first: the sink may throw, and the frame must not come again.
    Start += total;
    sink.OnAGWFrame(header, data);
  }
  if (Start >= Buffer.size()) {
    Buffer.clear();
    Start = 0;
  }
  return true;
}

std::string AgwDecimal(long long v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof(buf), v);
  return std::string(buf, r.ptr);
}

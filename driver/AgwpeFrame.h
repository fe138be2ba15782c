#pragma once
// AGWPE wire format: the 36-byte frame header, call-sign fields, the
// digipeater list, the login block and the stream parser that cuts frames
// out of whatever the TCP reads deliver. Pure functions, no driver state.
#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr size_t kAGWHeaderSize = 36;
// The longest data part a frame may carry. Servers send a few KiB at most;
// a header that claims more (or a negative length) is not an AGWPE frame.
inline constexpr int32_t kAGWMaxDataLen = 60000;
inline constexpr size_t kAGWCallFieldSize = 10;
inline constexpr uint8_t kAGWPidText = 0xF0;

// All numbers little-endian on the wire; the reserved bytes are written 0.
struct TAGWHeader {
  uint8_t Port = 0;
  uint8_t Reserved1 = 0, Reserved2 = 0, Reserved3 = 0;
  uint8_t DataKind = 0;
  uint8_t Reserved4 = 0;
  uint8_t PID = 0;
  uint8_t Reserved5 = 0;
  char CallFrom[kAGWCallFieldSize] = {};
  char CallTo[kAGWCallFieldSize] = {};
  int32_t DataLen = 0;
  uint32_t User = 0;
};

TAGWHeader DecodeAGWHeader(const uint8_t* p);
// Header (DataLen = data size) followed by the data.
std::string EncodeAGWFrame(char kind, int port, const std::string& callFrom, const std::string& callTo,
                           const std::string& data, uint8_t pid);

// 10 bytes: at most 9 characters of the call, ASCII letters upper-cased,
// NUL-filled, so a NUL always ends it.
std::string MakeCallField(const std::string& call);
// Up to the first NUL or blank (at most 10 bytes), trimmed.
std::string ExtractCall(const char* field);
// Comma-separated list: count byte, then 10 bytes per call (at most 7).
std::string BuildViaPath(const std::string& path);
// 255 bytes user name, 255 bytes password, each NUL-filled and cut to 254.
std::string BuildLoginData(const std::string& user, const std::string& pass);

// Blanks and control characters (NUL included) off both ends.
std::string TrimAGW(const std::string& s);
std::string UpperAscii(std::string s);
bool SameCallIgnoringCase(const std::string& a, const std::string& b);

class IAGWFrameSink {
public:
  virtual ~IAGWFrameSink() = default;
  virtual void OnAGWFrame(const TAGWHeader& header, const std::string& data) = 0;
};

// Reassembles frames from arbitrary pieces; frames are handed over as soon
// as their last byte is in. A header whose DataLen lies outside
// 0..kAGWMaxDataLen means the stream is broken: AGWPE has no sync mark, so
// no later byte can be trusted to start a frame. The parser then hands over
// nothing more (what came before that header was handed over) and Feed
// returns false until Reset; the owner must drop the connection.
class TAGWStreamParser {
public:
  // False when the stream is broken (now or by an earlier feed).
  bool Feed(const uint8_t* p, size_t n, IAGWFrameSink& sink);
  void Reset();
  size_t Buffered() const { return Buffer.size() - Start; }
  bool Broken() const { return IsBroken; }
  // The length field of the header that broke the stream.
  int32_t BadLength() const { return BadLen; }

private:
  std::string Buffer;  // FrameBuffer; the unconsumed bytes start at Start
  size_t Start = 0;
  bool IsBroken = false;
  int32_t BadLen = 0;
};

// Decimal text of a number (locale-independent).
std::string AgwDecimal(long long v);

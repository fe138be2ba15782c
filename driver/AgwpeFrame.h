#pragma once
// AGWPE wire format: the 36-byte frame header, call-sign fields, the
// digipeater list, the login block and the stream parser that cuts frames
// out of whatever the TCP reads deliver. Pure functions, no driver state.
#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr size_t kAGWHeaderSize = 36;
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

// Reassembles frames from arbitrary pieces. A header whose DataLen lies
// outside 0..60000 makes it slide forward one byte; nothing else in the
// header is judged. Frames are handed over as soon as their last byte is in.
class TAGWStreamParser {
public:
  void Feed(const uint8_t* p, size_t n, IAGWFrameSink& sink);
  void Reset();
  size_t Buffered() const { return Buffer.size() - Start; }

private:
  std::string Buffer;  // FrameBuffer; the unconsumed bytes start at Start
  size_t Start = 0;
};

// Decimal text of a number (locale-independent).
std::string AgwDecimal(long long v);

#pragma once
// Receive side of WA8DED host-mode framing: bytes in, complete frames out.
// A frame from the TNC is channel, code, then for codes 1..5 a text ended by
// NUL, for codes 6 and 7 a length byte (length minus one) and the data, for
// code 0 nothing. Codes 8..255 and texts over 256 characters are dropped and
// parsing goes on with the next byte (the sink hears of both, so a driver
// can tell that the frame boundary is lost). No allocation per byte or per
// frame.
#include <cstddef>
#include <cstdint>

class IHostmodeFrameSink {
public:
  virtual ~IHostmodeFrameSink() = default;
  // data points into the parser's buffer; valid only during the call.
  virtual void OnFrame(uint8_t channel, uint8_t code, const uint8_t* data, size_t len) = 0;
  // The channel byte of a new frame was read.
  virtual void OnFrameStart(uint8_t channel) { (void)channel; }
  // A frame was dropped: a code above 7, or a text of 257 characters.
  virtual void OnFramingError(uint8_t channel, uint8_t code) {
    (void)channel;
    (void)code;
  }
};

inline constexpr size_t kHostmodeTextMax = 256;

class THostmodeFrameParser {
public:
  enum TState : uint8_t { rsChannel = 0, rsCode = 1, rsLength = 2, rsText = 3, rsData = 4 };

  void Reset() { State = rsChannel; Count = 0; Expected = 0; }
  void Feed(const uint8_t* p, size_t n, IHostmodeFrameSink& sink);
  TState GetState() const { return State; }

private:
  TState State = rsChannel;
  uint8_t Channel = 0;
  uint8_t Code = 0;
  size_t Count = 0;
  size_t Expected = 0;
  uint8_t Buffer[kHostmodeTextMax + 1] = {};
};

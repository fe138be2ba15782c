/*
 * Feed runs a state machine over WA8DED host-mode frames that keeps its state between calls, so a
 * frame may arrive split over any number of Feed calls. Text and data bytes are gathered in the
 * fixed Buffer. The sink hears of each frame start, each complete frame and each dropped frame.
 */
#include "driver/HostmodeFrameParser.h"

#include <cstring>

void THostmodeFrameParser::Feed(const uint8_t* p, size_t n, IHostmodeFrameSink& sink) {
  size_t i = 0;
  while (i < n) {
    switch (State) {
      case rsChannel:
        Channel = p[i++];
        State = rsCode;
        sink.OnFrameStart(Channel);
        break;
      case rsCode:
        Code = p[i++];
        if (Code == 0) {
          State = rsChannel;
          // Code 0 carries no payload, so the frame ends right after its code byte.
          sink.OnFrame(Channel, 0, Buffer, 0);
        } else if (Code <= 5) {
          Count = 0;
          State = rsText;
        } else if (Code <= 7) {
          State = rsLength;
        } else {
          State = rsChannel;  // unknown code: dropped, next byte starts a frame
          sink.OnFramingError(Channel, Code);
        }
        break;
      case rsLength:
        // The length byte holds length minus one: 0 means 1 byte and 255 means 256, so Expected
        // always fits Buffer.
        Expected = static_cast<size_t>(p[i++]) + 1;
        Count = 0;
        State = rsData;
        break;
      case rsText: {
        // Characters that still fit before the text counts as too long.
        const size_t room = kHostmodeTextMax + 1 - Count;
        const size_t avail = n - i;
        // With Count 250, room is 7: a NUL within the next 7 bytes ends the text, and 7 non-NUL
        // bytes drop the frame.
        const size_t scan = avail < room ? avail : room;
        const void* nul = std::memchr(p + i, 0, scan);
        if (nul) {
          const size_t k = static_cast<size_t>(static_cast<const uint8_t*>(nul) - (p + i));
          std::memcpy(Buffer + Count, p + i, k);
          Count += k;
          // The extra 1 skips the NUL, which is not stored or counted.
          i += k + 1;
          State = rsChannel;
          sink.OnFrame(Channel, Code, Buffer, Count);
        } else if (scan == room) {
          i += scan;  // the 257th character arrived: drop the frame
          State = rsChannel;
          sink.OnFramingError(Channel, Code);
        } else {
          std::memcpy(Buffer + Count, p + i, scan);
          Count += scan;
          i += scan;
        }
        break;
      }
      case rsData: {
        const size_t need = Expected - Count;
        const size_t avail = n - i;
        const size_t take = avail < need ? avail : need;
        std::memcpy(Buffer + Count, p + i, take);
        Count += take;
        i += take;
        if (Count == Expected) {
          State = rsChannel;
          sink.OnFrame(Channel, Code, Buffer, Count);
        }
        break;
      }
    }
  }
}

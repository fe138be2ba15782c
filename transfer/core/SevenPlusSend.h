#pragma once
// Sending a file as 7PLUS text: the file is read once (no link followed, a
// regular file, a size the encoder can take), encoded part by part and cut
// into pieces of at most 240 bytes that never span two parts. The pieces
// go to a handler; TSevenPlusSendQueue then hands them to the driver from
// the poll tick as its transmit queue drains, on the channel fixed when the
// send started, so a whole file never blocks the GUI thread.
#include "transfer/core/SevenPlus.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

inline constexpr std::size_t SevenPlusPieceBytes = 240;

// Takes one piece; false (with *error set) ends the send.
using TSevenPlusSendChunk = std::function<bool(const std::string& piece, std::string& error)>;

// The largest file the encoder takes with these options (255 parts).
int64_t SevenPlusSendLimit(int32_t maxPartBytes, int32_t partCount);

// Reads, encodes and hands every piece of every part to onChunk in order.
// parts: number of parts; bytes: the pieces' bytes handed on. A failure
// (reading, the encoder, onChunk) gives false and error; pieces handed on
// before it stay handed on.
bool SendFileAsSevenPlus(const std::string& fileName, const TSevenPlusSendChunk& onChunk,
                         int32_t maxPartBytes, int32_t partCount, int32_t& parts, int32_t& bytes,
                         std::string& error);

// The same reading and encoding, returning the parts.
bool EncodeFileToSevenPlus(const std::string& fileName, int32_t maxPartBytes, int32_t partCount,
                           TSevenPlusPartArray& parts, std::string& error);

// Cuts one part's text into pieces of SevenPlusPieceBytes (the last shorter).
template <typename F>
void ForEachSevenPlusPiece(const std::string& text, F&& f) {
  for (std::size_t at = 0; at < text.size(); at += SevenPlusPieceBytes)
    f(text.substr(at, SevenPlusPieceBytes));
}

// What the queue needs of the driver.
class ISevenPlusSendLink {
public:
  virtual ~ISevenPlusSendLink() = default;
  virtual bool InHostmode() const = 0;
  // False: the driver refused the piece; it is offered again later.
  virtual bool SendInfo(int32_t channel, const std::string& piece) = 0;
  // Pieces of the channel the driver has not written yet.
  virtual std::size_t QueuedBlocks(int32_t channel) const = 0;
  // Grows each time the driver took pieces of the channel off its queue
  // unsent.
  virtual uint64_t QueueClears(int32_t channel) const = 0;
};

// The pieces of running 7PLUS sends, per channel, fed to the driver a few
// at a time. A send is over only once the driver has written its last
// piece: pieces of its channel the driver dropped before that cut the
// file, and the send is reported failed, not finished. A resync that kept
// them, or another channel's drop, does not end it; while the driver is
// out of host mode the send waits. GUI thread only.
class TSevenPlusSendQueue {
public:
  struct TTickResult {
    int32_t Channel = 0;
    bool Finished = false;  // the driver has written every piece of the channel
    bool Failed = false;    // the rest was dropped
    bool Cut = false;       // failed: the driver dropped pieces of it
    int64_t Sent = 0;       // bytes with the driver
    int64_t Total = 0;      // bytes of the send
  };

  // Keeps this many blocks at most in the driver's queue per channel, and
  // hands at most this many pieces of a channel on per tick.
  static constexpr std::size_t Window = 8;

  void Add(int32_t channel, std::string piece);
  // Hands pieces to the link while its queue has room; reports each send
  // that finished or failed in this tick.
  std::vector<TTickResult> Tick(ISevenPlusSendLink& link);
  // Drops what is still waiting for the channel (disconnect); true when
  // anything was waiting.
  bool Cancel(int32_t channel);
  bool Busy(int32_t channel) const;
  bool Empty() const { return Sends.empty(); }

private:
  struct TSend {
    int32_t Channel = 0;
    std::deque<std::string> Pieces;
    int64_t Sent = 0;
    int64_t Total = 0;
    bool InDriver = false;  // pieces handed on that the driver may not have written yet
    uint64_t Clears = 0;    // the link's QueueClears when they were handed on
  };
  std::vector<TSend> Sends;
};

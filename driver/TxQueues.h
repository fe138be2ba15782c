#pragma once
// The driver's transmit queue: one FIFO per channel, served in turn. A
// station that makes us send a lot fills only its own channel's FIFO, so
// what another channel has to send leaves after at most one block of each
// busy channel, not after the whole backlog. Blocks of one channel keep
// their order (a connect before its text, a farewell before its
// disconnect); blocks of different channels may pass each other.
// Not locked: the driver holds its TxLock around every call.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct TTxBlock {
  int32_t Channel = 0;
  uint8_t Kind = 0;  // 0 information, 1 command
  std::string Data;
  bool Continues = false;  // a further piece of the same text (SendInfo, SendTyped)
  bool Typed = false;      // a line the operator typed
  bool File = false;       // a block of a file (SendBinary)
  bool Query = false;      // a status query of the window's own (SendQuery)
  // The link of the channel it was given for (see the driver's link
  // numbers): written only while that link is the channel's own.
  uint64_t Link = 0;
};

// What the driver took off its queue unsent, for one channel: the
// operator's lines (pieces of one line joined) and the bytes of
// everything else (a station's output, file blocks).
struct TTxNotSent {
  int32_t Channel = 0;
  std::vector<std::string> Typed;
  size_t OtherBytes = 0;
  // The station's own link had ended before the text could go: the link
  // to the TNC was not at fault.
  bool ConnectionEnded = false;
  // A write to the TNC was cut in the middle of the first of these: its
  // beginning may have reached the station (the rest of its line, or of
  // its file, is taken off with it).
  bool WriteCut = false;
  // The link it was given for never came up (the connect failed): it
  // waited for a station that never answered.
  bool SetupFailed = false;
  // The station the link was with or for, whole address (empty: none).
  std::string Station;
};

// Adds one block to a report (lines typed kept as lines).
void AddNotSent(TTxNotSent& out, const TTxBlock& block);
// The command "D": a disconnect.
bool IsDisconnectCommand(const TTxBlock& block);

// What the driver makes of a queued block when it looks for the next one
// to write: it goes, it waits (the channel's information waits for a link
// still in setup, while its commands may pass), or the channel's whole
// FIFO waits (its link is being found out).
enum class TTxHold { Send, Block, Channel };

class TTxQueues {
public:
  void Push(TTxBlock block);
  // The first block of the channel after the one served last (in channel
  // order, wrapping round); false when every FIFO is empty.
  bool TakeNext(TTxBlock& out);
  // As TakeNext, passing over what hold keeps back: within a channel the
  // first block it lets go (a command may pass information that waits).
  bool TakeNext(TTxBlock& out, const std::function<TTxHold(const TTxBlock&)>& hold);
  void Clear();
  size_t Size() const { return Total; }
  bool Empty() const { return Total == 0; }
  // Information blocks of the channel still queued (commands not counted).
  size_t InfoBlocks(int channel) const;
  // Times Clear emptied a queue that held something: a sender that had
  // blocks in it knows they are gone.
  uint64_t Clears() const { return ClearCount; }
  // Takes the channel's information blocks off the queue, in order, and
  // reports them (commands stay); nothing when it holds none.
  bool TakeInfo(int channel, TTxNotSent& out);
  // A write of `cut` was cut: takes off what would make no sense without
  // it, in order, and adds it to out: the rest of a typed line (its
  // further pieces), or every later block of a file on the channel.
  void TakeRestOf(const TTxBlock& cut, TTxNotSent& out);
  // The channel's link has become `link`: what was given for an earlier
  // link is taken off, in order, its information reported in out (true
  // when there was some), a disconnect meant for it dropped (the station
  // it was for is gone already); other commands stay.
  bool TakeStale(int channel, uint64_t link, TTxNotSent& out);
  // Some block may go now (an idle worker with nothing it may write
  // waits instead of turning).
  bool AnySendable(const std::function<TTxHold(const TTxBlock&)>& hold) const;

private:
  struct TChannelFifo {
    std::deque<TTxBlock> Blocks;
    size_t Info = 0;
  };
  std::map<int, TChannelFifo> Fifos;  // only channels with blocks
  size_t Total = 0;
  int LastServed = -1;
  bool Served = false;
  uint64_t ClearCount = 0;
};

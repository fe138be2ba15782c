#pragma once
// The AutoBin state of one channel's send and one channel's reception.
#include "common/UniqueFd.h"

#include <cstdint>
#include <string>

enum TAutobinState { abIdle, abWaitingAck, abSending, abWaitingFinalAck, abReceiving, abFinished };

struct TAutobinSend {
  bool Active = false;      // from the start until the file is closed
  TUniqueFd Stream;         // the file being sent, opened once
  std::string FileName;     // without its folder
  int64_t FileSize = 0;
  int64_t BytesSent = 0;
  uint16_t Crc = 0;         // of the bytes sent so far
  TAutobinState State = abIdle;
  int32_t Percent = 0;
  uint64_t LastTick = 0;    // when the current wait began
  // Every block is with the link (none of the channel's is queued in the
  // driver any more): the file is closed and the channel is free for
  // typed text and a new send; only the wait for the receiver's
  // confirmation goes on.
  bool ChannelFreed = false;
  int32_t BlocksQueued = -1;  // the channel's blocks in the driver at the last look
  // Whether the send holds its channel (from the header until the link
  // has taken its last block).
  bool OwnsChannel() const {
    return Active && !ChannelFreed && (State == abWaitingAck || State == abSending || State == abWaitingFinalAck);
  }
};

struct TAutobinReceive {
  TAutobinState State = abIdle;  // abReceiving or abIdle
  TUniqueFd Stream;              // the temporary file the data go to
  std::string FileName;          // full path the file gets once its CRC matched
  int64_t FileSize = 0;
  int64_t BytesReceived = 0;
  uint16_t Crc = 0;
  uint16_t ExpectedCrc = 0;
  // The temporary file, and the placeholder that keeps FileName ours.
  std::string TempName;
  uint64_t PlaceholderDev = 0, PlaceholderIno = 0;
  // The line end that closes the header has not arrived yet.
  bool HeaderLineEndPending = false;
  uint64_t LastTick = 0;         // last data (or start), for the time-out
  // Data not yet written: pieces are small (a few hundred bytes), so they
  // are written in blocks of up to 64 KiB instead of one call each.
  std::string Pending;
  // Whom the file is charged to, and how much, while it may still go.
  std::string BudgetStation;
  uint64_t BudgetBytes = 0;
  bool Charged = false;
};

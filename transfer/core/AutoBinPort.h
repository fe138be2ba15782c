#pragma once
// What the AutoBin send and reception need of the channel they run on:
// sending to the station, notices to the channel terminal and the monitor,
// the link state and the pacing gate. The main window implements it; tests
// record. Channels are the driver's (1 = first connection), indexes 0-based.
#include <cstdint>
#include <string>

// The colour a notice is shown in: theme colours by role, and the fixed
// green of the "#ABORT#" echo.
enum class TAutoBinColor {
  ChannelInfo,
  TxText,
  ErrorText,
  MonitorAlert,
  SuccessText,
  TransferText,
  ChannelAlert,
  AbortEcho,
};

class IAutoBinPort {
public:
  virtual ~IAutoBinPort() = default;
  virtual bool InHostmode() const = 0;
  virtual bool Connected(int32_t channel) const = 0;
  // Protocol lines to the station.
  virtual void SendInfo(int32_t channel, const std::string& data) = 0;
  // File bytes, unchanged. True when the block was taken whole; a block
  // refused (full transmit queue, link going down) reached nobody and is
  // offered again at the next chance.
  virtual bool SendBinary(int32_t channel, const std::string& data) = 0;
  // Whether the next block of a send may go out now: on a host-mode TNC
  // while it reports free buffers, on an AGWPE link while only a few
  // frames of the channel are not yet sent.
  virtual bool MaySendBlock(int32_t channel) const = 0;
  // The channel's blocks the link has not taken yet (queued in the driver,
  // on an AGWPE link also those its server still holds).
  virtual int32_t BlocksNotSent(int32_t /*channel*/) const { return 0; }
  // Another send (7PLUS) holds the channel: nothing of an earlier send's
  // outcome may go to the station inside it.
  virtual bool OtherSendOwns(int32_t /*channel*/) const { return false; }
  virtual void ChannelNotice(int32_t index, const std::string& text, TAutoBinColor color) = 0;
  virtual void MonitorNotice(const std::string& text, TAutoBinColor color) = 0;
  // A send ended: the send menu item may be enabled again.
  virtual void SendEnded(int32_t /*index*/) {}
};

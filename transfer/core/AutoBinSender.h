#pragma once
// The AutoBin send of every channel: the header goes out, the station's
// answers are collected, the poll tick sends one block at a time and the
// waits end after 180 s, and so does a send whose blocks no longer leave.
// Driven by calls from the GUI thread: the received pieces
// (HandleAutoBinAnswer), the poll tick (AutoBinSendTick), the operator
// (StartAutoBinSend, AbortAutoBinSend) and the link's life
// (ConnectionEnded, LinkReset).
//
// A send holds its channel until the link has taken its last block; then
// the channel is free (typed text, a new send) and only the wait for the
// receiver's confirmation goes on. A new send on that channel moves the
// earlier wait aside (Wait): the receiver answers in the order it got
// things, so the earlier file's "#OK#<crc>" comes before the new header's
// "#OK#", and once the new header is answered the earlier file will not
// be confirmed any more.
#include "common/Clock.h"
#include "transfer/core/AutoBinPort.h"
#include "transfer/core/AutoBinState.h"

#include <cstdint>
#include <string>
#include <vector>

class TAutoBinSender {
public:
  static constexpr int64_t kBlockSize = 128;
  static constexpr uint64_t kWaitMs = 180000;
  static constexpr size_t kRepliesCut = 10000, kRepliesKeep = 5000;

  TAutoBinSender(IAutoBinPort& port, IClock& clock, int32_t channelCount);

  // Resizes the per-channel records; sends beyond the new count end
  // without a word to the station.
  void SetChannelCount(int32_t count);
  int32_t ChannelCount() const { return static_cast<int32_t>(Sends.size()); }

  // index 0-based; path is the full path of the file.
  void StartAutoBinSend(int32_t index, const std::string& path);
  // A remote station's request for a file of folder: only a plain name of a
  // file directly inside it is sent; false (nothing started) otherwise.
  bool StartAutoBinSendFromDir(int32_t index, const std::string& folder, const std::string& name);

  // Every received piece; channel is the driver's.
  void HandleAutoBinAnswer(int32_t channel, const std::string& data);
  void AutoBinSendTick();
  // The next block; one the port refuses counts for nothing and is offered
  // again at the next call.
  void SendAutoBinBlock(int32_t index);
  // Ends a send and tells the station.
  void AbortAutoBinSend(int32_t index);

  // The station on channel (driver's) is gone: its send ends here, nothing
  // goes to the next station on the channel.
  void ConnectionEnded(int32_t channel);
  // A resync or the close of the link: every running send is aborted.
  void LinkReset();
  // The link was closed (after LinkReset): the confirmations still awaited
  // end unconfirmed.
  void LinkClosed();
  // Blocks of the send on index never reached the TNC (the link to it
  // failed while they were written): the send ends, and the station is
  // told so, not that the sysop broke it off.
  void AbortForLostBlocks(int32_t index);
  // The window closes: files closed, nothing sent.
  void CloseAll();

  // Some send holds its channel (the confirmation waits beside do not).
  bool AnyActive() const;
  // Some send whose channel was freed has not ended yet.
  bool AnyAwaitingConfirmation() const;
  const TAutobinSend& Send(int32_t index) const { return Sends[index]; }
  // An earlier send of the channel still waiting for its confirmation
  // while a newer one runs.
  const TAutobinSend& Wait(int32_t index) const { return Waits[index]; }
  const std::string& Replies(int32_t index) const { return AutoBinSendReplies[index]; }
  const std::string& Progress(int32_t index) const { return AutoBinSendProgress[index]; }

private:
  bool Valid(int32_t index) const { return index >= 0 && index < ChannelCount(); }
  void Notice(int32_t index, const std::string& text, TAutoBinColor color = TAutoBinColor::ChannelInfo);
  // The percentage the link has taken (panel, and the notice every 10 %).
  void ShowProgress(int32_t index, TAutobinSend& send);
  // The receiver's CRC for rec in the replies: decided (notice, state)
  // with the end of the answer in the replies, npos when none yet.
  size_t FinalAnswer(int32_t index, TAutobinSend& rec);
  // One poll step of a send or of a wait beside it.
  void Step(int32_t index, TAutobinSend& rec, uint64_t now);
  // The link has taken every block: the channel is free.
  void FreeWhenTaken(int32_t index, TAutobinSend& rec, uint64_t now);
  // Ends rec with "#ABORT#" and stationText to the station (when it may
  // still be told).
  void Abort(int32_t index, TAutobinSend& rec, const char* stationText);
  void EndLocally(int32_t index, TAutobinSend& rec, const std::string& notice);
  // Whether rec's outcome may reach the station: not inside another send.
  bool MayTellStation(int32_t index, const TAutobinSend& rec) const;

  IAutoBinPort& Port;
  IClock& Clock;
  std::vector<TAutobinSend> Sends, Waits;
  std::vector<std::string> AutoBinSendReplies, AutoBinSendProgress;
};

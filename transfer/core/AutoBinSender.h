#pragma once
// The AutoBin send of every channel: the header goes out, the station's
// answers are collected, the poll tick sends one block at a time and the
// waits end after 180 s, and so does a send whose blocks no longer leave. Driven by calls from the GUI thread: the received
// pieces (HandleAutoBinAnswer), the poll tick (AutoBinSendTick), the
// operator (StartAutoBinSend, AbortAutoBinSend) and the link's life
// (ConnectionEnded, LinkReset).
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
  // Blocks of the send on index never reached the TNC (the link to it
  // failed while they were written): the send ends, and the station is
  // told so, not that the sysop broke it off.
  void AbortForLostBlocks(int32_t index);
  // The window closes: files closed, nothing sent.
  void CloseAll();

  bool AnyActive() const;
  const TAutobinSend& Send(int32_t index) const { return Sends[index]; }
  const std::string& Replies(int32_t index) const { return AutoBinSendReplies[index]; }
  const std::string& Progress(int32_t index) const { return AutoBinSendProgress[index]; }

private:
  bool Valid(int32_t index) const { return index >= 0 && index < ChannelCount(); }
  void Notice(int32_t index, const std::string& text, TAutoBinColor color = TAutoBinColor::ChannelInfo);
  bool FinalAnswer(int32_t index);
  // Ends the send with "#ABORT#" and stationText to the station.
  void Abort(int32_t index, const char* stationText);
  void EndLocally(int32_t index, const std::string& notice);

  IAutoBinPort& Port;
  IClock& Clock;
  std::vector<TAutobinSend> Sends;
  std::vector<std::string> AutoBinSendReplies, AutoBinSendProgress;
};

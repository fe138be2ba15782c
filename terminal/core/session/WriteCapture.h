#pragma once
// The text-upload write mode: while a capture runs on a channel (started by
// the remote command WRITE, which opens WriteModeStreams[i]), the station's
// text goes into the file instead of the terminal, up to 1 MiB, until an
// end mark. The capture also ends when the station disconnects or the link
// closes (the file is closed, its content kept). GUI thread only.
#include "terminal/core/window/ChannelOutput.h"
#include "terminal/core/window/VantrelleState.h"

#include <string>

class TWriteCapture {
public:
  static constexpr uint64_t kLimit = 1048576;

  TWriteCapture(TVantrelleState& state, TChannelOutput& output) : State(state), Output(output) {}

  // A single 0x1A, a piece ending in 0x1A once trailing CR, LF and blanks
  // are gone (Ctrl-Z then Enter), "***END" or "^Z" once trimmed, or
  // "***END" anywhere.
  static bool IsEndMark(const std::string& text);

  // channel is the driver's. True when a capture runs there and took the
  // text; it is then neither shown, forwarded nor interpreted.
  bool Capture(int32_t channel, const std::string& text);

  // The station on channel (driver's) went away.
  void EndOnDisconnect(int32_t channel);
  // The TNC link is being closed: every capture ends.
  void EndAllOnLinkClose();

private:
  void Finish(size_t index);
  void Tell(int32_t channel, const std::string& text);
  bool Active(size_t index) const;

  TVantrelleState& State;
  TChannelOutput& Output;
};

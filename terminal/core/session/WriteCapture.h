#pragma once
// The text-upload write mode: while a capture runs on a channel (started by
// the remote command WRITE, which opens the channel's WriteModeStreams on
// the upload's part file, see WriteCaptureFile.h), the station's text goes
// into the file instead of the terminal, up to 1 MiB, until an end mark;
// then the file takes its name. The capture also ends when the station
// disconnects or the link closes. All uploads together may fill the write
// folder up to 50 MiB, and each piece draws on the station's day's budget
// of stored bytes; a piece beyond either ends the capture the same way. An
// upload that ends without its end mark keeps what came as an incomplete
// file, and the monitor says where. GUI thread only.
#include "terminal/core/session/WriteCaptureFile.h"
#include "terminal/core/window/ChannelOutput.h"
#include "terminal/core/window/VantrelleState.h"

#include <optional>
#include <string>

class TWriteCapture {
public:
  static constexpr uint64_t kLimit = 1048576;
  // Uploads come from any station that connects; the folder they fill
  // must not take the disk with it.
  static constexpr uint64_t kFolderLimit = 50 * kLimit;

  // The bytes held by the regular files directly in dir (links are not
  // followed); 0 for a folder that cannot be read.
  static uint64_t FolderBytes(const std::string& dir) { return TWriteFolderUse::FolderBytes(dir); }
  // The answer to a WRITE while the write folder is full.
  static const char* const kFolderFullAnswer;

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
  // The TNC link is being closed (by the operator, or because the program
  // ends): every capture ends and its station is told, so this comes before
  // the close's deinit. At the program's end each cut upload is also named
  // in its channel, whose history the next start shows.
  void EndAllOnLinkClose() { EndAllAtClose(false); }
  void EndAllOnProgramEnd() { EndAllAtClose(true); }

private:
  void EndAllAtClose(bool programEnds);
  void Finish(int32_t index);
  // Ends the capture without its end mark: its part is kept as incomplete
  // and the monitor names where.
  TCutUpload Cut(int32_t index);
  // The station's budget or the disk refuses growing its file by bytes.
  bool BudgetRefuses(int32_t channel, uint64_t bytes, std::string& station);
  void Tell(int32_t channel, const std::string& text);
  bool Active(int32_t index) const;

  TVantrelleState& State;
  TChannelOutput& Output;
};

#pragma once
// qso.json: the text and colours of every channel buffer, written when the
// main window is destroyed and read back when it is created.
#include "terminal/core/window/VantrelleState.h"

#include <string>
#include <vector>

// Low 24 bits as six upper-case hex digits.
std::string ColorToHex(TColor color);
// Six hex digits (either case) -> their value; anything else -> kNoColor.
TColor HexToColor(const std::string& text);

// What the file is written from away from the GUI thread: a copy of every
// channel's lines with their colours, and the channels the window does not
// show. It is brought up to the buffers in place (UpdateSnapshot), so a
// line that did not change costs a comparison, not a copy.
struct THistorySnapshot {
  struct TChannel {
    TTextLines Lines;
    std::vector<TColor> Back, Fore;  // one per line; kNoColor: none of its own
  };
  std::vector<TChannel> Channels;
  std::vector<std::vector<std::string>> Unshown;
};

// The file's text for a snapshot, as BuildChannelJson gives it for the
// buffers the snapshot was taken of. Any thread.
std::string BuildChannelJson(const THistorySnapshot& snapshot);

class TChannelHistory {
public:
  // What this program writes is at most 300 lines of 80 characters per
  // channel, about a megabyte for ten channels. A history beyond these is
  // none of ours and is kept as damaged instead of read: the file is read
  // in one pass while it is parsed, and the bound keeps that pass (on the
  // GUI thread, at start) within about a second.
  static constexpr size_t kMaxFileBytes = size_t{128} << 20;
  // A line of ours holds at most 80 characters (320 bytes); one longer
  // than this is damage. With the 300 lines a channel keeps it bounds what
  // a load holds: at most 300 x 16 KiB per channel.
  static constexpr size_t kMaxLineBytes = size_t{16} << 10;
  // A line element of any JSON kind, counted as it is built (its text as a
  // line would show it): the text and the members that colour it. An array
  // of a million small numbers is one line as much as a long string is.
  static constexpr size_t kMaxLineElementBytes = kMaxLineBytes + 256;
  // The bytes of the file one line element may span, checked as they are
  // read, before the parser builds a value from them: room for every
  // character written as a six-byte escape and for generous indentation.
  static constexpr size_t kMaxLineInputBytes = 6 * kMaxLineElementBytes + (size_t{4} << 10);

  explicit TChannelHistory(TVantrelleState& state) : State(state) {}

  // The file's text for the current buffers (two-space indent, final LF),
  // followed by the channels the file held beyond ChannelCount, as they
  // were read. Byte sequences JSON cannot carry become U+FFFD, so the next
  // start can always read what this run wrote.
  std::string BuildChannelJson() const;

  // The channels beyond ChannelCount are no longer kept (their lines were
  // emptied with the others).
  void ForgetUnshownChannels() { Unshown.clear(); }

  // Brings snapshot up to the buffers (and the unshown channels); false
  // when it held all of them already.
  bool UpdateSnapshot(THistorySnapshot& snapshot) const;

  // Writes the file atomically; false (and *error) when it could not be.
  bool SaveChannelContents(const std::string& fileName, std::string* error = nullptr) const;

  enum class TLoadResult { Missing, Loaded, Failed };
  // Reads the file into the buffers, of each channel only the last lines
  // it keeps (kChannelLineLimit), in memory bounded by those whatever the
  // file's size. The channels after the first ChannelCount (up to the
  // most a window can have) are kept the same way, each line element as
  // it was, for the next save: a run with fewer channels loses none of
  // the others' lines. On Failed, *error says why, the
  // channels read before the fault keep their lines, and the file is kept
  // beside as fileName + ".bad" so the save at the end does not destroy it
  // (".bad.2", ".bad.3", ... when earlier ones exist).
  TLoadResult LoadChannelContents(const std::string& fileName, std::string* error = nullptr);

  // The parsing step of LoadChannelContents; throws std::runtime_error
  // with a German reason.
  void ParseChannelJson(const std::string& text);

private:
  TVantrelleState& State;
  // Channel ChannelCount + 1 onwards; each line element as compact JSON.
  std::vector<std::vector<std::string>> Unshown;
};

// Moves fileName to the first free fileName.bad, .bad.2, ...; the new name,
// or empty when it could not be moved.
std::string KeepAsBad(const std::string& fileName);

#pragma once
// Watches what stations send on the connected channels for 7PLUS parts,
// takes their lines out of the text, collects the parts of one file and
// decodes them when all are in (or hands them to OnTransferComplete). Everything that is not 7PLUS goes back to
// the caller (every line with CR LF), who shows it as usual. GUI thread
// only; the events are raised from within ProcessText.
//
// A station is not trusted: a part takes only 7PLUS code lines (anything
// else it sends meanwhile goes on as ordinary text), at most the lines its
// header announces plus a margin, a line without end at most 1 KiB, and each
// part takes the slot of the part number in its header, so a repeated part
// replaces the earlier copy. Every byte a channel holds counts against its
// budget; complete parts are never thrown away: a transfer that cannot stay
// (crowded out, its station gone, the program ending) leaves them as part
// files. A part joins the transfer whose headers carry
// the same name, part count, file size and part size; other files on the
// same channel, interleaved or after one that lost a part, are collected
// apart. Channels are the driver's (1 = first).
#include "transfer/core/SevenPlus.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// A transfer has been decoded. fileName is the sender's, not yet reduced.
using TSevenPlusFileEvent =
    std::function<void(int32_t channel, const std::string& fileName, const std::string& data,
                       int32_t corrupted, int32_t missing)>;
using TSevenPlusLogEvent = std::function<void(int32_t channel, const std::string& msg, bool isError)>;
// A part's header line or footer line has been taken.
using TSevenPlusChannelEvent = std::function<void(int32_t channel, const std::string& line)>;
// A transfer could not become a whole file (decode failure or lost lines):
// the parts as received, named as the classic program names part files.
// Handed over, so that a handler can keep them without a copy.
using TSevenPlusPartFilesEvent = std::function<void(int32_t channel, TSevenPlusPartArray parts)>;
// A line for the station on the channel (a part it sent was refused).
using TSevenPlusStationEvent = std::function<void(int32_t channel, const std::string& text)>;

// A transfer whose parts are all in, as it goes to the decoder.
struct TSevenPlusCompleteTransfer {
  TSevenPlusDecodeInputArray Inputs;  // one per part in part order, named "part1", "part2", ...
  std::string PartBase;               // the base of its part files
  int32_t PartCount = 0;
  std::size_t Bytes() const;
};
// What became of it: the file (Decoded), or the decoder's message; and the
// part files to keep when it is no whole file (not decoded, or lines missing).
struct TSevenPlusDecodeOutcome {
  bool Decoded = false;
  std::string Error;
  TSevenPlusDecodeResult Result;
  TSevenPlusPartArray PartFiles;
};
// Plain work on the data, safe on any thread.
TSevenPlusDecodeOutcome DecodeCompleteTransfer(TSevenPlusCompleteTransfer transfer);

inline constexpr std::size_t SevenPlusPendingLimit = 1024;  // bytes without a line end
inline constexpr int32_t SevenPlusPartLineMargin = 64;       // lines beyond the announced ones
// Unfinished transfers one channel keeps side by side; beyond that the one
// unused longest goes.
inline constexpr std::size_t SevenPlusTransfersPerChannel = 4;
// The bytes one channel may hold for its unfinished transfers, as allocated:
// stored parts, the part being collected and the text without a line end.
// The largest file a sender can make (255 parts of 512 code lines, 8 MB)
// takes about 9.3 MB of part text, and with the margin of every part about
// 10.4 MB, so an honest transfer always fits. Beyond it the channel's other
// transfers are crowded out to part files first, then the part being
// collected is refused.
inline constexpr std::size_t SevenPlusHeldBytesPerChannel = 12u << 20;

// True for a 7PLUS code line: 69 bytes, each a code character.
bool IsSevenPlusCodeLine(std::string_view line);

// True when text is empty or its first bytes (up to seven) are those of " go_7+.".
bool IsSevenPlusHeaderPrefix(std::string_view text);

// What tells one file's parts from another's: the fields every header of
// the file carries alike (short name, part count, file size, lines per part).
struct TSevenPlusTransferId {
  std::string ShortName;  // trimmed
  int32_t PartCount = 0;
  int64_t FileSize = -1;  // -1: the field is no number
  int32_t LineCount = 0;
  bool operator==(const TSevenPlusTransferId&) const = default;
};

class TSevenPlusReceiver {
public:
  // The parts of one file collected so far.
  struct TTransfer {
    TSevenPlusTransferId Id;
    std::vector<std::string> PartLines;  // slot per part number: its lines, each ended by LF
    std::vector<bool> PartPresent;
    int32_t PartsReceived = 0;           // slots filled
    uint64_t LastUse = 0;                // order of the last part started
    std::size_t Held = 0;                // bytes allocated for PartLines
  };

  struct TChannelState {
    std::string Pending;                 // text after the last line end
    std::vector<TTransfer> Transfers;    // unfinished, oldest first
    int32_t CurrentTransfer = -1;        // index in Transfers of the part being collected
    int32_t PartCount = 0;               // of the current (or last started) transfer; 0 = none
    bool Active = false;                 // between a header and its footer
    int32_t CurrentPart = -1;            // slot being filled
    int32_t LinesReceived = 0;
    int32_t LinesExpected = 0;
    int32_t NextProgress = 0;
    bool SkipNextLine = false;           // the extended-name line follows
    std::string Current;                 // the part being collected
    int32_t LinesTaken = 0;              // lines in Current, for the cap
    int32_t LineCap = 0;
    char LastLineEnd = 0;                // a lone CR or LF that ended the last text
    bool ForeignLineTold = false;        // the current part has refused a line, and said so
  };

  explicit TSevenPlusReceiver(int32_t channelCount,
                              std::size_t heldBytesPerChannel = SevenPlusHeldBytesPerChannel);
  ~TSevenPlusReceiver();
  TSevenPlusReceiver(const TSevenPlusReceiver&) = delete;
  TSevenPlusReceiver& operator=(const TSevenPlusReceiver&) = delete;

  // Takes the 7PLUS lines of a received text; passThrough gets the rest.
  // True when at least one line was taken.
  bool ProcessText(int32_t channel, std::string_view text, std::string& passThrough);
  // Forgets everything of a channel (0-based index); the entry for a
  // disconnect, so the next station's text never lands in old parts.
  void ResetChannel(int32_t index);
  void CancelTransfer(int32_t channel);
  // The station on the channel is gone, or the program ends (why says
  // which): the complete parts of each unfinished transfer are handed out
  // as part files (OnPartFiles), a part still being collected is dropped,
  // each with a log line, and the channel starts afresh.
  void EndChannel(int32_t channel, const std::string& why);
  void EndAll(const std::string& why);
  bool IsReceiving(int32_t channel) const;
  // What the channel holds now, counted as its budget counts.
  std::size_t HeldBytes(int32_t channel) const;
  std::size_t HeldBytesPerChannel() const { return Budget; }

  const TChannelState& Channel(int32_t channel) const { return Channels.at(static_cast<std::size_t>(channel - 1)); }
  int32_t ChannelCount() const { return Count; }

  TSevenPlusFileEvent OnFile;
  TSevenPlusLogEvent OnLog;
  TSevenPlusChannelEvent OnMarkerLine;
  TSevenPlusPartFilesEvent OnPartFiles;
  TSevenPlusStationEvent OnStationNotice;
  // When set, a transfer whose parts are all in is handed here instead of
  // being decoded at once (OnFile, OnPartFiles and the decoder's log line
  // are then the handler's), so that decoding can run elsewhere.
  std::function<void(int32_t channel, TSevenPlusCompleteTransfer transfer)> OnTransferComplete;
  // When set, the text that goes on is handed here, in order, before each
  // event of the same received text, so that what the station sent before
  // a part is shown before that part's markers. passThrough keeps the rest.
  std::function<void(int32_t channel, const std::string& text)> OnEarlyPassThrough;

private:
  bool ProcessBuffer(int32_t c, std::string& passThrough);
  // True when the line was taken.
  bool ProcessLine(int32_t c, std::string_view line);
  void StartPart(int32_t c, std::string_view line);
  void PartComplete(int32_t c);
  void FinishTransfer(int32_t c, int32_t index);
  void DropCurrentPart(int32_t c, const std::string& why);
  // The transfer a header belongs to, made when it is new (and room made).
  int32_t TransferFor(int32_t c, const TSevenPlusTransferId& id);
  void DropTransfer(int32_t c, std::size_t index, const std::string& why);
  // Room for `more` bytes on the channel beyond what it holds, crowding out
  // its transfers other than the current one; false when it still lacks.
  bool MakeRoom(int32_t c, std::size_t more);
  void RefuseCurrentPart(int32_t c);
  void RefuseForeignLine(int32_t c);
  void EmitPartFiles(int32_t c, TTransfer&& t);
  // Logs an unfinished transfer as ended ("abgebrochen", "verworfen") and
  // hands its complete parts out as part files.
  void EndUnfinished(int32_t c, TTransfer&& t, const char* ended, const std::string& why);
  void DoLog(int32_t c, const std::string& msg, bool isError);
  void Marker(int32_t c, std::string_view line);
  void FlushPassThrough(int32_t c);
  TChannelState& State(int32_t c) { return Channels[static_cast<std::size_t>(c - 1)]; }

  std::vector<TChannelState> Channels;
  std::string* Out = nullptr;  // the passThrough of the running ProcessText
  int32_t Count = 0;
  uint64_t Uses = 0;
  std::size_t Budget = SevenPlusHeldBytesPerChannel;
};

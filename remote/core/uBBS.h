#pragma once
// The mailbox: message files, the counter and the user files in one
// folder, the listings built from them, and the one remote mailbox session
// that a connected station runs with "//BBS".
//
// Everything runs in the GUI thread. Store operations read or write whole
// files per call; listings look at every message file and read those that
// changed since the last listing (headers are kept, texts are not); a file
// that cannot be written or read raises EBBSError. The session speaks only
// through OnData.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/Clock.h"
#include "common/StationStoreBudget.h"
#include "remote/core/BBSDateTime.h"
#include "remote/core/BBSListingCache.h"
#include "remote/core/BBSText.h"
#include "remote/core/uBBSMessage.h"

class EBBSError : public std::runtime_error {
public:
  explicit EBBSError(const std::string& what, int err = 0) : std::runtime_error(what), Err(err) {}
  // The system's reason (an errno value), 0 when the failure has none. A
  // station is told this, never the text with the operator's paths.
  int Err = 0;
};

enum TBBSComposeKind : int32_t { ckNone = 0, ckPrivate = 1, ckReply = 2, ckBulletin = 3 };
enum class TBBSSessionState { bsIdle, bsCommand, bsCompose };

// What the mailbox takes from the configuration; the main window fills it
// from its settings.
struct TBBSSettings {
  std::string Dir;  // the mailbox folder
  // The own call, asked anew each time it is needed (farewell line, sender
  // of the operator's messages): the operator may change it in the settings
  // while the program runs. None gives an empty call.
  std::function<std::string()> MyCall;
  // Every message a station stores draws on its day's budget; none: only
  // the daily message count holds.
  std::shared_ptr<TStationStoreBudget> Budget;
};

// One message of the full listing as separate fields, so that a "|" inside
// a value cannot move the values after it.
struct TBBSSummary {
  int32_t Number = 0;
  std::string Von, An, Kategorie, Betreff, Datum, Gelesen;
};

// A board and the number of its bulletins.
struct TBBSBoardCount {
  std::string Board;
  int32_t Count = 0;
};

// What ResetStore would delete.
struct TBBSStoreCounts {
  int32_t Messages = 0;
  int32_t UserFiles = 0;
};

using TBBSStatusEvent = std::function<void(const std::string& msg)>;
using TBBSDataEvent = std::function<void(int32_t channel, const std::string& text)>;

class TBBSManager {
public:
  // Limits on what a station may pile up while composing; beyond them the
  // message is discarded.
  static constexpr size_t MaxBodyBytes = 1024 * 1024;
  static constexpr size_t MaxLineBytes = 64 * 1024;
  static constexpr size_t MaxSentLines = 200;
  // What the kept sent lines (for recognising echoes) may take together: a
  // few screens of the mailbox's own output. A station that reads a large
  // message again and again would otherwise pile up 200 of its longest lines,
  // twice over (as sent and normalised). A line longer than a received line
  // may be can never come back as one and is not kept at all.
  static constexpr size_t MaxSentBytes = 256 * 1024;
  static constexpr size_t MaxSubjectLength = 50;
  // Messages a station (all SSIDs of its call together) may store within
  // 24 hours; beyond that SEND, REPLY and POST are refused. The operator's
  // own, written in the mailbox window, are neither counted nor limited.
  static constexpr int32_t MaxStationPostsPerDay = 50;
  // A session holds the one mailbox for the whole program: a station that
  // stops typing must not keep every other one out for good. Ten minutes
  // leaves time to write a message line by line on a slow link.
  static constexpr uint64_t kSessionIdleMs = 10 * 60 * 1000;
  // Unreadable entries of the folder named one by one at start; a folder
  // full of them must not push everything else out of the monitor.
  static constexpr size_t kMaxReportedEntries = 10;

  // Creates the folder when missing and reads "counter.txt". What in the
  // folder cannot be read is kept for the owner to tell (GetStartProblems).
  explicit TBBSManager(const TBBSSettings& settings,
                       std::shared_ptr<IClock> clock = SystemClock());
  // Ends a running session (its farewell goes out through OnData).
  ~TBBSManager();
  TBBSManager(const TBBSManager&) = delete;
  TBBSManager& operator=(const TBBSManager&) = delete;

  TBBSStatusEvent OnStatus;  // assigned by the owner; raised when a session times out
  TBBSDataEvent OnData;      // text for the session's channel
  // True when the session's channel takes bytes more of what the station
  // makes us send; false when they would be dropped (too much already waits
  // for the channel, or there is no link). A read is marked only when its
  // whole text is taken, so a message whose text never went stays unread;
  // while the channel takes nothing at all (asked with 0) a read is not
  // even done, so a station that keeps asking costs no more than the
  // asking. Unset: everything is taken.
  std::function<bool(int32_t channel, size_t bytes)> OutputTakes;

  // What the folder held at start that cannot be read (a folder or a link
  // to nothing in place of a message or of the counter, a file that may not
  // be read, a counter without a number), one line per thing for the
  // operator's monitor; empty when all is well.
  const std::vector<std::string>& GetStartProblems() const { return StartProblems; }

  // The own call as the settings give it now.
  std::string OwnCall() const { return MyCall ? MyCall() : std::string(); }

  const std::string& GetBaseDir() const { return BaseDir; }
  int32_t GetLastID() const { return LastID; }
  bool GetSessionActive() const { return SessionActive; }
  int32_t GetSessionChannel() const { return SessionChannel; }
  const std::string& GetSessionCall() const { return SessionCall; }
  bool GetComposing() const { return Composing; }
  TBBSSessionState SessionState() const;
  TDateTime GetLastLogin() const { return LastLogin; }
  const std::vector<std::string>& GetSentLines() const { return SentLines; }
  size_t GetSentBytes() const { return SentBytes; }

  // Store.
  int32_t NextMessageID();
  bool LoadMessage(int32_t id, TBBSMessage& msg) const;
  // The message id as LoadMessage makes it from the text of its file.
  static void ParseMessage(int32_t id, const std::string& text, TBBSMessage& msg);
  // As LoadMessage, but msg gets the header values only and body the text
  // GetBodyText would make of the body: a read of a large message makes no
  // line of it a string of its own.
  bool LoadMessage(int32_t id, TBBSMessage& msg, std::string& body) const;
  void SaveMessage(const TBBSMessage& msg);
  // msg's header values with body as its text.
  void SaveMessage(const TBBSMessage& msg, std::string_view body);
  void DeleteMessage(int32_t id);
  void SetReadFlag(int32_t id, bool value);
  void MarkRead(int32_t id) { SetReadFlag(id, true); }
  bool IsRead(int32_t id) const;
  void ResetStore();
  TBBSStoreCounts CountStoreFiles() const;
  void PostPrivate(std::string_view from, std::string_view to, std::string_view subject,
                   std::string_view body);
  // False, with nothing stored and nothing said, when message id is gone;
  // the caller reports that to whoever asked (station or operator).
  bool PostReply(int32_t id, std::string_view from, std::string_view body);
  void PostBulletin(std::string_view from, std::string_view board, std::string_view subject,
                    std::string_view body);
  // "" for a call that may not name a user file (IsUserFileCall).
  std::string UserFileName(std::string_view call) const;
  TDateTime GetLastLogin(std::string_view call) const;
  void UpdateUserLogin(std::string_view call, TDateTime when);
  std::string MessageFileName(int32_t id) const;
  // Messages from call's station (any case, any SSID) dated after since;
  // a file that cannot be read is not counted and does not stop the count.
  int32_t CountPostsSince(std::string_view call, TDateTime since) const;

  // Listings, in message-number order.
  std::vector<std::string> ListPersonal(std::string_view call, bool unreadOnly) const;
  std::vector<std::string> ListBoard(std::string_view board) const;
  std::vector<std::string> ListBoardBrief(std::string_view board) const;
  std::vector<std::string> ListNewBulletins(TDateTime since) const;
  std::vector<std::string> GetBoards() const;
  int32_t CountBoardMessages(std::string_view board) const;
  std::vector<std::string> ListSentBy(std::string_view call) const;
  std::vector<std::string> ListAllMessages() const;
  // The same messages as ListAllMessages and ListSentBy, field by field.
  std::vector<TBBSSummary> ListAllSummaries() const;
  std::vector<TBBSSummary> ListSentBySummaries(std::string_view call) const;
  // Every board with its count, sorted, from one pass over the folder.
  std::vector<TBBSBoardCount> CountBoards() const;

  // Session.
  void StartSession(int32_t channel, std::string_view call);
  void HandleInput(std::string_view text);
  void EndSession();
  // Ends the session with a farewell once its station has sent nothing for
  // kSessionIdleMs (OnStatus tells the operator); true when it did. Called
  // by the owner's timer.
  bool EndIdleSession();
  void SendText(std::string_view text);

private:
  // The file of message id, read whole; msg cleared. False when there is none.
  bool LoadMessageText(int32_t id, TBBSMessage& msg, std::string& text) const;
  void ProcessCommand(std::string_view line);
  void ProcessComposeLine(std::string_view line, const std::string& trimmed);
  bool IsEcho(const std::string& t);
  // The answer of a command line; "" when cmd names no command.
  std::string RunCommand(const std::string& cmd, const std::string& args);
  void StartCompose(TBBSComposeKind kind);
  void FinishCompose();
  // "Nachricht von DL1ABC an DL9TST", for the operator's monitor.
  std::string ComposeDescription() const;
  void DiscardCompose();
  void AbandonOversized();
  void HoldDiscardTail(std::string_view tail);
  bool MayRead(const TBBSMessage& msg) const;
  // The session's station has stored its day's messages.
  bool StationPostLimitReached() const;
  // The station's answer when its budget or the disk refuses a message of
  // bytes (the operator is told through OnStatus); "" when it may store it.
  std::string StoreRefusal(uint64_t bytes) const;
  // Message id, of bytes, was stored for the session's station.
  void ChargeStored(int32_t id, uint64_t bytes) const;
  // Reads every message header once at start, so that no listing a station
  // asks for has to read the whole folder; a file it cannot read is left
  // for the listing that needs it to report.
  void PrimeListingCache() const;

  std::string CmdList(const std::string& args) const;
  std::string CmdListAll() const;
  std::string CmdMyList() const;
  std::string CmdRead(const std::string& args);
  std::string CmdSend(const std::string& args);
  std::string CmdReply(const std::string& args);
  std::string CmdPost(const std::string& args);
  std::string CmdBoards() const;
  std::string CmdBList(const std::string& args) const;
  std::string CmdCheck(const std::string& args) const;
  std::string CmdDelete(const std::string& args);

  void WriteCounter(int32_t value);
  // Tells the operator, once, that the counter could not be written for
  // the message just stored as storedID.
  void TellCounterProblem(int32_t storedID);
  void FindStartProblems(bool counterHasNumber);
  void PostMessage(TBBSMessage& msg, std::string_view body);
  TDateTime Now() const { return BBSNow(*Clock); }

  std::shared_ptr<IClock> Clock;
  std::function<std::string()> MyCall;
  std::shared_ptr<TStationStoreBudget> Budget;

  std::string BaseDir;
  int32_t LastID = 0;
  std::vector<std::string> StartProblems;
  bool CounterWriteFailed = false;  // told once, until a write succeeds again
  std::string CounterProblem;       // why the last number's counter write failed
  bool SessionActive = false;
  uint64_t LastInputMs = 0;  // start of the session or its last piece
  int32_t SessionChannel = 0;
  std::string SessionCall;
  std::string InputBuffer;
  bool PendingCR = false;  // the last piece ended with CR
  bool Composing = false;
  // After an oversized message was dropped: the rest of it, up to and
  // including its end mark, is dropped too instead of running as commands.
  bool Discarding = false;
  int32_t ComposeKind = ckNone;
  std::string ComposeTarget;
  std::string ComposeSubject;
  std::vector<std::string> ComposeBody;
  size_t ComposeBytes = 0;
  std::string LastOutput;
  std::vector<std::string> SentLines;
  std::vector<std::string> SentNames;  // NormalizeName of each of SentLines
  size_t SentBytes = 0;                // of SentLines and SentNames together
  TDateTime LastLogin = 0.0;
  // The headers the listings read, so a listing reads only changed files.
  mutable TBBSListingCache ListingCache;
};

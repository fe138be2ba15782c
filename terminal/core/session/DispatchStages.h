#pragma once
// The places where the file transfers, the remote command interpreter and
// the MHeard list plug into the handling of what the TNC delivers. Each
// default passes the data straight on and does nothing else, so the
// terminal works before those parts exist. Channels are the driver's
// (1 = first connection) unless named index (0-based).
#include <cstdint>
#include <string>

class IAutoBinStages {
public:
  virtual ~IAutoBinStages() = default;
  // Every received piece: the answers a running AutoBin send waits for.
  virtual void HandleAutoBinAnswer(int32_t /*channel*/, const std::string& /*data*/) {}
  // True when a running AutoBin reception took the piece.
  virtual bool ProcessAutoBinRx(int32_t /*channel*/, const std::string& /*data*/) { return false; }
  virtual bool IsAutoBinBusy() const { return false; }
  // Poll timer: one send step, then the progress panel (shown while busy,
  // hidden and the send menu enabled otherwise).
  virtual void AutoBinSendTick() {}
  virtual void UpdateAutoBinPanel(bool /*busy*/) {}
};

class ISevenPlusStage {
public:
  virtual ~ISevenPlusStage() = default;
  // Takes the 7PLUS lines out of text; passThrough gets the rest.
  virtual void ProcessText(int32_t /*channel*/, const std::string& text, std::string& passThrough) {
    passThrough = text;
  }
};

class IRemoteCommandStage {
public:
  virtual ~IRemoteCommandStage() = default;
  // A station's text on a 0-based channel; true when it held a command.
  virtual bool HandleRemoteCommand(int32_t /*index*/, const std::string& /*text*/) { return false; }
};

class IMHeardSink {
public:
  virtual ~IMHeardSink() = default;
  // A plausible source call seen in a monitored frame header.
  virtual void RecordHeard(const std::string& /*call*/) {}
};

class IMailboxSession {
public:
  virtual ~IMailboxSession() = default;
  // The link closes: a running remote mailbox session says goodbye and ends.
  virtual void EndSessionOnLinkClose() {}
};

// The do-nothing stages.
struct TPassThroughStages final : IAutoBinStages, ISevenPlusStage, IRemoteCommandStage, IMHeardSink,
                                  IMailboxSession {};

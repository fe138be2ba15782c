#pragma once
// The places where the file transfers, the remote command interpreter and
// the MHeard list plug into the handling of what the TNC delivers. Each
// default passes the data straight on and does nothing else, so the
// terminal works before those parts exist. Channels are the driver's
// (1 = first connection) unless named index (0-based).
#include <cstdint>
#include <memory>
#include <string>

class IAutoBinStages {
public:
  virtual ~IAutoBinStages() = default;
  // Every received piece: the answers a running AutoBin send waits for.
  virtual void HandleAutoBinAnswer(int32_t /*channel*/, const std::string& /*data*/) {}
  // True when AutoBin took the piece (a reception runs or starts). False
  // with headerAt > 0: a header follows the station's own text; the text
  // in front goes on through the dispatch first, then the rest is offered
  // again.
  virtual bool ProcessAutoBinRx(int32_t /*channel*/, const std::string& /*data*/, size_t& /*headerAt*/) {
    return false;
  }
  virtual bool IsAutoBinBusy() const { return false; }
  // A send whose channel is free again still waits for its confirmation:
  // the poll tick must run for its time-out.
  virtual bool AwaitsConfirmation() const { return false; }
  // The AutoBin send that owns the channel, named for notices; empty when
  // none. Text for the station waits behind it (TChannelSendQueue).
  virtual std::string RunningSend(int32_t /*channel*/) const { return {}; }
  // Poll timer: one send step, then the progress panel (shown while busy,
  // hidden and the send menu enabled otherwise).
  virtual void AutoBinSendTick() {}
  virtual void UpdateAutoBinPanel(bool /*busy*/) {}
  // The station on a channel disconnected: its transfers end.
  virtual void ConnectionEnded(int32_t /*channel*/) {}
  // A resync ended, or the driver took blocks off its queue unsent: a
  // send whose blocks the driver dropped ends (one whose blocks it kept
  // goes on). On close (after confirming) running sends are aborted and
  // the receptions end too.
  virtual void LinkResync() {}
  virtual void LinkClosing() {}
};

class ISevenPlusStage {
public:
  virtual ~ISevenPlusStage() = default;
  // Takes the 7PLUS lines out of text; passThrough gets the rest.
  virtual void ProcessText(int32_t /*channel*/, const std::string& text, std::string& passThrough) {
    passThrough = text;
  }
  // The station on the channel is gone: nothing of it may wait for the next one.
  virtual void ChannelDisconnected(int32_t /*channel*/) {}
  // Sending: the 7PLUS send that owns the channel, named for notices
  // (empty when none), whether any runs, and the poll tick's step.
  virtual std::string RunningSend(int32_t /*channel*/) const { return {}; }
  virtual bool IsSendBusy() const { return false; }
  virtual void SendTick() {}
  // A resync ended (the sends go on: the driver kept their pieces). The
  // operator closes the link (after confirming): what is not yet with the
  // driver of a running send is dropped.
  virtual void LinkResync() {}
  virtual void LinkClosing() {}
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

// One place a stage plugs in. It always holds a stage: the pass-through
// one until Set replaces it, and again after Set(nullptr). The slot shares
// ownership, so a stage lives as long as anyone still calls it.
template <class TStage>
class TStageSlot {
public:
  TStageSlot() : Current(PassThrough()) {}
  void Set(std::shared_ptr<TStage> stage) { Current = stage ? std::move(stage) : PassThrough(); }
  TStage& operator*() const { return *Current; }
  TStage* operator->() const { return Current.get(); }

private:
  static std::shared_ptr<TStage> PassThrough() {
    static const auto defaults = std::make_shared<TPassThroughStages>();
    return defaults;
  }
  std::shared_ptr<TStage> Current;
};

// Every stage of the received-data handling in one set: the session owns
// it, the parts that call a stage hold a reference.
struct TDispatchStages {
  TStageSlot<IAutoBinStages> AutoBin;
  TStageSlot<ISevenPlusStage> SevenPlus;
  TStageSlot<IRemoteCommandStage> Remote;
  TStageSlot<IMHeardSink> MHeard;
  TStageSlot<IMailboxSession> Mailbox;
};

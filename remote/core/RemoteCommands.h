#pragma once
// The "//" remote command interpreter: every piece of connected text a
// station sends is offered here after it was shown; a command line gets its
// answer on the same channel, followed by the prompt. Text of a channel
// whose connection was made by //C (the far side of a bridge) is never
// interpreted, nor is anything while a channel's own connect is under way.
// GUI thread only; the waits of DISC run as timers and the web queries of
// QTH one at a time on a worker thread (see PlaceLookups.h), whose answers
// are posted back and dropped when the channel's connection changed
// meanwhile.
#include "common/Clock.h"
#include "common/GuiPoster.h"
#include "remote/core/PlaceLookups.h"
#include "terminal/core/connect/MHeardList.h"
#include "terminal/core/session/DispatchStages.h"
#include "terminal/core/window/ChannelOutput.h"
#include "terminal/core/window/VantrelleState.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// What the interpreter needs of the rest of the window; the window
// implements it (tests with a double).
class IRemoteCommandHost {
public:
  virtual ~IRemoteCommandHost() = default;
  // The one mailbox session of the program.
  virtual bool MailboxSessionActive() const = 0;
  virtual int32_t MailboxSessionChannel() const = 0;
  virtual void MailboxInput(const std::string& text) = 0;
  virtual void StartMailboxSession(int32_t index, const std::string& call) = 0;
  // AutoBin: a send running on the channel; a station's request for a
  // file of the AutoBin folder (false when refused); a file name of that
  // folder a reception is still writing (never listed or sent).
  virtual bool AutoBinSendActive(int32_t index) const = 0;
  virtual bool StartAutoBinSendFromDir(int32_t index, const std::string& name) = 0;
  virtual bool BeingReceived(const std::string& name) const = 0;
  virtual void SetBridgePending(int32_t target, int32_t requester) = 0;
  virtual std::vector<TMHEntry> HeardStations() const = 0;
  virtual void PlaySound(const std::string& path) = 0;
  // Runs fn on the GUI thread after ms.
  virtual void After(uint32_t ms, std::function<void()> fn) = 0;
  // The web query for the place of a locator, made on the GUI thread with
  // the settings of now; the query itself blocks, runs on a worker and ends
  // early once its stop test turns true.
  virtual TPlaceLookups::TQuery PlaceQuery(const std::string& locator) = 0;
};

class TRemoteCommands final : public IRemoteCommandStage {
public:
  static constexpr int64_t kMaxRbinSize = 5242880;
  static constexpr size_t kMaxWriteName = 100;
  // A foreign RTT token goes back once per channel within this time; at
  // most this many different ones are remembered, and while that many are,
  // no further one goes back.
  static constexpr uint64_t kRttReflectMs = 10 * 60 * 1000;
  static constexpr size_t kRttReflectMax = 16;

  TRemoteCommands(TVantrelleState& state, TChannelOutput& output, IClock& clock, IRemoteCommandHost& host,
                  std::shared_ptr<IGuiPoster> poster);
  // Abandons the place queries: the running one is stopped (a fraction of
  // a second, nothing when EndPlaceQueries came well before), the waiting
  // ones are dropped, no answer goes out.
  ~TRemoteCommands() override;
  TRemoteCommands(const TRemoteCommands&) = delete;
  TRemoteCommands& operator=(const TRemoteCommands&) = delete;

  // index 0-based; true when an answer went out, a mailbox session or an
  // RBIN transfer started or DISC was carried out.
  bool HandleRemoteCommand(int32_t index, const std::string& text) override;
  // The farewell (or "73"), then after its pause the disconnect command.
  void DisconnectWithText(int32_t tncChannel);
  // The window closes: the place queries are told to end, without waiting
  // for the running one; none is taken from here on.
  void EndPlaceQueries() { Lookups.RequestStop(); }

private:
  bool Dispatch(int32_t index, const std::string& text);
  // Sends answer with the line end and prompt; true.
  bool AnswerTail(int32_t index, std::string answer);
  std::string Rtt(int32_t index, const std::string& line, const std::string& args);
  // True, and remembered, when the foreign token may go back now.
  bool MayReflect(int32_t index, const std::string& token);

  std::string Version() const;
  std::string StationInfo() const;
  std::string Time() const;
  std::string Status(int32_t index) const;
  std::string Heard() const;
  std::string Dir(const std::string& args) const;
  std::string Write(int32_t index, const std::string& args);
  bool RBin(int32_t index, const std::string& args);
  std::string Locator(const std::string& args) const;
  std::string Locoord(const std::string& args) const;
  std::string Lodist(const std::string& args) const;
  // True: the query was queued (its answer follows later) or the station
  // was told that too many are waiting.
  bool Qth(int32_t index, const std::string& args);
  std::string Connect(int32_t index, const std::string& args);
  std::string Unlink(int32_t index);
  void Bell(int32_t index);

  // The same station on the same connection as when the work began.
  bool SameConnection(int32_t index, uint64_t serial) const;

  TVantrelleState& State;
  TChannelOutput& Output;
  IClock& Clock;
  IRemoteCommandHost& Host;
  TGuardedPoster Poster;
  TPlaceLookups Lookups;
  // Timers still waiting hold it weakly: none runs once the interpreter is gone.
  std::shared_ptr<int> Alive = std::make_shared<int>(0);
};

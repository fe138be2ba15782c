#pragma once
// TTNC3HostmodeAGWPE: a client of an AGWPE server (a sound-card modem such
// as direwolf, or any software TNC speaking that protocol) over TCP that
// looks to its owner like a WA8DED host-mode TNC. The owner queues
// information and command blocks through the base class as usual; the
// driver translates them into AGWPE frames or answers them itself, keeps
// its own table of up to ten connections (channels 1..10), and turns the
// server's frames into the usual driver events.
//
// Channel numbers of events:
// - connection events (data, connect, disconnect, channel status) and
//   their notices: channels 1..10; an incoming connection takes the first
//   free one of all ten, whatever channel count the owner uses;
// - monitor lines of received and transmitted frames ("I", "S", "U", "T",
//   "K") go to the server's radio port + 1, and heard-list lines, port
//   capabilities and outstanding-frame counts to the radio port itself.
//   A server may number its ports up to 255, so these channels can exceed
//   10: handlers must range-check before indexing per-channel state.
//
// Threads: everything that touches the connection table or the server runs
// in the worker; Open's EnterHostmode runs in the opener thread before the
// worker starts; Close stops and joins the worker before it sends the
// goodbye frames. The login password is sent only in the login frame and
// never logged.
#include "driver/AgwpeFrame.h"
#include "driver/uHostmodeTypes.h"

#include <atomic>
#include <mutex>

inline constexpr int kAGWDefaultTcpPort = 8000;
inline constexpr int kAGWMaxPort = 10;  // radio ports the driver keeps, 0..10

struct TAGWChannel {
  bool InUse = false;
  int32_t Port = 0;
  int32_t State = 0;  // 0 free, 1 connecting, 3 disconnecting, 4 connected
  // A link stood (state 4 was reached): only then is the slot's end the
  // end of a link; an attempt that ends before is a failed connect.
  bool Linked = false;
  std::string LocalCall;
  std::string RemoteCall;
};

struct TAGWPortInfo {
  std::string Name;
  uint8_t BaudRate = 0, TrafficLevel = 0, TxDelay = 0, TxTail = 0, Persist = 0, SlotTime = 0, MaxFrame = 0;
  int32_t Connections = 0;
  uint32_t BytesReceived = 0;
  bool Valid = false;
};

// Host and TCP port of a port setting: "host:port", "host" (port 8000),
// ":port" or "" (the local machine); a port that is no number gives 8000.
void ParseAgwpeEndpoint(const std::string& portText, std::string& host, int& tcpPort);
// A call typed with an optional one-character port prefix ("1:N0CALL-2 x").
std::string AgwpeCallFromText(const std::string& text);

class TTNC3HostmodeAGWPE final : public TTNC3HostmodeBase, private IAGWFrameSink {
public:
  // The baud rate is not used. Opens nothing.
  TTNC3HostmodeAGWPE(std::string port, int baud, TDriverEnv env = {});
  ~TTNC3HostmodeAGWPE() override;
  TTransportKind Kind() const override { return tkAGWPE; }

  // Settings: set them after creating the driver and before Open.
  void SetLogin(bool needLogin, std::string user, std::string pass);
  void SetAutoReconnect(bool on) {
    AutoReconnect.store(on);
    WakeWorker();
  }
  bool GetAutoReconnect() const { return AutoReconnect.load(); }

  const std::string& GetHost() const { return Host; }
  int GetTcpPort() const { return TcpPort; }

  // What the server told; any thread.
  std::string GetVersionText() const;
  int GetPortCount() const { return PortCount.load(); }
  std::string GetPortName(int port) const;  // empty unless the server described it
  bool IsRegistered() const { return Registered.load(); }
  bool LoginAnswered() const { return LoginOK.load(); }

  // Any thread; they go through the transmit queue like the commands
  // "@R", "@G", "@H" and "@P".
  void QueryVersion() { SendCommand(0, "@R"); }
  void QueryPorts() { SendCommand(0, "@G"); }
  void QueryHeard(int port);
  void SetChannelRadioPort(int channel, int port);

  // Queued here plus what the server holds for the connection (its last
  // answer to the outstanding-frames query asked after each sent block).
  int32_t FramesNotSent(int channel) const override;

  // Hands bytes to the frame handler as if read from the server. Only
  // while no worker runs (tests, fuzzing): the worker owns this state.
  void FeedReceived(const uint8_t* p, size_t n) { ParseReceived(p, n); }

protected:
  void Execute() override;
  void Resync() override;
  void ParseByte(uint8_t b) override;
  void ParseReceived(const uint8_t* p, size_t n) override;
  void SendNextBlock() override;
  void Poll() override {}
  std::shared_ptr<ITransport> CreateTransport() override;
  bool EnterHostmode() override;
  void LeaveHostmode() override;

private:
  // ---- frames out (AgwpeCommands.cpp) ----
  void WriteAGWFrame(char kind, int port, const std::string& from, const std::string& to,
                     const std::string& data, uint8_t pid);
  void SendLogin();
  void RequestVersion();
  void RequestPorts();
  void RequestPortCaps(int port);
  void RequestHeard(int port);
  void SendInformation(const TTxBlock& block);
  void SendCommandBlock(const TTxBlock& block);
  void ConnectChannel(int channel, const std::string& arg);
  void DisconnectChannel(int channel);
  void RegisterCall(const std::string& call);
  void DisconnectAllChannels();
  void ResetChannels();
  void ReplyLinkStatus(int channel);
  int FindConnection(const std::string& a, const std::string& b, int port) const;
  int FindFreeChannel() const;

  // ---- frames in (AgwpeReceive.cpp) ----
  void OnAGWFrame(const TAGWHeader& header, const std::string& data) override;
  void HandleAGWFrame(const TAGWHeader& header, const std::string& data);
  void HandleVersionFrame(const std::string& data);
  void HandlePortsFrame(const std::string& data);
  void HandlePortCapsFrame(const TAGWHeader& header, const std::string& data);
  void HandleHeardFrame(const TAGWHeader& header, const std::string& data);
  // Empties the slot and the stored status; with events, the owner learns
  // the channel is free (channel status, then a disconnect when a link
  // stood there: an attempt that never linked has been told as failed).
  void FreeSlot(int channel, bool withEvents);
  // The connections went with the server link: attempts still running are
  // told as failed, then every slot is freed with events.
  void FreeAllSlotsWithEvents();
  // The server's connections are gone with the link: what waits for them
  // (information of channels 1..10) is taken off the queue and named per
  // channel; channel 0 and every command stay for the next connection.
  void DropForLostConnections();

  // ---- worker (AgwpeWorker.cpp) ----
  void TryReconnect(uint64_t now);
  void LinkLost(uint64_t now);
  // A header no AGWPE frame can have: the connection is dropped (and
  // reconnected like a lost one), with a notice.
  void StreamBroken(uint64_t now);
  void RunChannelTimers(uint64_t now);
  // When an idle turn must look again: the next block, channel timer,
  // outstanding query or keep-alive, or the next reconnect attempt.
  uint64_t NextDue(uint64_t now) const;
  uint64_t ReconnectDue(uint64_t now) const;

  std::string Host;
  int TcpPort = kAGWDefaultTcpPort;
  std::string MyCall;  // worker (and opener before it starts)
  TAGWChannel Channels[kChannelTableSize];
  TAGWStreamParser Parser;
  uint64_t ConnectStart[kChannelTableSize] = {};
  uint64_t LastConnectReport[kChannelTableSize] = {};
  std::atomic<bool> MonitorOn{false};
  std::atomic<bool> RawOn{false};
  std::atomic<bool> Registered{false};
  std::atomic<int32_t> OutstandingFrames{0};
  // Per connection: frames the server has not sent yet (any thread reads),
  // and when the worker last asked (worker only).
  std::atomic<int32_t> ConnectionOutstanding[kChannelTableSize] = {};
  uint64_t LastConnectionQuery[kChannelTableSize] = {};
  void AskConnectionOutstanding(int channel, uint64_t now);
  std::string UnprotoTo, UnprotoVia;
  bool UnprotoPending = false;
  // Destination of the text being sent, for its further pieces.
  std::string UnprotoTextTo, UnprotoTextVia;
  uint64_t DisconnectStart[kChannelTableSize] = {};
  uint64_t HeardRequestTime = 0;
  int32_t ChannelPort[kChannelTableSize] = {};
  bool NeedLogin = false;
  std::string LoginUser, LoginPass;
  std::atomic<bool> LoginOK{false};
  std::atomic<int32_t> VersionMajor{0}, VersionMinor{0};
  std::atomic<bool> VersionKnown{false};
  mutable std::mutex PortsLock;
  TAGWPortInfo Ports[kAGWMaxPort + 1];
  std::atomic<int32_t> PortCount{0};
  bool HeardPending = false;
  int32_t HeardRemaining = 0;
  std::atomic<bool> AutoReconnect{true};
  uint64_t ReconnectTime = 0;
  uint64_t LastOutstandingPoll = 0;
  uint64_t LastBlockTick = 0;  // worker only
  // A resync drops the link; the reconnect attempt after it reports the
  // outcome, and is made even when automatic reconnect is off.
  bool ResyncAttemptPending = false;
};

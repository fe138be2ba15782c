#pragma once
// An AGWPE server on loopback for driver tests. It listens on 127.0.0.1 at
// a port the system picks, takes one client at a time (a new connection
// replaces the old), parses the 36-byte headers strictly, records every
// frame, answers "R" (version), "G" (port list), "g" (port capabilities),
// "X" (registration) and "y" (outstanding frames) like a real server, and
// tracks the "m" and "k" toggles. Stations the test names answer a connect
// as direwolf (1.6) tells its client: linked, refused or never answering.
// The test can inject any frame, raw bytes
// (also one byte per write), drop the connection, and stop and restart
// listening on the same port. Its frame encoding is its own, not the
// driver's, so the two check each other.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

struct TAgwFrame {
  uint8_t Port = 0;
  char Kind = 0;
  uint8_t PID = 0;
  std::string From, To;  // up to the first NUL of the field
  std::string Data;
  std::string Header;    // the 36 bytes as received
};

class TFakeAgwpeServer {
public:
  TFakeAgwpeServer();
  ~TFakeAgwpeServer();
  TFakeAgwpeServer(const TFakeAgwpeServer&) = delete;
  TFakeAgwpeServer& operator=(const TFakeAgwpeServer&) = delete;

  uint16_t Port() const { return ListenPort; }
  std::string Endpoint() const;  // "127.0.0.1:<port>"

  // A frame as a server writes it.
  static std::string Frame(char kind, int port, const std::string& from, const std::string& to,
                           const std::string& data, uint8_t pid = 0);

  // Behaviour.
  void SetRegisterOk(bool ok) { RegisterOk.store(ok); }
  void SetPortList(const std::string& text);
  void SetOutstanding(int32_t n) { Outstanding.store(n); }
  void SetAnswering(bool on) { Answering.store(on); }
  // How the station call answers a connect to it ("C" or "v"), in the
  // frames direwolf sends (From the station, To the client's call):
  //   Accepts: "C" "*** CONNECTED With Station CALL\r"; the client's "d"
  //            then gets "d" "*** DISCONNECTED From Station CALL\r";
  //   Silent:  its retries run out: "d" "*** DISCONNECTED RETRYOUT With CALL\r";
  //   Refuses: it answers DM: "d" "*** DISCONNECTED From Station CALL\r".
  // Each text ends with a NUL, as direwolf's do. direwolf sends the "d" of
  // a silent station after its retries; here it follows at once. A call
  // not named gets no answer (the test injects what it wants).
  enum class TStation { Accepts, Silent, Refuses };
  void SetStation(const std::string& call, TStation how);

  // To the connected client; false when there is none or the write failed.
  bool Inject(char kind, int port, const std::string& from, const std::string& to, const std::string& data,
              uint8_t pid = 0);
  bool InjectRaw(const std::string& bytes);
  bool InjectByteByByte(const std::string& bytes);
  // A write waiting for room in a client that reads nothing gives up
  // (false), and so does every later one.
  void AbortWrites() { WritesAborted.store(true); }

  // Closes the current connection; the next connect is accepted.
  void DropClient();
  // The server goes away (connection and listener closed) and comes back
  // on the same port.
  void StopListening();
  bool StartListening();

  // Observation.
  std::vector<TAgwFrame> Frames() const;
  std::vector<TAgwFrame> FramesOfKind(char kind) const;
  size_t CountKind(char kind) const;
  void ClearFrames();
  bool WaitForFrames(const std::function<bool(const std::vector<TAgwFrame>&)>& pred, int timeoutMs = 10000) const;
  bool WaitForKind(char kind, size_t count = 1, int timeoutMs = 10000) const;
  int Accepts() const { return AcceptCount.load(); }
  bool HasClient() const { return ClientFd.load() >= 0; }
  bool WaitForAccepts(int count, int timeoutMs = 10000) const;
  bool MonitorOn() const { return Monitor.load(); }
  bool RawOn() const { return Raw.load(); }
  // Frames whose length field was out of range (the connection is dropped).
  int BadHeaders() const { return BadHeaderCount.load(); }

private:
  void Run();
  void HandleFrame(const TAgwFrame& f);
  bool WriteAll(const std::string& bytes);
  void CloseClient();
  void ServeRequests();
  bool OpenListener(uint16_t port);

  uint16_t ListenPort = 0;
  std::atomic<int> ListenFd{-1};
  std::atomic<int> ClientFd{-1};
  std::mutex WriteLock;  // guards writes and changes of ClientFd
  std::string RxBuffer;  // server thread only
  mutable std::mutex FramesLock;
  std::vector<TAgwFrame> Recorded;
  // As direwolf with one sound card answers: every channel it could have,
  // the unused ones named "INVALID CHANNEL", behind a count of 1.
  std::string PortList =
      "1;Port1 Fake AGWPE;Port2 INVALID CHANNEL;Port3 INVALID CHANNEL;Port4 INVALID CHANNEL;"
      "Port5 INVALID CHANNEL;Port6 INVALID CHANNEL;";
  std::atomic<bool> RegisterOk{true}, Answering{true}, Monitor{false}, Raw{false}, Stop{false};
  std::atomic<bool> WritesAborted{false};
  std::atomic<bool> DropRequest{false}, StopListenRequest{false}, StartListenRequest{false};
  std::atomic<int32_t> Outstanding{0};
  std::map<std::string, TStation> Stations;      // under FramesLock
  std::set<std::pair<std::string, std::string>> Links;  // (own, station), server thread only
  std::atomic<int> AcceptCount{0}, BadHeaderCount{0};
  std::thread Worker;
};

/*
 * Runs a fake AGWPE server for driver tests on a worker thread that owns the polling, accepting
 * and reading of sockets. Run reassembles 36-byte headers and their data from RxBuffer and passes
 * each frame to HandleFrame, which records it under FramesLock and replies through WriteAll. Test
 * threads inject through the same WriteAll, and WriteLock serialises every write and every change
 * of ClientFd. Requests to drop the client or to stop or restart listening are flags that the
 * worker serves at the top of each loop, while the caller spins until the flag is cleared.
 */
#include "tests/fakes/FakeAgwpeServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Writes v little-endian into four bytes that must already exist at `at`, since nothing is
// resized; for example, 300 (0x12C) becomes 2C 01 00 00.
void PutLe32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Builds the value from the highest byte down, so the bytes 2C 01 00 00 give 0x12C, which is 300.
uint32_t GetLe32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(s[at + static_cast<size_t>(i)]);
  return v;
}

// Takes at most 10 bytes and stops at the first NUL; callers pass a 36-byte header with offsets 8
// and 18, so every index stays in range.
std::string FieldText(const std::string& s, size_t at) {
  std::string out;
  for (size_t i = at; i < at + 10 && s[i] != '\0'; ++i) out.push_back(s[i]);
  return out;
}

// Polls without an event loop every millisecond; it returns false only once the deadline has
// passed with pred still false.
bool Until(const std::function<bool()>& pred, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace

TFakeAgwpeServer::TFakeAgwpeServer() {
  // Port 0 lets the system choose; the worker starts only after the listener exists, so its first
  // poll already sees it.
  if (!OpenListener(0)) throw std::runtime_error("FakeAgwpeServer: cannot listen on loopback");
  Worker = std::thread([this] { Run(); });
}

TFakeAgwpeServer::~TFakeAgwpeServer() {
  // The worker stops and is joined before the descriptors are closed, so it can no longer be
  // polling them.
  Stop.store(true);
  if (Worker.joinable()) Worker.join();
  CloseClient();
  const int l = ListenFd.exchange(-1);
  if (l >= 0) ::close(l);
}

bool TFakeAgwpeServer::OpenListener(uint16_t port) {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return false;
  int one = 1;
  ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  // SO_REUSEADDR lets StartListening bind the same port again while old connections on it may
  // linger.
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || ::listen(s, 4) != 0) {
    ::close(s);
    return false;
  }
  socklen_t len = sizeof(a);
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  // Only the first bind records the port, so a rebind through StartListening keeps the number the
  // test already uses.
  if (port == 0) ListenPort = ntohs(a.sin_port);
  ListenFd.store(s);
  return true;
}

std::string TFakeAgwpeServer::Endpoint() const { return "127.0.0.1:" + std::to_string(ListenPort); }

std::string TFakeAgwpeServer::Frame(char kind, int port, const std::string& from, const std::string& to,
                                    const std::string& data, uint8_t pid) {
  // Bytes 0, 4 and 6 hold port, kind and pid, 8–17 hold from, 18–27 hold to, and 28–31 hold the
  // data length; longer calls are cut to 10 bytes and shorter ones stay NUL-padded.
  std::string h(36, '\0');
  h[0] = static_cast<char>(port);
  h[4] = kind;
  h[6] = static_cast<char>(pid);
  for (size_t i = 0; i < from.size() && i < 10; ++i) h[8 + i] = from[i];
  for (size_t i = 0; i < to.size() && i < 10; ++i) h[18 + i] = to[i];
  PutLe32(h, 28, static_cast<uint32_t>(data.size()));
  return h + data;
}

void TFakeAgwpeServer::SetPortList(const std::string& text) {
  std::lock_guard<std::mutex> lock(FramesLock);
  PortList = text;
}

bool TFakeAgwpeServer::WriteAll(const std::string& bytes) {
  // The whole frame is sent under WriteLock, so replies and injections from different threads
  // never interleave and CloseClient cannot close the descriptor mid-write.
  std::lock_guard<std::mutex> lock(WriteLock);
  const int fd = ClientFd.load();
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    // The client socket blocks with a five-second send timeout, so EAGAIN means that timeout ran
    // out without room.
    if (n < 0 && errno == EAGAIN) {
      if (WritesAborted.load()) return false;
      // A client that reads nothing for a while (its window is behind):
      // wait for room as a server's blocking write would.
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, 100);
      continue;
    }
    // A return of zero or any other error ends the write; bytes already sent stay sent.
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool TFakeAgwpeServer::Inject(char kind, int port, const std::string& from, const std::string& to,
                              const std::string& data, uint8_t pid) {
  return WriteAll(Frame(kind, port, from, to, data, pid));
}

bool TFakeAgwpeServer::InjectRaw(const std::string& bytes) { return WriteAll(bytes); }

bool TFakeAgwpeServer::InjectByteByByte(const std::string& bytes) {
  for (char c : bytes) {
    // Stops at the first failed byte; earlier bytes have already gone out.
    if (!WriteAll(std::string(1, c))) return false;
    // Separate segments, so the driver really sees one byte per read.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

void TFakeAgwpeServer::CloseClient() {
  std::lock_guard<std::mutex> lock(WriteLock);
  // The exchange happens under WriteLock, so a write in progress finishes first and no later
  // writer sees the closed number.
  const int fd = ClientFd.exchange(-1);
  if (fd >= 0) ::close(fd);
}

// Descriptors are closed only by the server thread, between two polls: a
// number closed elsewhere could be reused by the driver's own socket in
// this process while the server thread still reads it.
void TFakeAgwpeServer::DropClient() {
  DropRequest.store(true);
  // Returns after ten seconds even if the worker never cleared the flag.
  Until([&] { return !DropRequest.load(); }, 10000);
}

void TFakeAgwpeServer::StopListening() {
  StopListenRequest.store(true);
  Until([&] { return !StopListenRequest.load(); }, 10000);
}

bool TFakeAgwpeServer::StartListening() {
  StartListenRequest.store(true);
  Until([&] { return !StartListenRequest.load(); }, 10000);
  // Read after the wait: if the rebind failed, ListenFd is still -1 and the result is false.
  return ListenFd.load() >= 0;
}

// Drop, then stop, then start: with both stop and start flagged, one pass closes and then reopens;
// each flag is cleared only after its work, so the caller's wait returns afterwards.
void TFakeAgwpeServer::ServeRequests() {
  if (DropRequest.load()) {
    CloseClient();
    DropRequest.store(false);
  }
  if (StopListenRequest.load()) {
    const int l = ListenFd.exchange(-1);
    if (l >= 0) ::close(l);
    CloseClient();
    StopListenRequest.store(false);
  }
  if (StartListenRequest.load()) {
    if (ListenFd.load() < 0) OpenListener(ListenPort);
    StartListenRequest.store(false);
  }
}

void TFakeAgwpeServer::Run() {
  while (!Stop.load()) {
    ServeRequests();
    pollfd fds[2];
    nfds_t n = 0;
    const int l = ListenFd.load(), c = ClientFd.load();
    if (l >= 0) fds[n++] = {l, POLLIN, 0};
    if (c >= 0) fds[n++] = {c, POLLIN, 0};
    // With neither a listener nor a client, it sleeps instead of polling nothing; the 5 ms poll
    // limit below also lets requests and Stop be seen within a few milliseconds.
    if (n == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    if (::poll(fds, n, 5) <= 0) continue;
    for (nfds_t i = 0; i < n; ++i) {
      if (!fds[i].revents) continue;
      if (fds[i].fd == l) {
        const int s = ::accept4(l, nullptr, nullptr, SOCK_CLOEXEC);
        if (s < 0) continue;
        int one = 1;
        ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        // The send timeout bounds each blocking send, so WriteAll regains control to check
        // WritesAborted.
        timeval tv{5, 0};
        ::setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
        // A new connection replaces the old one; its partial frame, links and toggles are reset
        // below.
        CloseClient();
        {
          std::lock_guard<std::mutex> lock(WriteLock);
          ClientFd.store(s);
        }
        RxBuffer.clear();
        Links.clear();  // the server's links end with their client
        Monitor.store(false);
        Raw.store(false);
        AcceptCount.fetch_add(1);
        continue;
      }
      char buf[4096];
      const ssize_t got = ::recv(fds[i].fd, buf, sizeof(buf), MSG_DONTWAIT);
      // EOF or a hard error closes the client only if that descriptor is still the current one.
      if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
        if (ClientFd.load() == fds[i].fd) CloseClient();
        continue;
      }
      if (got < 0) continue;
      RxBuffer.append(buf, static_cast<size_t>(got));
      // Takes every complete frame in the buffer; for example, 40 bytes buffered with a length of
      // 10 wait for 6 more.
      while (RxBuffer.size() >= 36) {
        const uint32_t len = GetLe32(RxBuffer, 28);
        // An oversized length counts as a bad header and drops both the connection and the buffer,
        // since no later boundary can be trusted.
        if (len > 60000) {
          BadHeaderCount.fetch_add(1);
          CloseClient();
          RxBuffer.clear();
          break;
        }
        if (RxBuffer.size() < 36 + len) break;
        TAgwFrame f;
        f.Header = RxBuffer.substr(0, 36);
        f.Port = static_cast<uint8_t>(RxBuffer[0]);
        f.Kind = RxBuffer[4];
        f.PID = static_cast<uint8_t>(RxBuffer[6]);
        f.From = FieldText(RxBuffer, 8);
        f.To = FieldText(RxBuffer, 18);
        f.Data = RxBuffer.substr(36, len);
        RxBuffer.erase(0, 36 + len);
        HandleFrame(f);
      }
    }
  }
}

void TFakeAgwpeServer::SetStation(const std::string& call, TStation how) {
  std::lock_guard<std::mutex> lock(FramesLock);
  Stations[call] = how;
}

// The shared state is copied under FramesLock and the lock is released before any write, so a
// blocked write does not hold up Frames().
void TFakeAgwpeServer::HandleFrame(const TAgwFrame& f) {
  std::string ports;
  bool named = false;
  TStation station = TStation::Silent;
  {
    std::lock_guard<std::mutex> lock(FramesLock);
    Recorded.push_back(f);
    ports = PortList;
    if (auto it = Stations.find(f.To); it != Stations.end()) {
      named = true;
      station = it->second;
    }
  }
  switch (f.Kind) {
    // These toggles flip on each frame even when Answering is off, so two "m" frames leave
    // monitoring off.
    case 'm': Monitor.store(!Monitor.load()); return;
    case 'k': Raw.store(!Raw.load()); return;
    default: break;
  }
  // With Answering off, frames are still recorded but nothing is written back.
  if (!Answering.load()) return;
  switch (f.Kind) {
    case 'R': {
      std::string v(8, '\0');
      v[0] = static_cast<char>(2005 & 0xFF);
      v[1] = static_cast<char>(2005 >> 8);
      v[4] = 127;
      WriteAll(Frame('R', 0, "", "", v));
      break;
    }
    case 'G': WriteAll(Frame('G', 0, "", "", ports + std::string(1, '\0'))); break;
    case 'g': WriteAll(Frame('g', f.Port, "", "", std::string("\x00\x01\x1e\x0a\x3f\x0a\x07\x00\x00\x00\x00\x00", 12)));
      break;
    // Echoes the caller's From with one byte: 1 if RegisterOk is set, else 0.
    case 'X': WriteAll(Frame('X', 0, f.From, "", std::string(1, RegisterOk.load() ? 1 : 0))); break;
    case 'C':
    case 'v': {
      if (!named) break;
      const std::string end(1, '\0');
      if (station == TStation::Accepts) {
        // The key is (client call, station call), so the matching later "d" from the client is
        // answered.
        Links.insert({f.From, f.To});
        WriteAll(Frame('C', f.Port, f.To, f.From, "*** CONNECTED With Station " + f.To + "\r" + end));
      } else if (station == TStation::Silent) {
        WriteAll(Frame('d', f.Port, f.To, f.From, "*** DISCONNECTED RETRYOUT With " + f.To + "\r" + end));
      } else {
        WriteAll(Frame('d', f.Port, f.To, f.From, "*** DISCONNECTED From Station " + f.To + "\r" + end));
      }
      break;
    }
    case 'd':
      // Only a linked pair gets an answer; a second "d" for the same pair finds no link and is
      // ignored.
      if (Links.erase({f.From, f.To}) > 0)
        WriteAll(Frame('d', f.Port, f.To, f.From, "*** DISCONNECTED From Station " + f.To + "\r" + std::string(1, '\0')));
      break;
    case 'y': {
      std::string n(4, '\0');
      // Sent as four little-endian bytes; a negative count goes out as its two's-complement bits.
      PutLe32(n, 0, static_cast<uint32_t>(Outstanding.load()));
      WriteAll(Frame('y', f.Port, "", "", n));
      break;
    }
    default: break;
  }
}

std::vector<TAgwFrame> TFakeAgwpeServer::Frames() const {
  std::lock_guard<std::mutex> lock(FramesLock);
  return Recorded;
}

// Each call copies the whole record; CountKind and WaitForKind build on this copy.
std::vector<TAgwFrame> TFakeAgwpeServer::FramesOfKind(char kind) const {
  std::vector<TAgwFrame> out;
  for (auto& f : Frames())
    if (f.Kind == kind) out.push_back(f);
  return out;
}

size_t TFakeAgwpeServer::CountKind(char kind) const { return FramesOfKind(kind).size(); }

void TFakeAgwpeServer::ClearFrames() {
  std::lock_guard<std::mutex> lock(FramesLock);
  Recorded.clear();
}

bool TFakeAgwpeServer::WaitForFrames(const std::function<bool(const std::vector<TAgwFrame>&)>& pred,
                                     int timeoutMs) const {
  return Until([&] { return pred(Frames()); }, timeoutMs);
}

bool TFakeAgwpeServer::WaitForKind(char kind, size_t count, int timeoutMs) const {
  return Until([&] { return CountKind(kind) >= count; }, timeoutMs);
}

bool TFakeAgwpeServer::WaitForAccepts(int count, int timeoutMs) const {
  // Counts every accept since construction, including connections that replaced earlier ones.
  return Until([&] { return AcceptCount.load() >= count; }, timeoutMs);
}

/*
 * Connects a non-blocking IPv4 TCP socket and moves bytes over it for the driver. Open parses the
 * dotted address and starts a non-blocking connect. While the connect is in progress, it polls in
 * 50 ms slices and checks Interrupted and the deadline on each slice; then it reads the result
 * from SO_ERROR. FD and Connected are stored only on success, so IsOpen stays false on every
 * failure path, and each of those paths closes the socket and records a German error text through
 * Fail. Close swaps FD to -1 first, so a second Close does nothing.
 */
#include "driver/uTCPTransport.h"

#include "common/Clock.h"
#include "common/SystemErrorText.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

void TTCPTransport::SetNonBlocking(int fd) {
  const int fl = ::fcntl(fd, F_GETFL, 0);
  ::fcntl(fd, F_SETFL, fl | O_NONBLOCK);
}

// EINTR counts as would-block too, so Read reports an interrupted recv as 0 (nothing now) rather
// than as a broken line.
bool TTCPTransport::WouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR; }

bool TTCPTransport::Fail(std::string why) {
  FOpenError = std::move(why);
  return false;
}

bool TTCPTransport::FailErrno(int err) { return Fail(GermanSystemErrorText(err)); }

bool TTCPTransport::Open() {
  if (IsOpen()) return true;
  FOpenError.clear();
  if (Interrupted.load()) return Fail("Verbindungsaufbau abgebrochen");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(Port);
  if (::inet_pton(AF_INET, Host.c_str(), &addr.sin_addr) != 1) {
    return Fail("keine IPv4-Adresse (Rechnernamen werden nicht aufgelöst)");
  }

  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (s < 0) return FailErrno(errno);
  int rc = ::connect(s, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr));
  // EINTR from connect leaves the attempt running in the background, so it is waited for just like
  // EINPROGRESS.
  if (rc != 0 && errno != EINPROGRESS && errno != EINTR) {
    const int err = errno;
    ::close(s);
    return FailErrno(err);
  }
  if (rc != 0) {
    // Wait in short slices so Interrupt and the time-out are both honoured.
    const uint64_t deadline = GetTickCount64Ms() + static_cast<uint64_t>(ConnectTimeoutMs);
    bool done = false;
    while (!done) {
      if (Interrupted.load()) {
        ::close(s);
        return Fail("Verbindungsaufbau abgebrochen");
      }
      if (GetTickCount64Ms() >= deadline) {
        ::close(s);
        return FailErrno(ETIMEDOUT);
      }
      pollfd pfd{s, POLLOUT, 0};
      const int pr = ::poll(&pfd, 1, 50);
      if (pr < 0 && errno != EINTR) {
        const int err = errno;
        ::close(s);
        return FailErrno(err);
      }
      done = pr > 0;
    }
    int err = 0;
    socklen_t len = sizeof(err);
    // POLLOUT only says the attempt has ended; SO_ERROR says whether it succeeded or was refused.
    if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
    if (err != 0) {
      ::close(s);
      return FailErrno(err);
    }
  }
  FD.store(s);
  Connected.store(true);
  return true;
}

void TTCPTransport::Close() {
  const int fd = FD.exchange(-1);
  if (fd >= 0) {
    ::shutdown(fd, SHUT_WR);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::close(fd);
  }
  Connected.store(false);
}

int TTCPTransport::Read(void* buf, int count) {
  const int fd = FD.load();
  if (fd < 0) return -1;
  if (count <= 0) return 0;
  const ssize_t n = ::recv(fd, buf, static_cast<size_t>(count), 0);
  if (n > 0) return static_cast<int>(n);
  // A recv of 0 on a stream socket means the peer closed, reported as -1 like an error.
  if (n == 0) return -1;
  return WouldBlock() ? 0 : -1;
}

int TTCPTransport::Write(const void* buf, int count) { return FdWrite(FD.load(), buf, count, true); }

void TTCPTransport::Drain() {
  if (FD.load() < 0) return;
  const uint64_t deadline = GetTickCount64Ms() + 100;
  char b;
  while (Read(&b, 1) == 1 && GetTickCount64Ms() < deadline) {
  }
}

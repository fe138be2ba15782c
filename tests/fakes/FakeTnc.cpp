/*
 * Runs a fake TNC whose behaviour lives in Engine, serving it over either a pseudo-terminal or a
 * Unix socket. Start creates an eventfd, opens the line and runs Serve on its own thread. Each
 * pass of Serve ends due stalls and power-offs under M, steps the engine, and writes its output to
 * the line. It then polls the wakeup descriptor and the line or listener, accepts connections and
 * feeds received bytes to Engine and RawIn. M guards Engine and RawIn, while IoLock keeps the line
 * descriptor from being closed during a read or write. Test-thread calls change state and then
 * Wake, so Serve reacts at once instead of after its poll timeout.
 */
#include "tests/fakes/FakeTnc.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Monotonic milliseconds; StallEnd and PowerOn are deadlines on this scale, and 0 means none is
// set.
int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

TFakeTnc::TFakeTnc(TOptions opt) : Opt(std::move(opt)), Engine(Opt.StartInHostmode) {
  Engine.SetPassTime(Opt.PassMs);
}

void TFakeTnc::StallFor(int ms) {
  {
    std::lock_guard<std::mutex> lock(M);
    Engine.SetStalled(true);
  }
  // The stall starts now under M; Serve lifts it once SteadyMs passes this deadline, and a second
  // call moves the deadline.
  StallEnd.store(SteadyMs() + ms);
  Wake();
}

void TFakeTnc::Reboot() {
  {
    std::lock_guard<std::mutex> lock(M);
    Engine.RebootIntoTerminalMode();
  }
  Wake();
}

void TFakeTnc::PowerCycle(int offMs) {
  {
    std::lock_guard<std::mutex> lock(M);
    Engine.SetPoweredOff(true);
  }
  // Serve powers the engine back on once this deadline passes.
  PowerOn.store(SteadyMs() + offMs);
  Wake();
}

TFakeTnc::~TFakeTnc() { Stop(); }

bool TFakeTnc::OpenPty() {
  int master = -1, slave = -1;
  char name[256] = {};
  if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) return false;
  termios tio{};
  // Raw mode stops the line discipline from echoing or translating bytes, and the nonblocking
  // master keeps Serve and WriteOut from blocking.
  if (::tcgetattr(slave, &tio) == 0) {
    ::cfmakeraw(&tio);
    ::tcsetattr(slave, TCSANOW, &tio);
  }
  ::fcntl(master, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave, F_SETFD, FD_CLOEXEC);
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  SlaveFd = slave;  // kept open so the line survives the driver's close
  SlaveName = name;
  if (!Opt.LinkDir.empty()) {
    const std::string link = Opt.LinkDir + "/tnc";
    ::unlink(link.c_str());
    if (::symlink(name, link.c_str()) != 0) return false;
  }
  LineFd.store(master);
  return true;
}

bool TFakeTnc::PlugLine() {
  std::lock_guard<std::mutex> io(IoLock);
  if (Opt.Line == TLine::Pty && !OpenPty()) return false;
  // For a socket, clearing LineClosed makes Serve poll the listener again, so the next connection
  // is accepted.
  LineClosed.store(false);
  Wake();
  return true;
}

bool TFakeTnc::Start() {
  WakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (WakeFd < 0) return false;
  if (Opt.Line == TLine::Pty) {
    if (!OpenPty()) return false;
    // A pty counts as one accepted connection at once, since there is nothing to accept.
    Accepted.store(1);
  } else {
    sockaddr_un addr{};
    // The path must leave room for the terminating NUL that the zeroed addr provides.
    if (Opt.SocketPath.empty() || Opt.SocketPath.size() >= sizeof(addr.sun_path)) return false;
    ListenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (ListenFd < 0) return false;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, Opt.SocketPath.data(), Opt.SocketPath.size());
    ::unlink(Opt.SocketPath.c_str());
    if (::bind(ListenFd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) return false;
    if (::listen(ListenFd, 4) != 0) return false;
  }
  Running.store(true);
  Thread = std::thread([this] { Serve(); });
  return true;
}

void TFakeTnc::Stop() {
  // The exchange ensures the thread is joined once, and descriptors close only after the join; a
  // later call finds them at -1.
  if (Running.exchange(false)) {
    Wake();
    if (Thread.joinable()) Thread.join();
  }
  const int fd = LineFd.exchange(-1);
  if (fd >= 0) ::close(fd);
  if (SlaveFd >= 0) ::close(SlaveFd);
  SlaveFd = -1;
  if (ListenFd >= 0) {
    ::close(ListenFd);
    ::unlink(Opt.SocketPath.c_str());
  }
  ListenFd = -1;
  if (WakeFd >= 0) ::close(WakeFd);
  WakeFd = -1;
}

std::string TFakeTnc::Path() const {
  if (Opt.Line == TLine::Pty) return Opt.LinkDir.empty() ? SlaveName : Opt.LinkDir + "/tnc";
  return Opt.SocketPath;
}

void TFakeTnc::Wake() {
  if (WakeFd >= 0) {
    // Adds 1 to the eventfd counter; Serve's poll sees it readable and reads it back to zero.
    const uint64_t one = 1;
    (void)!::write(WakeFd, &one, sizeof(one));
  }
}

void TFakeTnc::WriteOut(int fd, const std::string& bytes) {
  size_t done = 0;
  int spins = 0;
  // Gives up after 2000 tries without progress, about two seconds at 1 ms each, or at once on a
  // hard error; a partial write stays partial.
  while (done < bytes.size() && spins < 2000) {
    const size_t len = Opt.BytewiseWrites ? 1 : bytes.size() - done;
    const ssize_t n = Opt.Line == TLine::Pty ? ::write(fd, bytes.data() + done, len)
                                             : ::send(fd, bytes.data() + done, len, MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) return;
    pollfd p{fd, POLLOUT, 0};
    ::poll(&p, 1, 1);
    ++spins;
  }
}

void TFakeTnc::WriteRaw(const std::string& bytes) {
  std::lock_guard<std::mutex> io(IoLock);
  const int fd = LineFd.load();
  if (fd >= 0) WriteOut(fd, bytes);
}

void TFakeTnc::CloseLine() {
  std::lock_guard<std::mutex> io(IoLock);
  // With LineFd at -1 and LineClosed set, Serve polls only the wakeup descriptor, so no connection
  // is accepted until PlugLine.
  LineClosed.store(true);
  const int fd = LineFd.exchange(-1);
  if (fd >= 0) ::close(fd);
  if (Opt.Line == TLine::Pty && SlaveFd >= 0) {
    ::close(SlaveFd);
    SlaveFd = -1;
  }
  if (Opt.Line == TLine::Pty && !Opt.LinkDir.empty()) ::unlink((Opt.LinkDir + "/tnc").c_str());
  Wake();
}

std::string TFakeTnc::RawReceived() const {
  std::lock_guard<std::mutex> lock(M);
  return RawIn;
}

bool TFakeTnc::WaitUntil(const std::function<bool(const TFakeTncEngine&)>& pred, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(M);
      // pred runs under M, so it sees Engine between Serve's steps; it must not call a method that
      // takes M.
      if (pred(Engine)) return true;
    }
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void TFakeTnc::Serve() {
  char buf[4096];
  while (Running.load()) {
    // Passes that fell due, and the end of a stall.
    std::string out;
    int timeout = 50;
    {
      std::lock_guard<std::mutex> lock(M);
      const int64_t now = SteadyMs();
      const int64_t stallEnd = StallEnd.load();
      if (stallEnd != 0 && now >= stallEnd) {
        Engine.SetStalled(false);
        StallEnd.store(0);
      }
      const int64_t powerOn = PowerOn.load();
      if (powerOn != 0 && now >= powerOn) {
        Engine.SetPoweredOff(false);
        PowerOn.store(0);
      }
      out = Engine.Step(static_cast<uint64_t>(now));
      const uint64_t due = Engine.NextPassDue();
      // Waits until the next pass is due, clamped to 0–50 ms: a pass 30 ms ahead gives 30 and an
      // overdue pass gives 0; a pending stall end, then a pending power-on, override this value.
      if (due != 0) timeout = static_cast<int>(std::clamp<int64_t>(static_cast<int64_t>(due) - now, 0, 50));
      if (StallEnd.load() != 0) timeout = static_cast<int>(std::clamp<int64_t>(StallEnd.load() - now, 0, 50));
      if (PowerOn.load() != 0) timeout = static_cast<int>(std::clamp<int64_t>(PowerOn.load() - now, 0, 50));
    }
    const int line = LineFd.load();
    if (!out.empty() && line >= 0) {
      std::lock_guard<std::mutex> io(IoLock);
      // Written outside M so tests can inspect Engine meanwhile; the check under IoLock skips a
      // line that CloseLine has already closed.
      if (LineFd.load() == line) WriteOut(line, out);
    }
    pollfd fds[2];
    int nfds = 0;
    // The wakeup descriptor is always first, so fds[1] is the line or the listener.
    fds[nfds++] = pollfd{WakeFd, POLLIN, 0};
    if (line >= 0)
      fds[nfds++] = pollfd{line, POLLIN, 0};
    else if (ListenFd >= 0 && !LineClosed.load())
      fds[nfds++] = pollfd{ListenFd, POLLIN, 0};
    if (::poll(fds, static_cast<nfds_t>(nfds), timeout) < 0 && errno != EINTR) break;
    if (fds[0].revents & POLLIN) {
      uint64_t v;
      (void)!::read(WakeFd, &v, sizeof(v));
    }
    if (nfds < 2 || !(fds[1].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    // No line means fds[1] was the listener.
    if (line < 0) {
      const int c = ::accept4(ListenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (c >= 0) {
        LineFd.store(c);
        Accepted.fetch_add(1);
      }
      continue;
    }
    ssize_t n;
    {
      // CloseLine closes the descriptor under this lock: never read one
      // that is being closed (or already reused).
      std::lock_guard<std::mutex> io(IoLock);
      if (LineFd.load() != line) continue;
      n = ::read(line, buf, sizeof(buf));
    }
    if (n > 0) {
      std::lock_guard<std::mutex> lock(M);
      RawIn.append(buf, static_cast<size_t>(n));
      Engine.Receive(std::string(buf, static_cast<size_t>(n)), static_cast<uint64_t>(SteadyMs()));
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    // Pty: nobody holds the slave (EIO) - wait for the next open. Socket:
    // the peer went; accept the next connection, host mode stays as it is.
    if (Opt.Line == TLine::UnixSocket) {
      std::lock_guard<std::mutex> io(IoLock);
      if (LineFd.load() == line) {
        LineFd.store(-1);
        ::close(line);
      }
    } else {
      // A pty read that keeps failing would spin, so it waits briefly before polling again.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
}

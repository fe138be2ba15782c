#include "driver/uTransport.h"

#include "common/Clock.h"
#include "common/SystemErrorText.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

int FdRead(int fd, void* buf, int count, bool isSocket) {
  if (fd < 0) return -1;
  if (count <= 0) return 0;
  const ssize_t n = ::read(fd, buf, static_cast<size_t>(count));
  if (n > 0) return static_cast<int>(n);
  if (n == 0) {
    if (isSocket) return -1;
    // With VMIN and VTIME 0 a read of 0 is "nothing now" - unless the line
    // hung up (adapter unplugged, the far side of a pty closed).
    pollfd pfd{fd, POLLIN, 0};
    if (::poll(&pfd, 1, 0) > 0 && (pfd.revents & (POLLHUP | POLLERR | POLLNVAL))) return -1;
    return 0;
  }
  // An interrupted read is "nothing yet", not a broken line.
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
  return -1;
}

int FdWrite(int fd, const void* buf, int count, bool isSocket) {
  if (fd < 0) return -1;
  const auto* p = static_cast<const char*>(buf);
  int done = 0;
  uint64_t stalledSince = 0;
  while (done < count) {
    const size_t rest = static_cast<size_t>(count - done);
    const ssize_t n = isSocket ? ::send(fd, p + done, rest, MSG_NOSIGNAL) : ::write(fd, p + done, rest);
    if (n > 0) {
      done += static_cast<int>(n);
      stalledSince = 0;
      continue;
    }
    if (n == 0) break;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
    const uint64_t now = GetTickCount64Ms();
    if (stalledSince == 0) stalledSince = now;
    if (now - stalledSince >= static_cast<uint64_t>(kWriteStallLimitMs)) break;
    pollfd pfd{fd, POLLOUT, 0};
    ::poll(&pfd, 1, 1);
  }
  return done;
}

int FdWaitReadable(int fd, int ms) {
  if (fd < 0) return -1;
  pollfd pfd{fd, POLLIN, 0};
  const int r = ::poll(&pfd, 1, ms);
  if (r < 0) return errno == EINTR ? 0 : -1;
  return r > 0 ? 1 : 0;
}

void FdClose(int fd) {
  if (fd >= 0) ::close(fd);
}

void FdDrain(int fd, bool isSocket) {
  if (fd < 0) return;
  const uint64_t deadline = GetTickCount64Ms() + 100;
  char b;
  while (FdRead(fd, &b, 1, isSocket) == 1 && GetTickCount64Ms() < deadline) {
  }
}

speed_t BaudToSpeed(int baud) {
  switch (baud) {
    case 50: return B50;
    case 75: return B75;
    case 110: return B110;
    case 134: return B134;
    case 150: return B150;
    case 200: return B200;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 1800: return B1800;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return B19200;
  }
}

int SerialBaudUsed(int baud) { return baud != kFallbackBaud && BaudToSpeed(baud) == B19200 ? kFallbackBaud : baud; }

bool OpenSerialPort(const std::string& device, int baud, int& fd) {
  fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  // Ours alone from now on: another program's open (a modem manager's
  // probe, a second terminal) fails with EBUSY instead of writing into
  // host mode. The kernel lets programs with CAP_SYS_ADMIN (root) in all
  // the same, and one that had the line open before keeps it. Not a
  // terminal device: the attributes below fail and say so.
  (void)::ioctl(fd, TIOCEXCL);
  termios tio{};
  bool ok = ::tcgetattr(fd, &tio) == 0;
  if (ok) {
    tio.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tio.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB);
    tio.c_cflag |= CS8 | CREAD | CLOCAL;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    const speed_t sp = BaudToSpeed(baud);
    ::cfsetispeed(&tio, sp);
    ::cfsetospeed(&tio, sp);
    ok = ::tcsetattr(fd, TCSANOW, &tio) == 0;
  }
  if (!ok) {
    const int err = errno;
    ReleaseSerialPort(fd);
    fd = -1;
    errno = err;
    return false;
  }
  // Pseudo-terminals and some adapters have no modem lines; that is fine.
  int lines = TIOCM_DTR | TIOCM_RTS;
  (void)::ioctl(fd, TIOCMBIS, &lines);
  return true;
}

void ReleaseSerialPort(int fd) {
  if (fd < 0) return;
  // A pseudo-terminal keeps the exclusive mark after its last close while
  // its master side is open (socat, FakeTnc): without this even our own
  // next open of it would fail.
  (void)::ioctl(fd, TIOCNXCL);
  ::close(fd);
}

bool ConnectUnixSocket(const std::string& path, int& fd) {
  fd = -1;
  sockaddr_un addr{};
  if (path.size() >= sizeof(addr.sun_path)) {
    errno = ENAMETOOLONG;
    return false;
  }
  const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return false;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.data(), path.size());
  if (::connect(s, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0) {
    const int err = errno;
    ::close(s);
    errno = err;
    return false;
  }
  const int fl = ::fcntl(s, F_GETFL, 0);
  ::fcntl(s, F_SETFL, fl | O_NONBLOCK);
  fd = s;
  return true;
}

bool TSerialTransport::Open() {
  if (IsOpen()) return true;
  FOpenError.clear();
  int fd = -1;
  if (!OpenSerialPort(Device, Baud, fd)) {
    FOpenError = GermanSystemErrorText(errno);
    return false;
  }
  FD.store(fd);
  return true;
}

void TSerialTransport::Close() {
  const int fd = FD.exchange(-1);
  if (fd != -1) ReleaseSerialPort(fd);
}

std::string TSerialTransport::ForeignBytesNote() const {
  // A modem manager probes every serial port it finds ("AT\r" and the
  // like) with root rights, which the exclusive open does not keep out.
  return "Auf " + Device +
         " kamen Bytes, die keine Antwort auf das Gesendete sind, und der TNC war weiter im Hostmode: "
         "vermutlich benutzt ein anderes Programm die Leitung (etwa ModemManager). Die exklusive \xC3\x96"
         "ffnung h\xC3\xA4lt Programme mit Root-Rechten nicht fern.";
}

int TSerialTransport::Read(void* buf, int count) { return FdRead(FD.load(), buf, count, false); }
int TSerialTransport::Write(const void* buf, int count) { return FdWrite(FD.load(), buf, count, false); }
void TSerialTransport::Drain() { FdDrain(FD.load(), false); }
int TSerialTransport::WaitReadable(int ms) { return FdWaitReadable(FD.load(), ms); }

namespace {

// A serial line where a socket was expected (a pseudo-terminal that socat
// made, a link to an adapter kept outside /dev): connect only says
// "refused"; the operator needs to know what was tried and what opens it.
std::string SerialDeviceNote(const std::string& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return {};
  std::string note =
      " \xE2\x80\x93 der Pfad ist ein Zeichenger\xC3\xA4t (eine serielle Leitung, etwa ein Pseudo-Terminal von "
      "socat), kein Socket: er wurde als TheNetNode-Socket versucht";
  if (path.rfind("/dev/", 0) != 0)
    note += " (so nimmt die Verbindungsart \"Auto\" jeden Pfad au\xC3\x9F" "erhalb von /dev)";
  return note + "; als serielle Leitung \xC3\xB6" "ffnet ihn die Verbindungsart \"WA8DED (seriell)\"";
}

}  // namespace

bool TUnixSocketTransport::Open() {
  if (IsOpen()) return true;
  FOpenError.clear();
  int fd = -1;
  if (!ConnectUnixSocket(Path, fd)) {
    FOpenError = GermanSystemErrorText(errno);
    FOpenError += SerialDeviceNote(Path);
    return false;
  }
  FD.store(fd);
  return true;
}

void TUnixSocketTransport::Close() {
  const int fd = FD.exchange(-1);
  if (fd >= 0) FdClose(fd);
}

int TUnixSocketTransport::Read(void* buf, int count) { return FdRead(FD.load(), buf, count, true); }
int TUnixSocketTransport::Write(const void* buf, int count) { return FdWrite(FD.load(), buf, count, true); }
void TUnixSocketTransport::Drain() { FdDrain(FD.load(), true); }
int TUnixSocketTransport::WaitReadable(int ms) { return FdWaitReadable(FD.load(), ms); }

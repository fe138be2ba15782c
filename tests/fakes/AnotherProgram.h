#pragma once
// Another program on a device: what a modem manager's probe or a second
// terminal does to a serial line the terminal holds. Run in a child
// process, so what it holds ends with it.
#include <cerrno>
#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

// Opens path for reading and writing without the one capability the kernel
// lets through an exclusive hold (root's CAP_SYS_ADMIN is dropped; an
// ordinary user never had it). 0: it opened; else the errno of the failed
// open (126: the capability could not be dropped, -1: no child).
inline int OpenAsAnotherProgram(const std::string& path) {
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (::geteuid() == 0) {
      __user_cap_header_struct head{_LINUX_CAPABILITY_VERSION_3, 0};
      __user_cap_data_struct caps[_LINUX_CAPABILITY_U32S_3] = {};
      if (::syscall(SYS_capget, &head, caps) != 0) ::_exit(126);
      caps[CAP_TO_INDEX(CAP_SYS_ADMIN)].effective &= ~CAP_TO_MASK(CAP_SYS_ADMIN);
      if (::syscall(SYS_capset, &head, caps) != 0) ::_exit(126);
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ::_exit(fd >= 0 ? 0 : (errno & 0x7F));
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Starts a child that probes the line as ModemManager does with the serial
// ports it finds: opens it with whatever rights the test has, sets it raw,
// writes "AT\r" and reads what comes back for readMs (what it reads, the
// terminal does not get). Returns its pid (-1: none); ProbeEnded reports
// how it went.
inline pid_t StartModemManagerProbe(const std::string& path, int readMs) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) ::_exit(errno & 0x7F);
  termios tio{};
  if (::tcgetattr(fd, &tio) == 0) {
    ::cfmakeraw(&tio);
    ::tcsetattr(fd, TCSANOW, &tio);
  }
  if (::write(fd, "AT\r", 3) != 3) ::_exit(125);
  char buf[256];
  for (int waited = 0; waited < readMs; waited += 10) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 10) > 0) (void)!::read(fd, buf, sizeof buf);
  }
  ::close(fd);
  ::_exit(0);
}

// Without waiting: false while the probe runs; then true, with result 0
// (it probed) or the errno of its failed open.
inline bool ProbeEnded(pid_t pid, int& result) {
  int status = 0;
  const pid_t r = ::waitpid(pid, &status, WNOHANG);
  if (r == 0 || (r < 0 && errno == EINTR)) return false;
  result = r == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return true;
}

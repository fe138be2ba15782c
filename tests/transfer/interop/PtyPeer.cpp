/*
 * Runs a program with the slave side of a pseudo-terminal as its standard input, output and error,
 * and gives the test the master side to read from and write to. The constructor opens and unlocks
 * the master and sets the slave raw. It then forks: the child starts a new session, points its
 * streams at the slave, changes to cwd and execs. The parent closes its copy of the slave and
 * makes the master non-blocking, so Read returns at once. Read appends everything it gets to
 * Transcript, Exited reaps the child without waiting, and Kill or the destructor ends a child that
 * still runs.
 */
#include "tests/transfer/interop/PtyPeer.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

TPtyPeer::TPtyPeer(const std::vector<std::string>& argv, const std::string& cwd) {
  Master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  // On any failure here Pid stays -1, so Started() reports false.
  if (Master < 0 || ::grantpt(Master) != 0 || ::unlockpt(Master) != 0) return;
  const char* slaveName = ::ptsname(Master);
  if (!slaveName) return;
  const std::string slave = slaveName;
  const int s = ::open(slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (s < 0) return;
  // Raw from the start: the program switches the line to 8-bit raw itself,
  // but only after it started; nothing typed before may be echoed.
  termios t {};
  ::tcgetattr(s, &t);
  ::cfmakeraw(&t);
  ::tcsetattr(s, TCSANOW, &t);
  // The pointers refer to the caller's argv strings, which live until execv in the child has
  // copied them.
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // If fork fails, Pid is -1, so Started() is false, and the parent path below still closes the
  // slave.
  Pid = ::fork();
  if (Pid == 0) {
    ::setsid();
    ::dup2(s, 0);
    ::dup2(s, 1);
    ::dup2(s, 2);
    // Exit code 126 marks a failed chdir and 127 a failed execv; the test sees either through
    // ExitCode.
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(s);
  ::fcntl(Master, F_SETFL, ::fcntl(Master, F_GETFL) | O_NONBLOCK);
}

TPtyPeer::~TPtyPeer() {
  Kill();
  if (Master >= 0) ::close(Master);
}

void TPtyPeer::Kill() {
  if (Pid > 0 && !Done) {
    ::kill(Pid, SIGKILL);
    // SIGKILL cannot be caught, so the blocking waitpid returns and reaps the child. Done then
    // keeps Exited from calling waitpid again.
    int st = 0;
    ::waitpid(Pid, &st, 0);
    Done = true;
  }
}

// Drains the non-blocking master until read stops returning data, so one call returns everything
// that is buffered.
std::string TPtyPeer::Read() {
  std::string out;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(Master, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;  // EAGAIN, or EIO once the program closed the line
  }
  Transcript += out;
  return out;
}

// Partial writes advance off. A full line is retried every 1 ms, and any other error returns with
// the rest unwritten.
void TPtyPeer::Write(const std::string& data) {
  size_t off = 0;
  while (off < data.size()) {
    const ssize_t n = ::write(Master, data.data() + off, data.size() - off);
    if (n > 0) {
      off += static_cast<size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      ::usleep(1000);  // the line is full until the program reads
    } else {
      return;
    }
  }
}

bool TPtyPeer::Exited() {
  if (Done) return true;
  int st = 0;
  // With WNOHANG, waitpid returns 0 while the child runs, so Done stays false.
  if (::waitpid(Pid, &st, WNOHANG) == Pid) {
    Done = true;
    // A killed child gets 128 plus the signal number, for example 137 for SIGKILL.
    Code = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  }
  return Done;
}

std::string Escaped(const std::string& data, size_t keep) {
  auto esc = [](const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
      if (c == '\r') out += "\\r";
      else if (c == '\n') out += "\\n";
      else if (c >= 0x20 && c < 0x7F) out.push_back(static_cast<char>(c));
      else {
        char b[8];
        // "\x" plus two hex digits plus the terminator is five bytes, which fits in b.
        std::snprintf(b, sizeof b, "\\x%02X", c);
        out += b;
      }
    }
    return out;
  };
  // With keep 120 and 300 bytes, the first 60 and last 60 bytes are shown around " ...(180
  // bytes)... ".
  if (data.size() <= keep) return esc(data);
  return esc(data.substr(0, keep / 2)) + " ...(" + std::to_string(data.size() - keep) + " bytes)... " +
         esc(data.substr(data.size() - keep / 2));
}

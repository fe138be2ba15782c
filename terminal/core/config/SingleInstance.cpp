#include "terminal/core/config/SingleInstance.h"

#include "common/ProcessStart.h"

#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {
int LockFd = -1;
}

bool IsSecondaryProcess(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i] && std::strncmp(argv[i], "--type=", 7) == 0) return true;
  }
  return false;
}

std::string LockFilePath() {
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "") + "/.vantrelle.lock";
}

bool CheckSingleInstance() {
  // Close-on-exec: a player or file manager we start must not inherit the
  // lock, or it would refuse the next start after we have ended.
  const int fd = ::open(LockFilePath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    LockFd = -1;
    return true;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const bool held = errno == EWOULDBLOCK;
    ::close(fd);
    LockFd = -1;
    return !held;
  }
  LockFd = fd;
  return true;
}

void ReleaseSingleInstance() {
  if (LockFd >= 0) {
    ::flock(LockFd, LOCK_UN);
    ::close(LockFd);
    LockFd = -1;
  }
}

int LockDescriptor() { return LockFd; }

void ActivateRunningInstance() { StartDetachedProcess("wmctrl", {"-a", "Vantrelle"}); }

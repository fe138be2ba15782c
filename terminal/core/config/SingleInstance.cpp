#include "terminal/core/config/SingleInstance.h"

#include "common/ProcessStart.h"
#include "common/SystemErrorText.h"
#include "terminal/core/config/uAppConfig.h"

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

std::string LockFilePath() { return DataFolder() + ".vantrelle.lock"; }

TInstanceLock TakeSingleInstanceLock(std::string* why) {
  const std::string path = LockFilePath();
  auto fail = [&](const char* what) {
    const int saved = errno;
    if (why) *why = "Die Sperrdatei " + path + " kann nicht " + what + " werden: " + GermanSystemErrorText(saved);
    LockFd = -1;
    return TInstanceLock::Failed;
  };
  // Close-on-exec: a player or file manager we start must not inherit the
  // lock, or it would refuse the next start after we have ended.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  // A data folder that may not be written to still locks through a lock
  // file that is there already: flock needs no write access.
  if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
    const int saved = errno;
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) errno = saved;
  }
  if (fd < 0) return fail("angelegt");
  int rc;
  do rc = ::flock(fd, LOCK_EX | LOCK_NB);
  while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const int saved = errno;
    ::close(fd);
    LockFd = -1;
    if (saved == EWOULDBLOCK) return TInstanceLock::HeldElsewhere;
    errno = saved;
    return fail("gesperrt");
  }
  LockFd = fd;
  return TInstanceLock::Taken;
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

#pragma once
// No room for one more byte in any file, as on a full disk: reads work,
// every write that would grow a file fails (EFBIG) instead of raising
// SIGXFSZ. For the process, as long as it lives; works without root.
#include <csignal>
#include <sys/resource.h>

class TNoRoom {
public:
  TNoRoom() {
    getrlimit(RLIMIT_FSIZE, &Old);
    OldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit none = Old;
    none.rlim_cur = 0;
    setrlimit(RLIMIT_FSIZE, &none);
  }
  ~TNoRoom() {
    setrlimit(RLIMIT_FSIZE, &Old);
    std::signal(SIGXFSZ, OldHandler);
  }
  TNoRoom(const TNoRoom&) = delete;
  TNoRoom& operator=(const TNoRoom&) = delete;

private:
  rlimit Old{};
  void (*OldHandler)(int) = nullptr;
};

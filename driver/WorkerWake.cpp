#include "driver/WorkerWake.h"

#include <cerrno>
#include <climits>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

TWorkerWake::TWorkerWake() : Fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

void TWorkerWake::Signal() {
  if (!Fd.Valid() || Pending.exchange(true)) return;
  const uint64_t one = 1;
  (void)!::write(Fd.Get(), &one, sizeof(one));
}

bool TWorkerWake::Wait(int lineFd, int timeoutMs) {
  pollfd p[2] = {{lineFd, POLLIN, 0}, {Fd.Get(), POLLIN, 0}};
  // Cleared before the wait: a signal from now on is seen by this wait or
  // the next, never lost between the caller's check and the poll.
  if (Pending.load()) timeoutMs = 0;
  const int r = ::poll(p, 2, timeoutMs);
  if (r > 0 && (p[1].revents & POLLIN)) {
    uint64_t v = 0;
    (void)!::read(Fd.Get(), &v, sizeof(v));
  }
  Pending.store(false);
  return r > 0 && lineFd >= 0 && (p[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL));
}

int MsUntil(uint64_t now, uint64_t due) {
  if (due <= now) return 0;
  const uint64_t d = due - now;
  return d > static_cast<uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(d);
}

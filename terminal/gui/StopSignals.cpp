#include "terminal/gui/StopSignals.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int SignalPipe[2] = {-1, -1};

void OnSignal(int) {
  const char c = 1;
  const ssize_t n = ::write(SignalPipe[1], &c, 1);
  (void)n;
}
}  // namespace

struct TStopSignals::TImpl {
  QPointer<QWidget> Window;
  QSocketNotifier* Notifier = nullptr;
};

TStopSignals::TStopSignals(QWidget* mainWindow) : Impl(new TImpl) {
  Impl->Window = mainWindow;
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, SignalPipe) != 0) return;
  Impl->Notifier = new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read);
  QObject::connect(Impl->Notifier, &QSocketNotifier::activated, [impl = Impl] {
    char buf[16];
    while (::read(SignalPipe[0], buf, sizeof buf) > 0) {
    }
    if (impl->Window) impl->Window->close();
  });
  struct sigaction sa{};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
}

TStopSignals::~TStopSignals() {
  struct sigaction sa{};
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
  delete Impl->Notifier;
  for (int& fd : SignalPipe) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  delete Impl;
}

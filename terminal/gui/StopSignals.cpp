#include "terminal/gui/StopSignals.h"

#include <QApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {
int SignalPipe[2] = {-1, -1};
std::atomic<bool> StopSeen{false};
bool BoxEnded = false;  // GUI thread only

// Closed by their frame: each box's own meaning of that (a refusal ends, a
// question is not answered "yes", the close's question tries again).
void EndOpenBoxes() {
  std::vector<QPointer<QWidget>> boxes;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->isModal()) boxes.emplace_back(w);
  for (const QPointer<QWidget>& box : boxes) {
    if (!box) continue;
    BoxEnded = true;
    box->close();
  }
}

void OnSignal(int) {
  StopSeen.store(true);
  const char c = 1;
  const ssize_t n = ::write(SignalPipe[1], &c, 1);
  (void)n;
}
}  // namespace

struct TStopSignals::TImpl {
  QPointer<QWidget> Window;
  QSocketNotifier* Notifier = nullptr;
};

TStopSignals::TStopSignals() : Impl(new TImpl) {
  StopSeen.store(false);
  BoxEnded = false;
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, SignalPipe) != 0) return;
  struct sigaction sa{};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
}

TStopSignals::TStopSignals(QWidget* mainWindow) : TStopSignals() { Attach(mainWindow); }

void TStopSignals::Attach(QWidget* mainWindow) {
  Impl->Window = mainWindow;
  if (SignalPipe[0] < 0 || Impl->Notifier) return;
  // Bytes already in the pipe (an early stop) make the notifier fire as
  // soon as the event loop runs.
  Impl->Notifier = new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read);
  QObject::connect(Impl->Notifier, &QSocketNotifier::activated, [impl = Impl] {
    char buf[16];
    while (::read(SignalPipe[0], buf, sizeof buf) > 0) {
    }
    EndOpenBoxes();
    // Closed from the event loop, never from inside a nested call.
    if (impl->Window) QTimer::singleShot(0, impl->Window, [w = impl->Window] {
        if (w) w->close();
      });
  });
}

void TStopSignals::Detach() {
  delete Impl->Notifier;
  Impl->Notifier = nullptr;
  Impl->Window = nullptr;
}

bool TStopSignals::StopArrived() const { return StopSeen.load(); }

bool StopEndedABox() { return BoxEnded; }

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

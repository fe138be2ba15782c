#include "terminal/gui/PaneRefresher.h"

#include <QTimer>
#include <cstdio>
#include <exception>

TPaneRefresher::TPaneRefresher(IClock& clock, std::function<void()> refresh)
    : Clock(clock), Refresh(std::move(refresh)), Timer(std::make_unique<QTimer>()),
      AtTurnEnd([this] { RefreshIfDue(); }) {
  Timer->setSingleShot(true);
  // A coarse timer may fire a little early, two refreshes closer than the
  // interval.
  Timer->setTimerType(Qt::PreciseTimer);
  QObject::connect(Timer.get(), &QTimer::timeout, Timer.get(), [this] { RefreshGuarded(); });
}

void TPaneRefresher::RefreshGuarded() {
  try {
    RefreshNow();
  } catch (const std::exception& e) {
    // Not into the pane that failed to draw; the next change tries again.
    std::fprintf(stderr, "vantrelle: pane not drawn: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "vantrelle: pane not drawn\n");
  }
}

void TPaneRefresher::RefreshIfDue() {
  if (Pacing.Due(Clock.NowMs())) RefreshGuarded();
}

TPaneRefresher::~TPaneRefresher() = default;

void TPaneRefresher::Changed() {
  const int64_t delay = Pacing.Changed(Clock.NowMs());
  if (delay < 0) return;
  // Due before a poster's hold ends: refreshed at that turn's end, in the
  // wake the hold brings anyway. The timer stays, later, in case that turn
  // does not come (its window closed).
  const int64_t toTurnEnd = TTurnEndHook::MsToExpectedTurnEnd();
  if (delay > 0 && toTurnEnd > delay) {
    Timer->start(static_cast<int>(toTurnEnd + kTurnEndLateMs));
    return;
  }
  Timer->start(static_cast<int>(delay));
}

void TPaneRefresher::RefreshNow() {
  Timer->stop();
  Pacing.Refreshed(Clock.NowMs());
  Refresh();
}

#include "terminal/gui/QtGuiPoster.h"

#include "common/Clock.h"
#include "terminal/gui/TurnEndHooks.h"

#include <QMetaObject>
#include <QTimer>
#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>

struct TQtGuiPoster::TShared : std::enable_shared_from_this<TShared> {
  explicit TShared(QObject* dispatcher) : Dispatcher(dispatcher) {}

  void Wake() {
    QMetaObject::invokeMethod(
        Dispatcher, [self = shared_from_this()] { self->Run(false); }, Qt::QueuedConnection);
  }

  // GUI thread: runs what is queued, one callable at a time, so that a
  // callable that turns the event loop (a dialog) keeps the order.
  void Run(bool afterHold) {
    const uint64_t now = GetTickCount64Ms();
    bool hold = false;
    if (afterHold) TTurnEndHook::TurnEndCame();
    bool empty = false;
    // What is posted while this turn runs waits for the next turn: a
    // callable that posts again (a driver handing over its events one
    // bounded batch at a time) must not keep the GUI thread in one turn.
    size_t budget = 0;
    {
      std::lock_guard<std::mutex> lock(Lock);
      if (!afterHold) WakePending = false;
      empty = Queue.empty();
      budget = Queue.size();
      if (!empty) {
        ++Turns;
        // What waited for a hold, or a turn soon after the last: a stream
        // is coming in.
        hold = !Held && (afterHold || (EverTurned && now - LastTurnMs < static_cast<uint64_t>(kHoldMs)));
        if (hold) Held = true;
        LastTurnMs = now;
        EverTurned = true;
      }
    }
    if (empty) {
      // What waited for this hold's end is served even if nothing came.
      if (afterHold) TTurnEndHook::RunAll();
      return;
    }
    if (hold) {
      QTimer::singleShot(kHoldMs, Qt::PreciseTimer, Dispatcher, [self = shared_from_this()] { self->EndHold(); });
      TTurnEndHook::ExpectTurnEndIn(kHoldMs);
    }
    for (; budget > 0; --budget) {
      std::function<void()> fn;
      bool wake = false;
      {
        std::lock_guard<std::mutex> lock(Lock);
        if (Queue.empty()) break;
        fn = std::move(Queue.front());
        Queue.pop_front();
        // If fn turns the event loop (a dialog), what waits behind it must
        // still reach the GUI from there.
        wake = !Queue.empty() && !WakePending && !Held;
        if (wake) WakePending = true;
      }
      if (wake) Wake();
      // Nothing may leave a callable and unwind through the event loop.
      try {
        fn();
      } catch (const std::exception& e) {
        std::fprintf(stderr, "vantrelle: %s\n", e.what());
      } catch (...) {
        std::fprintf(stderr, "vantrelle: unknown error in posted call\n");
      }
    }
    bool wake = false;
    {
      std::lock_guard<std::mutex> lock(Lock);
      wake = !Queue.empty() && !WakePending && !Held;
      if (wake) WakePending = true;
    }
    if (wake) Wake();
    TTurnEndHook::RunAll();
  }

  void EndHold() {
    {
      std::lock_guard<std::mutex> lock(Lock);
      Held = false;
    }
    Run(true);
  }

  QObject* const Dispatcher;
  std::mutex Lock;
  std::deque<std::function<void()>> Queue;
  bool WakePending = false;
  bool Held = false;
  bool EverTurned = false;
  uint64_t LastTurnMs = 0;
  uint64_t Turns = 0;
};

TQtGuiPoster::TQtGuiPoster(QObject* dispatcher) : Shared(std::make_shared<TShared>(dispatcher)) {}

uint64_t TQtGuiPoster::Turns() const {
  std::lock_guard<std::mutex> lock(Shared->Lock);
  return Shared->Turns;
}

void TQtGuiPoster::Post(std::function<void()> fn) {
  if (!Shared->Dispatcher) return;
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(Shared->Lock);
    Shared->Queue.push_back(std::move(fn));
    wake = !Shared->WakePending && !Shared->Held;
    if (wake) Shared->WakePending = true;
  }
  if (wake) Shared->Wake();
}

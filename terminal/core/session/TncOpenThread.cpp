/*
 * Runs the driver's Open on its own thread and makes sure the end handler runs at most once,
 * whether Wait or the posted call comes first.
 */
#include "terminal/core/session/TncOpenThread.h"

std::shared_ptr<TTNCOpenThread> TTNCOpenThread::Start(ITerminalDriver& driver, std::shared_ptr<IGuiPoster> poster,
                                                      TTerminated onTerminated) {
  std::shared_ptr<TTNCOpenThread> t(new TTNCOpenThread(driver, std::move(onTerminated)));
  std::weak_ptr<TTNCOpenThread> weak = t;
  // Raw self is enough inside the thread, since the destructor joins it; the posted call holds
  // only a weak pointer, so it does nothing once the object is gone.
  t->Thread = std::thread([self = t.get(), weak, poster] {
    bool ok = false;
    try {
      ok = self->Driver.Open();
    } catch (...) {
      ok = false;  // nothing may leave the thread; the driver has logged why
    }
    self->FSuccess.store(ok);
    self->FFinished.store(true);
    if (poster) {
      poster->Post([weak] {
        if (auto t = weak.lock()) t->RunEnd();
      });
    }
  });
  return t;
}

TTNCOpenThread::~TTNCOpenThread() {
  if (Thread.joinable()) Thread.join();
}

void TTNCOpenThread::Wait() {
  if (Thread.joinable()) Thread.join();
  RunEnd();
}

void TTNCOpenThread::RunEnd() {
  if (Ended || !FFinished.load()) return;
  Ended = true;
  if (OnTerminated) OnTerminated(*this);
}

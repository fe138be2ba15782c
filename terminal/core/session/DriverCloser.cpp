#include "terminal/core/session/DriverCloser.h"

void TDriverCloser::CloseInBackground(std::unique_ptr<ITerminalDriver> driver) {
  Reap();
  if (!driver) return;
  // The handlers point into the window, which may be gone before the
  // close ends.
  driver->DropEvents();
  TClose c;
  c.Done = std::make_shared<std::atomic<bool>>(false);
  ITerminalDriver* d = driver.get();
  c.Thread = std::thread([d, done = c.Done] {
    try {
      d->Close();
    } catch (...) {
      // nothing may leave the thread; the link is closed as far as it went
    }
    done->store(true);
  });
  c.Driver = std::move(driver);
  Closes.push_back(std::move(c));
}

void TDriverCloser::Reap() {
  for (auto it = Closes.begin(); it != Closes.end();) {
    if (!it->Done->load()) {
      ++it;
      continue;
    }
    if (it->Thread.joinable()) it->Thread.join();
    for (auto& r : it->Driver->TakeNotSent()) NotSent.push_back(std::move(r));
    it = Closes.erase(it);
  }
}

void TDriverCloser::Wait() {
  for (auto& c : Closes)
    if (c.Thread.joinable()) c.Thread.join();
  Closes.clear();
}

int TDriverCloser::Running() const {
  int n = 0;
  for (const auto& c : Closes)
    if (!c.Done->load()) ++n;
  return n;
}

std::vector<TTxNotSent> TDriverCloser::TakeNotSentOfEnded() {
  Reap();
  std::vector<TTxNotSent> out;
  out.swap(NotSent);
  return out;
}

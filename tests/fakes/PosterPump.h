#pragma once
// The GUI poster of tests: Post queues, Pump runs what is queued on the
// calling thread (the test's stand-in for the GUI thread).
#include "common/GuiPoster.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

class TPosterPump final : public IGuiPoster {
public:
  void Post(std::function<void()> fn) override {
    {
      std::lock_guard<std::mutex> lock(M);
      Queue.push_back(std::move(fn));
    }
    Cv.notify_all();
  }
  // Runs everything queued so far; returns how many ran.
  int Pump() {
    std::deque<std::function<void()>> batch;
    {
      std::lock_guard<std::mutex> lock(M);
      batch.swap(Queue);
    }
    for (auto& fn : batch) fn();
    return static_cast<int>(batch.size());
  }
  // Waits up to timeoutMs (real time) for something to be posted.
  bool WaitForPost(int timeoutMs) {
    std::unique_lock<std::mutex> lock(M);
    return Cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return !Queue.empty(); });
  }
  size_t Pending() const {
    std::lock_guard<std::mutex> lock(M);
    return Queue.size();
  }

private:
  mutable std::mutex M;
  std::condition_variable Cv;
  std::deque<std::function<void()>> Queue;
};

#pragma once
// The one way a worker thread reaches the GUI thread: post a callable that
// the GUI thread runs later, first in first out. The Qt implementation lives
// in terminal/gui; tests use a queue they pump by hand.
#include <atomic>
#include <functional>
#include <memory>

class IGuiPoster {
public:
  virtual ~IGuiPoster() = default;
  // Thread-safe. The callable runs on the GUI thread, in posting order.
  virtual void Post(std::function<void()> fn) = 0;
};

// Posts on behalf of one owner (a driver, a query). Once the owner calls
// Revoke (or the guard is destroyed), callables still waiting in the queue
// are dropped instead of run, so nothing reaches a destroyed object.
class TGuardedPoster {
public:
  explicit TGuardedPoster(std::shared_ptr<IGuiPoster> poster)
      : Poster(std::move(poster)), Alive(std::make_shared<std::atomic<bool>>(true)) {}
  ~TGuardedPoster() { Revoke(); }
  TGuardedPoster(const TGuardedPoster&) = delete;
  TGuardedPoster& operator=(const TGuardedPoster&) = delete;

  // Returns false when there is no poster to post to.
  bool Post(std::function<void()> fn) const {
    if (!Poster) return false;
    auto alive = Alive;
    Poster->Post([alive, fn = std::move(fn)] {
      if (alive->load()) fn();
    });
    return true;
  }
  // Must be called on the GUI thread (where the posted callables run).
  void Revoke() { Alive->store(false); }
  bool HasPoster() const { return static_cast<bool>(Poster); }

private:
  std::shared_ptr<IGuiPoster> Poster;
  std::shared_ptr<std::atomic<bool>> Alive;
};

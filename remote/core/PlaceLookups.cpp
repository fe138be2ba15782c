/*
 * Runs place queries one at a time on a worker thread that the first Submit starts. Submit queues
 * a job under M. Run pops one job at a time, records its owner as running, runs the query without
 * the lock and then calls done unless a stop came meanwhile. RequestStop sets Stopped and clears
 * the queue, and a running query sees this through its stop test, which reads Stopped under M.
 */
#include "remote/core/PlaceLookups.h"

#include <exception>

bool TPlaceLookups::Submit(TQuery query, TDone done, int32_t owner) {
  {
    std::lock_guard<std::mutex> lock(M);
    // With one query running and nine waiting, 9 + 1 > 9 refuses the new one.
    if (Stopped || Waiting.size() + (Running ? 1 : 0) > kMaxWaiting) return false;
    if (owner != kNoOwner) {
      if (Running && RunningOwner == owner) return false;
      for (const TJob& j : Waiting)
        if (j.Owner == owner) return false;
    }
    Waiting.push_back({std::move(query), std::move(done), owner});
    // The thread starts while M is still held, so Run waits on M until the push above is done.
    if (!Worker.joinable()) Worker = std::thread([this] { Run(); });
  }
  // Notifying after the lock is released spares the woken worker an immediate block on M.
  Cv.notify_all();
  return true;
}

void TPlaceLookups::RequestStop() {
  {
    std::lock_guard<std::mutex> lock(M);
    Stopped = true;
    Waiting.clear();
  }
  Cv.notify_all();
}

void TPlaceLookups::Stop() {
  RequestStop();
  // Bounded: the running query asks its stop test at least every 50 ms.
  if (Worker.joinable()) Worker.join();
}

size_t TPlaceLookups::Pending() const {
  std::lock_guard<std::mutex> lock(M);
  return Waiting.size() + (Running ? 1 : 0);
}

bool TPlaceLookups::Stopping() const {
  std::lock_guard<std::mutex> lock(M);
  return Stopped;
}

void TPlaceLookups::Run() {
  // The test takes M on every call, so it stays in step with RequestStop.
  const std::function<bool()> stop = [this] { return Stopping(); };
  for (;;) {
    TJob job;
    {
      std::unique_lock<std::mutex> lock(M);
      Cv.wait(lock, [this] { return Stopped || !Waiting.empty(); });
      // Stopped is checked first, so a stop ends the worker even if jobs were queued.
      if (Stopped) return;
      job = std::move(Waiting.front());
      Waiting.pop_front();
      Running = true;
      RunningOwner = job.Owner;
    }
    std::string place;
    try {
      // The query runs without M, so Submit, Pending and the stop test are never blocked by it.
      if (job.Query) place = job.Query(stop);
    } catch (const std::exception&) {
      place.clear();  // a failed query answers like one that found nothing
    }
    {
      std::lock_guard<std::mutex> lock(M);
      Running = false;
      RunningOwner = kNoOwner;
      // A stop that came during the query drops its result, and done never runs.
      if (Stopped) return;
    }
    try {
      // An exception from done is swallowed so that it cannot end the worker thread.
      if (job.Done) job.Done(place);
    } catch (const std::exception&) {
    }
  }
}

#pragma once
// The slow steps of 7PLUS reception (decoding a whole transfer, writing its
// file or its part files, each written and synced) run here, on a thread of
// their own and one after the other, so that the GUI thread only hands them
// over. A job returns what the GUI thread then does with its result (the
// notices); that is posted back in the order of the jobs. Without a poster
// (tests, tools) every job runs at once on the caller's thread.
//
// Received files must not be lost: Finish (the program ends) and the
// destructor still run every job handed over before they join; results
// that are not shown by then are dropped.
#include "common/GuiPoster.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// The bytes of received data the jobs waiting here may hold together: a few
// channels' worth of full budgets. A station that completes transfers
// faster than the disk takes them gets its next one stored on the spot
// (slow for the window, but nothing is lost and memory stays bounded).
inline constexpr std::size_t SevenPlusStoreQueueBytes = 64u << 20;

class TSevenPlusStoreWorker {
public:
  using TDone = std::function<void()>;  // runs on the GUI thread
  using TJob = std::function<TDone()>;  // runs on the worker

  explicit TSevenPlusStoreWorker(std::shared_ptr<IGuiPoster> poster);
  ~TSevenPlusStoreWorker();
  TSevenPlusStoreWorker(const TSevenPlusStoreWorker&) = delete;
  TSevenPlusStoreWorker& operator=(const TSevenPlusStoreWorker&) = delete;

  // GUI thread. bytes: what the job holds, for the cap above.
  void Submit(TJob job, std::size_t bytes);
  // GUI thread: runs what was handed over, then every later job at once.
  void Finish();

private:
  void Loop();

  TGuardedPoster Poster;
  std::mutex M;
  std::condition_variable Wake;
  std::deque<std::pair<TJob, std::size_t>> Jobs;
  std::size_t QueuedBytes = 0;
  bool Stopping = false;
  bool Inline = false;  // no worker (any more): jobs run on the caller's thread
  std::thread Thread;
};

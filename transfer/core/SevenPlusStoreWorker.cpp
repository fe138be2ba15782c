/*
 * Runs submitted jobs one at a time on one background thread and posts each result through the
 * guarded poster; without a poster, or once Finish has run, jobs run on the caller's thread. M
 * guards the queue, its byte count and both flags.
 */
#include "transfer/core/SevenPlusStoreWorker.h"

TSevenPlusStoreWorker::TSevenPlusStoreWorker(std::shared_ptr<IGuiPoster> poster)
    : Poster(std::move(poster)), Inline(!Poster.HasPoster()) {
  if (!Inline) Thread = std::thread([this] { Loop(); });
}

TSevenPlusStoreWorker::~TSevenPlusStoreWorker() {
  Finish();
  Poster.Revoke();
}

void TSevenPlusStoreWorker::Submit(TJob job, std::size_t bytes) {
  {
    std::lock_guard<std::mutex> lock(M);
    // Any job while inline, or one over the byte cap, runs right here, ahead of jobs still queued,
    // and its result runs on this thread too.
    if (!Inline && QueuedBytes + bytes <= SevenPlusStoreQueueBytes) {
      QueuedBytes += bytes;
      Jobs.emplace_back(std::move(job), bytes);
      Wake.notify_one();
      return;
    }
  }
  if (TDone done = job()) done();
}

void TSevenPlusStoreWorker::Finish() {
  {
    std::lock_guard<std::mutex> lock(M);
    Stopping = true;
  }
  Wake.notify_one();
  if (Thread.joinable()) Thread.join();
  std::lock_guard<std::mutex> lock(M);
  // Set only after the join, so every later Submit runs its job at once.
  Inline = true;
}

void TSevenPlusStoreWorker::Loop() {
  for (;;) {
    std::pair<TJob, std::size_t> next;
    {
      std::unique_lock<std::mutex> lock(M);
      Wake.wait(lock, [this] { return Stopping || !Jobs.empty(); });
      if (Jobs.empty()) return;  // stopping, and everything handed over is done
      next = std::move(Jobs.front());
      Jobs.pop_front();
    }
    TDone done;
    try {
      done = next.first();
    } catch (...) {
      // A job reports its own failures; anything else must not end the program.
    }
    {
      std::lock_guard<std::mutex> lock(M);
      // Released only after the job ran, so the cap also counts the job being worked on.
      QueuedBytes -= next.second;
    }
    if (done) Poster.Post(std::move(done));
  }
}

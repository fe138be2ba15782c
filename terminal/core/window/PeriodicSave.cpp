/*
 * Runs the periodic writes. Tick, on the GUI thread, collects a write from each file's Take and
 * hands the batch to one worker thread under M. The worker runs them in order, counts an exception
 * as a failure and posts the results back, where Done clears Busy. Done reports a message only
 * when a file switches between failing and working. Busy keeps one batch under way at a time, and
 * Failing per file both forces retries and keeps repeated failures quiet.
 */
#include "terminal/core/window/PeriodicSave.h"

#include <exception>

std::string PeriodicSaveFailedText(const std::string& path, const std::string& why) {
  return "*** Zwischenspeichern von " + path + " fehlgeschlagen: " + why +
         " \xE2\x80\x93 wird weiter versucht, die Datei bleibt, wie sie war ***";
}

std::string PeriodicSaveBackText(const std::string& path) {
  return "*** Zwischenspeichern von " + path + " gelingt wieder ***";
}

// Failing is sized from Files, which is already built, and Worker starts last because it is
// declared last.
TPeriodicSave::TPeriodicSave(std::vector<TFile> files, std::shared_ptr<IGuiPoster> poster, TTell tell)
    : Files(std::move(files)), Tell(std::move(tell)), Failing(Files.size(), false), Poster(std::move(poster)),
      Worker([this] { Work(); }) {}

TPeriodicSave::~TPeriodicSave() { Stop(); }

void TPeriodicSave::Tick() {
  // Busy stays set until Done runs, so a tick during a batch takes no copies.
  if (Stopped || Busy) return;
  std::vector<std::pair<size_t, TWrite>> job;
  for (size_t i = 0; i < Files.size(); ++i) {
    // A file that failed last time is passed again=true, so it is retried even when unchanged.
    if (TWrite write = Files[i].Take(Failing[i])) job.emplace_back(i, std::move(write));
  }
  if (job.empty()) return;
  Busy = true;
  {
    std::lock_guard<std::mutex> lock(M);
    Job = std::move(job);
  }
  Wake.notify_one();
}

void TPeriodicSave::Stop() {
  if (Stopped) return;
  Stopped = true;
  std::vector<std::pair<size_t, TWrite>> dropped;
  {
    std::lock_guard<std::mutex> lock(M);
    StopAsked = true;
    // The dropped writes are destroyed outside the lock, after the join.
    dropped.swap(Job);
  }
  Wake.notify_one();
  // The worker checks StopAsked before each write, so this join waits for at most the one write
  // under way.
  if (Worker.joinable()) Worker.join();
  Poster.Revoke();
}

void TPeriodicSave::Work() {
  for (;;) {
    std::vector<std::pair<size_t, TWrite>> job;
    {
      std::unique_lock<std::mutex> lock(M);
      Wake.wait(lock, [this] { return StopAsked || !Job.empty(); });
      if (StopAsked) return;
      job.swap(Job);
    }
    std::vector<TResult> results;
    for (auto& [file, write] : job) {
      {
        std::lock_guard<std::mutex> lock(M);
        if (StopAsked) return;
      }
      TResult r{file, false, {}};
      try {
        // A write that returns false without setting *why leaves Why empty.
        r.Ok = write(&r.Why);
      } catch (const std::exception& e) {
        r.Why = e.what();
      }
      results.push_back(std::move(r));
    }
    // The copies go with the job, before the results are told: once Busy
    // is clear the GUI thread may take new ones.
    job.clear();
    Poster.Post([this, results = std::move(results)] { Done(results); });
  }
}

void TPeriodicSave::Done(const std::vector<TResult>& results) {
  Busy = false;
  for (const TResult& r : results) {
    // For example, two failures in a row give one failure message, and the next success gives one
    // message that it works again.
    if (!r.Ok && !Failing[r.File]) {
      Failing[r.File] = true;
      Tell(PeriodicSaveFailedText(Files[r.File].Path, r.Why), true);
    } else if (r.Ok && Failing[r.File]) {
      Failing[r.File] = false;
      Tell(PeriodicSaveBackText(Files[r.File].Path), false);
    }
  }
}

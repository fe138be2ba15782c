#pragma once
// The operator's files written while the program runs, not only at the
// close: an end that runs no close (the display gone, an out-of-memory
// kill, a power cut) loses at most the last interval. Each tick takes, on
// the GUI thread, a copy of what changed since a file was last written and
// hands the writes to a worker of its own; the window is held only for the
// copies. A write that fails is told once, and again when one works again;
// until then it is tried at every tick, changed or not. Stop (the close)
// waits for a write under way and drops the rest, so the close's own
// writes come last and alone.
#include "common/GuiPoster.h"

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// How often the files are brought up to date: what an end without a close
// loses at most.
inline constexpr int kPeriodicSaveIntervalMs = 60000;

// What the monitor says when the periodic write of path fails for why, and
// when one works again.
std::string PeriodicSaveFailedText(const std::string& path, const std::string& why);
std::string PeriodicSaveBackText(const std::string& path);

class TPeriodicSave {
public:
  // A write on the worker: true when written, else false and *why.
  using TWrite = std::function<bool(std::string* why)>;
  struct TFile {
    std::string Path;  // named when its write fails
    // GUI thread: a copy of what the file is written from and its write,
    // when that changed since the last write or again is set (the last one
    // failed); none otherwise. Not called while that write is under way.
    std::function<TWrite(bool again)> Take;
  };

  // A line for the monitor (GUI thread); failed: a write failed, else one
  // works again.
  using TTell = std::function<void(const std::string& text, bool failed)>;

  // The worker's results come back through poster.
  TPeriodicSave(std::vector<TFile> files, std::shared_ptr<IGuiPoster> poster, TTell tell);
  ~TPeriodicSave();
  TPeriodicSave(const TPeriodicSave&) = delete;
  TPeriodicSave& operator=(const TPeriodicSave&) = delete;

  // GUI thread, once an interval. Nothing while the last tick's writes are
  // under way, or after Stop.
  void Tick();
  // GUI thread: waits for a write under way, drops those not begun; nothing
  // is written afterwards and no result is told. Again: nothing.
  void Stop();
  // The last tick's writes are not all done and told yet.
  bool Writing() const { return Busy; }

private:
  struct TResult {
    size_t File = 0;
    bool Ok = false;
    std::string Why;
  };
  void Work();
  void Done(const std::vector<TResult>& results);

  std::vector<TFile> Files;
  TTell Tell;
  std::vector<bool> Failing;  // GUI thread
  bool Busy = false;          // GUI thread
  bool Stopped = false;       // GUI thread
  TGuardedPoster Poster;

  std::mutex M;
  std::condition_variable Wake;
  std::vector<std::pair<size_t, TWrite>> Job;  // under M
  bool StopAsked = false;                       // under M
  std::thread Worker;  // last: started once everything above exists
};

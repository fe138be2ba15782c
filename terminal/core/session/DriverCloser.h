#pragma once
// Closes drivers off the GUI thread. A close may owe the TNC the rest of
// the transmit queue, the deinit and leaving host mode, which takes as
// long as the TNC is slow to answer (bounded by the driver's close
// budget); the window does not wait for that. Wait joins every close
// handed over and frees the drivers, on the calling (GUI) thread, since a
// driver revokes its posts there: the program calls it once the window is
// gone and its files are written. GUI thread only.
#include "terminal/core/session/TerminalDriver.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

class TDriverCloser {
public:
  TDriverCloser() = default;
  ~TDriverCloser() { Wait(); }
  TDriverCloser(const TDriverCloser&) = delete;
  TDriverCloser& operator=(const TDriverCloser&) = delete;

  // The driver's events reach nobody from now on; its Close runs on a
  // thread of its own.
  void CloseInBackground(std::unique_ptr<ITerminalDriver> driver);
  // Blocks until every close handed over has ended; frees the drivers.
  void Wait();
  // Closes handed over and not yet ended.
  int Running() const;
  // What the closes that have ended could not send (their TakeNotSent),
  // without waiting for those still running.
  std::vector<TTxNotSent> TakeNotSentOfEnded();

private:
  struct TClose {
    std::unique_ptr<ITerminalDriver> Driver;
    std::thread Thread;
    std::shared_ptr<std::atomic<bool>> Done;
  };
  // Joins and frees the closes that have ended (without waiting).
  void Reap();

  std::vector<TClose> Closes;
  // The reports of closes reaped before they were asked for.
  std::vector<TTxNotSent> NotSent;
};

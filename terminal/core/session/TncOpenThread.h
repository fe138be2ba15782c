#pragma once
// Runs the driver's blocking Open (seconds of probing) off the GUI thread.
// When Open returns, the end handler is posted to the GUI thread. Wait()
// lets the GUI thread block until Open has returned and runs the end
// handler at once, so a caller that must not go on while an open runs has
// its outcome settled when Wait returns; the posted call then does nothing.
#include "common/GuiPoster.h"
#include "terminal/core/session/TerminalDriver.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class TTNCOpenThread : public std::enable_shared_from_this<TTNCOpenThread> {
public:
  using TTerminated = std::function<void(TTNCOpenThread& sender)>;

  // driver must outlive the thread (Wait or the destructor join it).
  static std::shared_ptr<TTNCOpenThread> Start(ITerminalDriver& driver, std::shared_ptr<IGuiPoster> poster,
                                               TTerminated onTerminated);
  ~TTNCOpenThread();
  TTNCOpenThread(const TTNCOpenThread&) = delete;
  TTNCOpenThread& operator=(const TTNCOpenThread&) = delete;

  bool Success() const { return FSuccess.load(); }
  bool Finished() const { return FFinished.load(); }
  // GUI thread. Without an end handler run yet, it runs now.
  void Wait();
  // GUI thread: the end handler will not run (the caller takes over).
  void Abandon() { Ended = true; }

private:
  TTNCOpenThread(ITerminalDriver& driver, TTerminated onTerminated)
      : Driver(driver), OnTerminated(std::move(onTerminated)) {}
  void RunEnd();

  ITerminalDriver& Driver;
  TTerminated OnTerminated;
  std::atomic<bool> FSuccess{false};
  std::atomic<bool> FFinished{false};
  bool Ended = false;  // GUI thread only
  std::thread Thread;
};

#pragma once
// SIGTERM, SIGINT and SIGHUP (logout, Ctrl-C in the starting terminal) close
// the main window the normal way, so settings and history are written and
// nothing is lost. The signal handler only writes a byte to a pipe; the GUI
// thread does the rest.
//
// Install it first thing in the process, before the single-instance lock
// is taken: a stop that arrives before the main window exists is kept and
// acted on as soon as the window is attached (the program then starts and
// ends the normal way instead of being killed holding the lock).
//
// A box that waits for the operator (the refused start's message, a
// question, the close's question about a file it could not write) runs an
// event loop of its own, in which closing the window does nothing: a stop
// first ends every such box as closing it by its frame does (never as a
// "yes"), then closes the window.
class QWidget;

// A stop has had to end a box: from then on nothing more is to be asked,
// or the program would not end on that stop.
bool StopEndedABox();

class TStopSignals {
public:
  TStopSignals();
  // Installs the handling and attaches the window at once.
  explicit TStopSignals(QWidget* mainWindow);
  ~TStopSignals();
  TStopSignals(const TStopSignals&) = delete;
  TStopSignals& operator=(const TStopSignals&) = delete;

  // The window a stop closes (a box of its own, when there is no window
  // yet); needs the application object. A stop that came earlier closes it
  // once the event loop runs.
  void Attach(QWidget* mainWindow);
  // Before the application object goes: the window is no longer closed
  // (a later stop is still taken, not fatal).
  void Detach();
  // A stop has arrived (before or after Attach).
  bool StopArrived() const;

private:
  struct TImpl;
  TImpl* Impl;
};

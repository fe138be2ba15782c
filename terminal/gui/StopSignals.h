#pragma once
// SIGTERM, SIGINT and SIGHUP (logout, Ctrl-C in the starting terminal) close
// the main window the normal way, so settings and history are written and
// nothing is lost. The signal handler only writes a byte to a pipe; the GUI
// thread does the rest.
class QWidget;

class TStopSignals {
public:
  explicit TStopSignals(QWidget* mainWindow);
  ~TStopSignals();
  TStopSignals(const TStopSignals&) = delete;
  TStopSignals& operator=(const TStopSignals&) = delete;

private:
  struct TImpl;
  TImpl* Impl;
};

#pragma once
// FakeTnc: a WA8DED host-mode TNC (see FakeTncEngine.h for what it answers)
// on the far side of a pseudo-terminal or a Unix-domain socket, served by
// its own thread. Point a driver at Path(): the pty's slave device (serial
// drivers) or the socket path (TheNetNode socket driver).
//
//   TFakeTnc tnc;                       // pty, terminal mode
//   ASSERT_TRUE(tnc.Start());
//   auto drv = CreateHostmodeDriver(tkWA8DEDSerial, tnc.Path(), 9600, env);
//   tnc.With([](TFakeTncEngine& e) { e.QueueMonitor("fm A to B ctl I00", "hi"); });
//   tnc.WaitUntil([](const TFakeTncEngine& e) { return e.PollCount(0) > 2; }, 5000);
//
// The socket variant keeps its host mode across connections, as a node
// does. Answers are written one byte per write(), as the real firmware does,
// so the driver's reads split frames anywhere. Knobs for realistic runs:
//
//   o.PassMs = 100;                     // a busy main loop: one host frame
//                                       // (terminal mode: one byte) a pass
//   tnc.StallFor(20000);                // frozen 20 s, then the backlog
//   tnc.Reboot();                       // cold restart into terminal mode
//   tnc.With([](TFakeTncEngine& e) { e.SetOwnCall("N0AAA"); });  // converse
//                                       // mode then puts typed lines on air
//
// Everything here is thread-safe.
#include "tests/fakes/FakeTncEngine.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class TFakeTnc {
public:
  enum class TLine { Pty, UnixSocket };
  struct TOptions {
    TLine Line = TLine::Pty;
    std::string SocketPath;        // required for UnixSocket
    bool StartInHostmode = false;  // the TNC was left in host mode
    uint32_t PassMs = 0;           // see TFakeTncEngine::SetPassTime
    bool BytewiseWrites = true;    // one write() per answer byte
    // Pty: Path() is a link in LinkDir to the current slave device, which
    // PlugLine points at a new pty (a USB TNC plugged in again).
    std::string LinkDir;
  };

  TFakeTnc() : TFakeTnc(TOptions{}) {}
  explicit TFakeTnc(TOptions opt);
  ~TFakeTnc();
  TFakeTnc(const TFakeTnc&) = delete;
  TFakeTnc& operator=(const TFakeTnc&) = delete;

  // Creates the pty or the listening socket and starts serving.
  bool Start();
  void Stop();
  // Slave device name (pty) or socket path.
  std::string Path() const;

  // Runs fn on the firmware under the lock: script, inject, inspect.
  template <class F>
  auto With(F&& fn) {
    std::lock_guard<std::mutex> lock(M);
    return fn(Engine);
  }
  // Waits (real time) until pred(engine) holds; false on time-out.
  bool WaitUntil(const std::function<bool(const TFakeTncEngine&)>& pred, int timeoutMs);

  // Bytes written to the line now, outside any framing (stray bytes).
  void WriteRaw(const std::string& bytes);
  // Ends the line: the pty's master side closes (the driver's reads then
  // fail with EIO), or the socket connection is closed.
  void CloseLine();
  // The line pulled (the pty's master closed, so the driver's descriptor
  // fails with EIO for ever, and the link in LinkDir goes; the socket's
  // connection closed and no new one taken), and plugged in again (a new
  // pty behind the link; the socket accepts again). The firmware keeps its
  // state: a TNC that kept its power.
  void PullLine() { CloseLine(); }
  bool PlugLine();
  // Everything the host wrote, in order.
  std::string RawReceived() const;
  // The firmware freezes now for ms (real time): it reads and answers
  // nothing, then works off what queued meanwhile, in order.
  void StallFor(int ms);
  // Cold restart behind the open line: terminal mode, no call, defaults,
  // links gone.
  void Reboot();
  // Switched off now (what the host sends meanwhile is lost), on again
  // after ms (real time) with a cold restart.
  void PowerCycle(int offMs);
  bool PoweredOff() { return With([](TFakeTncEngine& e) { return e.PoweredOff(); }); }
  void SetPassTime(uint32_t ms) { With([ms](TFakeTncEngine& e) { e.SetPassTime(ms); }); }
  // Connections accepted so far (socket) or 1 (pty).
  int Connections() const { return Accepted.load(); }

private:
  void Serve();
  bool OpenPty();  // a new pty (and the link to it); under IoLock once serving
  void WriteOut(int fd, const std::string& bytes);
  void Wake();

  TOptions Opt;
  mutable std::mutex M;  // Engine and RawIn
  TFakeTncEngine Engine;
  std::string RawIn;
  std::mutex IoLock;  // whole answers are written without interleaving
  std::atomic<int> LineFd{-1};     // pty master or connected socket
  int SlaveFd = -1;
  int ListenFd = -1;
  int WakeFd = -1;
  std::string SlaveName;
  std::atomic<bool> Running{false};
  std::atomic<bool> LineClosed{false};
  std::atomic<int> Accepted{0};
  std::atomic<int64_t> StallEnd{0};  // steady ms; 0: not stalled
  std::atomic<int64_t> PowerOn{0};   // steady ms; 0: not switched off
  std::thread Thread;
};

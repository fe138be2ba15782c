#pragma once
// The waits for the transmit queue to go out (a flush the window asks for,
// and the close's), and the answer owed for the frame in flight that they
// depend on. Shared by the thread that waits and the driver's worker: the
// waiter begins and ends a wait; the worker, which knows when its frame
// went out, tells when the TNC leaves it unanswered too long for the wait
// and gives up on it (once: a frame given up on is not waited for again
// by a later wait).
#include <atomic>
#include <cstdint>

class TTxFlush {
public:
  enum TKind : int { fkNone = 0, fkFlush = 1, fkClose = 2 };
  // At close, a frame in flight gets this long for its answer before the
  // TNC counts as not answering: a whole frame takes 270 ms on a 9600
  // baud line and a busy TNC 100 ms a pass.
  static constexpr uint32_t kAnswerPatienceMs = 450;

  // Waiter: a wait of kind begins at now (the driver's clock).
  void Begin(TKind kind, uint64_t now);
  // Waiter: the wait is over.
  void End() { Kind.store(fkNone); }
  bool Running() const { return Kind.load() != fkNone; }
  bool Closing() const { return Kind.load() == fkClose; }
  // The worker gave up on a frame during this wait.
  bool GaveUp() const { return GaveUpFlag.load(); }

  // Worker: a frame went out at now; returns its serial.
  uint64_t FrameSent(uint64_t now);
  // Worker: the frame in flight was answered (or forgotten).
  void FrameDone() { Owed.store(false); }
  bool AnswerOwed() const { return Owed.load(); }

  // Worker: when the frame in flight stops being waited for, and whether
  // it is overdue now; Overdue records the give-up.
  uint64_t PatienceEnd() const;
  bool Overdue(uint64_t now);

private:
  std::atomic<int> Kind{fkNone};
  std::atomic<uint64_t> StartedAt{0};
  std::atomic<bool> GaveUpFlag{false};
  std::atomic<bool> Owed{false};
  // Worker only.
  uint64_t Serial = 0;     // of the frame in flight
  uint64_t SentAt = 0;
  uint64_t GaveUpOn = 0;   // the serial a wait gave up on
};

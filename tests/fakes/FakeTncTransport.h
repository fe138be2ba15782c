#pragma once
// An in-memory line to a FakeTnc firmware. What the driver writes reaches
// the engine at once; its answers are ready for the next Read. Without a
// clock (or with a pass time of 0) the firmware answers at once; given the
// driver's clock and a pass time, the firmware's passes run on that clock,
// so driver tests with a fake clock see a paced TNC without real waiting.
// Thread-safe; stray bytes, read/write failures and a failing Open can be
// switched on.
#include "common/Clock.h"
#include "driver/uTransport.h"
#include "tests/fakes/FakeTncEngine.h"

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class TFakeTncTransport final : public ITransport {
public:
  explicit TFakeTncTransport(bool startInHostmode = false) : Engine(startInHostmode) {}
  TFakeTncTransport(bool startInHostmode, std::shared_ptr<IClock> clock)
      : Engine(startInHostmode), ClockP(std::move(clock)) {}

  bool Open() override {
    std::lock_guard<std::mutex> l(M);
    if (OpenFails) return false;
    IsOpenFlag = true;
    return true;
  }
  void Close() override {
    std::lock_guard<std::mutex> l(M);
    IsOpenFlag = false;
    ++Closes;
  }
  int Read(void* buf, int count) override {
    std::lock_guard<std::mutex> l(M);
    if (!IsOpenFlag || ReadFails) return -1;
    Step();
    size_t n = Rx.size() < static_cast<size_t>(count) ? Rx.size() : static_cast<size_t>(count);
    if (SmallReads && n > 1) n = 1 + (Reads++ % 3);  // reads split frames anywhere
    if (n > Rx.size()) n = Rx.size();
    Rx.copy(static_cast<char*>(buf), n);
    Rx.erase(0, n);
    return static_cast<int>(n);
  }
  int Write(const void* buf, int count) override {
    std::lock_guard<std::mutex> l(M);
    if (!IsOpenFlag || WriteFails) return -1;
    const std::string in(static_cast<const char*>(buf), static_cast<size_t>(count));
    if (CutWrite && CutWrite(in)) {
      CutWrite = nullptr;
      ++Cuts;
      return -1;
    }
    Tx += in;
    if (ClockP) Writes.emplace_back(ClockP->NowMs(), in);
    Engine.Receive(in, Now());
    Step();
    if (WriteHook) Rx += WriteHook(in);
    return count;
  }
  void Drain() override {
    std::lock_guard<std::mutex> l(M);
    Step();
    Rx.clear();
  }
  bool IsOpen() const override {
    std::lock_guard<std::mutex> l(M);
    return IsOpenFlag;
  }

  template <class F>
  auto With(F&& fn) {
    std::lock_guard<std::mutex> l(M);
    return fn(Engine);
  }
  // fn(engine, everything written so far), under the same lock.
  template <class F>
  auto WithWritten(F&& fn) {
    std::lock_guard<std::mutex> l(M);
    return fn(Engine, static_cast<const std::string&>(Tx));
  }
  void InjectRaw(const std::string& bytes) {
    std::lock_guard<std::mutex> l(M);
    Rx += bytes;
  }
  // On the line's clock: frozen for ms from now (the backlog is answered
  // after), or switched off for ms from now (a cold restart follows).
  // Returns when it began. The driver's worker runs the fake clock on with
  // every sleep, so "now" must be read where the line cannot move: a time
  // the test read a moment before may already be seconds ago.
  uint64_t StallFor(uint64_t ms) {
    std::lock_guard<std::mutex> l(M);
    Engine.SetStalled(true);
    const uint64_t from = Now();
    StallEnd = from + ms;
    return from;
  }
  uint64_t PowerOffFor(uint64_t ms) {
    std::lock_guard<std::mutex> l(M);
    Engine.SetPoweredOff(true);
    const uint64_t from = Now();
    PowerOn = from + ms;
    return from;
  }
  // Bytes the line delivers right after the answer to a write (a late or
  // broken answer placed exactly between the driver's frames).
  void SetWriteHook(std::function<std::string(const std::string& written)> hook) {
    std::lock_guard<std::mutex> l(M);
    WriteHook = std::move(hook);
  }
  // The first write for which cut holds fails (the line broke while it
  // was written; none of it reached the TNC). Once.
  void CutWriteWhen(std::function<bool(const std::string& written)> cut) {
    std::lock_guard<std::mutex> l(M);
    CutWrite = std::move(cut);
  }
  int CutWrites() const { std::lock_guard<std::mutex> l(M); return Cuts; }
  void SetReadFails(bool on) { std::lock_guard<std::mutex> l(M); ReadFails = on; }
  void SetWriteFails(bool on) { std::lock_guard<std::mutex> l(M); WriteFails = on; }
  void SetOpenFails(bool on) { std::lock_guard<std::mutex> l(M); OpenFails = on; }
  // Reads return one to three bytes, as from firmware that writes byte-wise.
  void SetSmallReads(bool on) { std::lock_guard<std::mutex> l(M); SmallReads = on; }
  // On the line's clock: what the firmware answers reaches the host this
  // much later (a slow line, a busy host), while the host goes on writing.
  void SetAnswerLag(uint32_t ms) { std::lock_guard<std::mutex> l(M); LagMs = ms; }
  std::string Written() const { std::lock_guard<std::mutex> l(M); return Tx; }
  // Every write with the clock's time (only with a clock).
  std::vector<std::pair<uint64_t, std::string>> TimedWrites() const {
    std::lock_guard<std::mutex> l(M);
    return Writes;
  }
  int CloseCount() const { std::lock_guard<std::mutex> l(M); return Closes; }

private:
  // Without a clock every pass is due at once.
  uint64_t Now() const { return ClockP ? ClockP->NowMs() : (uint64_t{1} << 40); }
  void Step() {
    if (StallEnd != 0 && Now() >= StallEnd) {
      Engine.SetStalled(false);
      StallEnd = 0;
    }
    if (PowerOn != 0 && Now() >= PowerOn) {
      Engine.SetPoweredOff(false);
      PowerOn = 0;
    }
    std::string out = Engine.Step(Now());
    if (LagMs != 0 && ClockP) {
      if (!out.empty()) Late.emplace_back(Now() + LagMs, std::move(out));
      while (!Late.empty() && Late.front().first <= Now()) {
        Rx += Late.front().second;
        Late.pop_front();
      }
    } else {
      Rx += out;
    }
  }
  uint32_t LagMs = 0;
  std::deque<std::pair<uint64_t, std::string>> Late;  // answers on their way
  uint64_t StallEnd = 0, PowerOn = 0;

  mutable std::mutex M;
  TFakeTncEngine Engine;
  std::shared_ptr<IClock> ClockP;
  std::string Rx, Tx;
  std::vector<std::pair<uint64_t, std::string>> Writes;
  std::function<std::string(const std::string&)> WriteHook;
  std::function<bool(const std::string&)> CutWrite;
  int Cuts = 0;
  bool IsOpenFlag = false, ReadFails = false, WriteFails = false, OpenFails = false, SmallReads = false;
  unsigned Reads = 0;
  int Closes = 0;
};

#pragma once
// An in-memory line to a FakeTnc firmware: what the driver writes is fed to
// the engine at once and its answer is ready for the next Read. With a fake
// clock, driver tests run the worker loop, probing and resync without any
// real waiting. Thread-safe; stray bytes, read/write failures and a failing
// Open can be switched on.
#include "driver/uTransport.h"
#include "tests/fakes/FakeTncEngine.h"

#include <mutex>
#include <string>

class TFakeTncTransport final : public ITransport {
public:
  explicit TFakeTncTransport(bool startInHostmode = false) : Engine(startInHostmode) {}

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
    const size_t n = Rx.size() < static_cast<size_t>(count) ? Rx.size() : static_cast<size_t>(count);
    Rx.copy(static_cast<char*>(buf), n);
    Rx.erase(0, n);
    return static_cast<int>(n);
  }
  int Write(const void* buf, int count) override {
    std::lock_guard<std::mutex> l(M);
    if (!IsOpenFlag || WriteFails) return -1;
    const std::string in(static_cast<const char*>(buf), static_cast<size_t>(count));
    Tx += in;
    Rx += Engine.Feed(in);
    return count;
  }
  void Drain() override {
    std::lock_guard<std::mutex> l(M);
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
  void InjectRaw(const std::string& bytes) {
    std::lock_guard<std::mutex> l(M);
    Rx += bytes;
  }
  void SetReadFails(bool on) { std::lock_guard<std::mutex> l(M); ReadFails = on; }
  void SetWriteFails(bool on) { std::lock_guard<std::mutex> l(M); WriteFails = on; }
  void SetOpenFails(bool on) { std::lock_guard<std::mutex> l(M); OpenFails = on; }
  std::string Written() const { std::lock_guard<std::mutex> l(M); return Tx; }
  int CloseCount() const { std::lock_guard<std::mutex> l(M); return Closes; }

private:
  mutable std::mutex M;
  TFakeTncEngine Engine;
  std::string Rx, Tx;
  bool IsOpenFlag = false, ReadFails = false, WriteFails = false, OpenFails = false;
  int Closes = 0;
};

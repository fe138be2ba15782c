#pragma once
// A line to a TNC that answers from a script: every write of the driver
// releases the next answer of the script, as a TNC in lock-step answers
// each frame once. Reads never block; with nothing to read the driver
// pauses on its own clock. Thread-safe.
//
// Script format: pieces of one length byte and that many bytes; a piece of
// 255 bytes goes on in the next one (an answer may be up to 259 bytes).
#include "driver/uTransport.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

class TScriptedLine final : public ITransport {
public:
  explicit TScriptedLine(const uint8_t* data, size_t size) {
    size_t i = 0;
    std::string answer;
    while (i < size) {
      const size_t n = data[i++];
      const size_t take = n < size - i ? n : size - i;
      answer.append(reinterpret_cast<const char*>(data + i), take);
      i += take;
      if (n < 255) {
        Answers.push_back(answer);
        answer.clear();
      }
    }
    if (!answer.empty()) Answers.push_back(std::move(answer));
  }
  bool Open() override {
    std::lock_guard<std::mutex> l(M);
    IsOpenFlag = true;
    return true;
  }
  void Close() override {
    std::lock_guard<std::mutex> l(M);
    IsOpenFlag = false;
  }
  int Read(void* buf, int count) override {
    std::lock_guard<std::mutex> l(M);
    if (!IsOpenFlag) return -1;
    const size_t n = Rx.size() < static_cast<size_t>(count) ? Rx.size() : static_cast<size_t>(count);
    Rx.copy(static_cast<char*>(buf), n);
    Rx.erase(0, n);
    if (Rx.empty() && Answers.empty()) Cv.notify_all();
    return static_cast<int>(n);
  }
  int Write(const void*, int count) override {
    std::lock_guard<std::mutex> l(M);
    if (!IsOpenFlag) return -1;
    if (!Answers.empty()) {
      Rx += Answers.front();
      Answers.pop_front();
    }
    return count;
  }
  void Drain() override {
    std::lock_guard<std::mutex> l(M);
    Rx.clear();
    if (Answers.empty()) Cv.notify_all();
  }
  bool IsOpen() const override {
    std::lock_guard<std::mutex> l(M);
    return IsOpenFlag;
  }
  // Waits (real time, bounded) until every answer was released and read.
  bool WaitUsedUp(int ms) {
    std::unique_lock<std::mutex> l(M);
    return Cv.wait_for(l, std::chrono::milliseconds(ms), [&] { return Rx.empty() && Answers.empty(); });
  }

private:
  mutable std::mutex M;
  std::condition_variable Cv;
  std::deque<std::string> Answers;
  std::string Rx;
  bool IsOpenFlag = false;
};

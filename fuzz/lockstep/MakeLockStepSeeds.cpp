// Writes the seed scripts of fuzz_hostmode_lockstep: the answers FakeTnc
// firmware gives the driver, one per write, in a few sessions (plain
// polling; data, monitor frames and link messages; a TNC still in
// terminal mode; a TNC that restarts into terminal mode midway).
// Usage: fuzz_hostmode_lockstep_seeds <folder>
#include "LockStepDriver.h"
#include "tests/fakes/FakeClock.h"
#include "tests/fakes/FakeTncEngine.h"
#include "tests/fakes/PosterPump.h"

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

namespace {

// FakeTnc firmware on a line that records its answer to each write.
class TRecordingLine final : public ITransport {
public:
  // Limit caps how many answers go into the script; later writes still reach the engine and fill
  // Rx, so the driver keeps running until it is closed.
  TRecordingLine(bool hostmode, size_t limit) : Engine(hostmode), Limit(limit) {}
  bool Open() override { return true; }
  void Close() override {}
  // Never blocks: it hands over up to count waiting answer bytes and returns 0 when none are
  // queued.
  int Read(void* buf, int count) override {
    std::lock_guard<std::mutex> l(M);
    const size_t n = Rx.size() < static_cast<size_t>(count) ? Rx.size() : static_cast<size_t>(count);
    Rx.copy(static_cast<char*>(buf), n);
    Rx.erase(0, n);
    return static_cast<int>(n);
  }
  int Write(const void* buf, int count) override {
    std::lock_guard<std::mutex> l(M);
    // Each write goes whole to the engine and its whole answer becomes one script entry, an empty
    // one included, so the script stays aligned with the driver's writes the way TScriptedLine
    // releases one answer per write.
    const std::string out = Engine.Feed(std::string(static_cast<const char*>(buf), static_cast<size_t>(count)));
    Rx += out;
    if (Answers.size() < Limit) Answers.push_back(out);
    ++Writes;
    // Fires after the write numbered AtWrite is answered, under the lock: with AtWrite 80, the
    // 81st write onward meets the changed engine.
    if (At && Writes == AtWrite) At(Engine);
    Cv.notify_all();
    return count;
  }
  // Discards unread answer bytes only; the recorded script keeps them.
  void Drain() override {
    std::lock_guard<std::mutex> l(M);
    Rx.clear();
  }
  bool IsOpen() const override { return true; }
  // Runs fn under the same mutex that Write holds while it feeds the engine.
  void With(const std::function<void(TFakeTncEngine&)>& fn) {
    std::lock_guard<std::mutex> l(M);
    fn(Engine);
  }
  // Waits up to ten real seconds; its result is ignored in Session, so a session that ends short
  // still writes its shorter script.
  bool WaitFull() {
    std::unique_lock<std::mutex> l(M);
    return Cv.wait_for(l, std::chrono::seconds(10), [&] { return Answers.size() >= Limit; });
  }
  std::vector<std::string> Script() {
    std::lock_guard<std::mutex> l(M);
    return Answers;
  }
  std::function<void(TFakeTncEngine&)> At;
  size_t AtWrite = 0;

private:
  std::mutex M;
  std::condition_variable Cv;
  TFakeTncEngine Engine;
  std::string Rx;
  std::vector<std::string> Answers;
  size_t Limit;
  size_t Writes = 0;
};

// Layout: the flags byte, then each answer as length-prefixed pieces; a 300-byte answer becomes
// 0xFF with 255 bytes, then 45 with 45 bytes.
void WriteSeed(const std::string& file, uint8_t flags, const std::vector<std::string>& answers) {
  std::string out(1, static_cast<char>(flags));
  for (const auto& a : answers) {
    size_t i = 0;
    // Pieces of 255 go on in the next piece.
    while (a.size() - i >= 255) {
      out.push_back('\xff');
      out.append(a, i, 255);
      i += 255;
    }
    // A final length below 255 ends the answer; one of exactly 255 bytes is followed by a
    // zero-length piece.
    out.push_back(static_cast<char>(a.size() - i));
    out.append(a, i, std::string::npos);
  }
  std::ofstream(file, std::ios::binary) << out;
}

// Makes the same driver calls as the lock-step target for flag bits 1, 2 and 4, so the recorded
// answers match the writes it will make.
void Session(const std::string& file, bool hostmode, uint8_t flags, size_t writes,
             const std::function<void(TRecordingLine&)>& prepare) {
  auto line = std::make_shared<TRecordingLine>(hostmode, writes);
  prepare(*line);
  auto pump = std::make_shared<TPosterPump>();
  {
    TLockStepDriver drv(line, TDriverEnv{std::make_shared<TFakeClock>(), pump});
    if (drv.Open()) {
      drv.SetChannelCount(4);
      drv.SetPollChannel(0, true);
      drv.SetPollChannel(1, true);
      drv.EnablePolling(500);
      if (flags & 1) drv.SendCommand(1, "L");
      if (flags & 2) drv.SendInfo(1, "hallo\r");
      if (flags & 4) drv.SendCommand(0, "@B");
      line->WaitFull();
    }
    drv.Close();
  }
  WriteSeed(file, flags, line->Script());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: " << argv[0] << " <folder>\n";
    return 2;
  }
  const std::string dir = argv[1];
  // 150 recorded answers for the plain sessions, 300 for those with traffic or a restart.
  Session(dir + "/plain_polls", true, 0, 150, [](TRecordingLine&) {});
  Session(dir + "/data_monitor_links", true, 7, 300, [](TRecordingLine& l) {
    l.With([](TFakeTncEngine& e) {
      e.SetOwnCall("N0CALL");
      e.RemoteConnect(1, "DL1ABC");
      e.QueueData(1, "Hallo vom Fernrechner\r");
      e.QueueData(1, std::string(300, 'x'));
      e.QueueMonitor("fm DL1ABC to CQ ctl UI^ pid F0", "CQ CQ de DL1ABC\r");
      e.QueueMonitor("fm DB0XYZ to NODES ctl UI pid CF");
      e.QueueLinkMessage(1, "(1) BUSY fm DL2XYZ");
    });
  });
  Session(dir + "/terminal_mode_start", false, 1, 150, [](TRecordingLine&) {});
  Session(dir + "/restart_midway", true, 3, 300, [](TRecordingLine& l) {
    l.AtWrite = 80;
    l.At = [](TFakeTncEngine& e) { e.RebootIntoTerminalMode(); };
  });
  return 0;
}

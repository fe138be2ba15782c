// This system's AutoBin sender and receiver against the programs Linux
// AX.25 stations run behind their nodes: bget (sends a file of the station
// to the terminal) and bput (takes a file from the terminal), from Debian's
// ax25-tools. Each run prints what both sides sent.
#include "common/AtomicFile.h"
#include "tests/fakes/FakeClock.h"
#include "tests/fakes/TempDir.h"
#include "tests/transfer/interop/PtyPeer.h"
#include "transfer/core/AutoBinReceiver.h"
#include "transfer/core/AutoBinSender.h"
#include "transfer/core/uAutoBin.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <poll.h>
#include <random>
#include <unistd.h>

namespace {

const char kBget[] = "/usr/bin/bget";
const char kBput[] = "/usr/bin/bput";

bool ToolsInstalled() { return ::access(kBget, X_OK) == 0 && ::access(kBput, X_OK) == 0; }

// Our side of the line: everything the engines send goes to the program.
struct TPtyPort : IAutoBinPort {
  TPtyPeer* Peer = nullptr;
  std::string Sent;  // what our side sent, in order
  std::vector<std::string> Notices;
  bool InHostmode() const override { return true; }
  bool Connected(int32_t) const override { return true; }
  void SendInfo(int32_t, const std::string& d) override { Out(d); }
  bool SendBinary(int32_t, const std::string& d) override {
    Out(d);
    return true;
  }
  bool MaySendBlock(int32_t) const override { return true; }
  void ChannelNotice(int32_t, const std::string& t, TAutoBinColor) override { Notices.push_back(t); }
  void MonitorNotice(const std::string& t, TAutoBinColor) override { Notices.push_back(t); }
  void Out(const std::string& d) {
    Sent += d;
    if (Peer) Peer->Write(d);
  }
  bool Noticed(const std::string& part) const {
    for (const auto& n : Notices)
      if (n.find(part) != std::string::npos) return true;
    return false;
  }
};

struct TSample {
  std::string Name;
  std::string Data;
};

// The empty file only where the program can take it: bput, given size 0,
// creates the file, answers "#OK#" and then reads for ever (see below).
std::vector<TSample> Samples(bool withEmpty) {
  std::string random(100 * 1024, '\0');
  std::mt19937 rng(42);
  for (auto& c : random) c = static_cast<char>(rng());
  std::vector<TSample> out = {{"one.txt", "x"},
                              {"abc.txt", "abc"},
                              {"crlf.bin", "\r\n\r\nstarts with line ends\r\n"},
                              {"random.bin", random}};
  if (withEmpty) out.push_back({"empty.txt", ""});
  return out;
}

using Clock = std::chrono::steady_clock;
constexpr auto kDeadline = std::chrono::seconds(120);

// One transfer with its program.
struct TRun {
  TSample Sample;
  TTempDir Ours, Theirs;
  TFakeClock Time;
  TPtyPort Port;
  std::unique_ptr<TPtyPeer> Peer;
  std::unique_ptr<TAutoBinSender> Sender;
  std::unique_ptr<TAutoBinReceiver> Receiver;
  std::string PassedOn;  // text our receiver handed on to the terminal
  bool Started = false;
};

void Report(const char* direction, const TRun& r) {
  std::printf("--- %s %s (%zu bytes)\n  program sent: %s\n  we sent:      %s\n", direction, r.Sample.Name.c_str(),
              r.Sample.Data.size(), Escaped(r.Peer->Transcript).c_str(), Escaped(r.Port.Sent).c_str());
}

}  // namespace

// Our sender, bput receives.
TEST(AxToolsInterop, BputReceivesWhatWeSend) {
  if (!ToolsInstalled()) GTEST_SKIP() << "skipped: ax25-tools (bget, bput) not installed; scripts/install-deps adds it";
  std::vector<std::unique_ptr<TRun>> runs;
  for (const auto& s : Samples(false)) {
    auto r = std::make_unique<TRun>();
    r->Sample = s;
    ASSERT_TRUE(WriteFileAtomic(r->Ours.File(s.Name), s.Data, 0644));
    r->Sender = std::make_unique<TAutoBinSender>(r->Port, r->Time, 1);
    r->Peer = std::make_unique<TPtyPeer>(std::vector<std::string>{kBput, s.Name}, r->Theirs.Path());
    ASSERT_TRUE(r->Peer->Started());
    r->Port.Peer = r->Peer.get();
    runs.push_back(std::move(r));
  }
  const auto end = Clock::now() + kDeadline;
  for (bool busy = true; busy && Clock::now() < end;) {
    busy = false;
    bool sending = false;
    std::vector<pollfd> fds;
    // A program that ended leaves its line readable for ever: only the
    // running ones are waited for, and only their clocks move.
    for (auto& r : runs)
      if (!r->Peer->Exited()) fds.push_back({r->Peer->Fd(), POLLIN, 0});
    for (auto& r : runs) sending |= r->Sender->Send(0).State == abSending;
    ::poll(fds.data(), fds.size(), sending ? 0 : 20);
    for (auto& r : runs) {
      if (r->Peer->Exited()) continue;
      const std::string got = r->Peer->Read();
      // bput switches the line to 8-bit mode and says so; only then may
      // the header go out.
      if (!r->Started && r->Peer->Transcript.find("//BIN ON\r") != std::string::npos) {
        r->Started = true;
        r->Sender->StartAutoBinSend(0, r->Ours.File(r->Sample.Name));
      }
      if (!got.empty()) r->Sender->HandleAutoBinAnswer(1, got);
      // The final wait runs out only when the test says so (below).
      if (r->Sender->Send(0).State != abWaitingFinalAck) r->Time.Advance(200);
      r->Sender->AutoBinSendTick();
      if (!r->Peer->Exited()) busy = true;
    }
  }
  for (auto& r : runs) {
    SCOPED_TRACE(r->Sample.Name);
    r->Peer->Read();
    Report("we send, bput receives:", *r);
    ASSERT_TRUE(r->Peer->Exited()) << "bput did not finish";
    // bput checks the CRC itself and fails with "Invalid crc" otherwise.
    EXPECT_EQ(r->Peer->ExitCode(), 0) << r->Peer->Transcript;
    std::string stored;
    ASSERT_TRUE(ReadWholeFile(r->Theirs.File(r->Sample.Name), stored));
    EXPECT_TRUE(stored == r->Sample.Data) << "bytes differ";
    // bput never confirms: after the wait the send ends unconfirmed, and
    // no abort goes to the station that has the file.
    EXPECT_EQ(r->Sender->Send(0).State, abWaitingFinalAck);
    const size_t sentBefore = r->Port.Sent.size();
    r->Time.Advance(TAutoBinSender::kWaitMs + 1);
    r->Sender->AutoBinSendTick();
    EXPECT_FALSE(r->Sender->Send(0).Active);
    EXPECT_TRUE(r->Port.Noticed("ohne Best\xC3\xA4tigung"));
    EXPECT_EQ(r->Port.Sent.size(), sentBefore);
  }
}

// bget sends, our receiver takes the file.
TEST(AxToolsInterop, WeReceiveWhatBgetSends) {
  if (!ToolsInstalled()) GTEST_SKIP() << "skipped: ax25-tools (bget, bput) not installed; scripts/install-deps adds it";
  std::vector<std::unique_ptr<TRun>> runs;
  for (const auto& s : Samples(true)) {
    auto r = std::make_unique<TRun>();
    r->Sample = s;
    ASSERT_TRUE(WriteFileAtomic(r->Theirs.File(s.Name), s.Data, 0644));
    r->Receiver = std::make_unique<TAutoBinReceiver>(r->Port, r->Time, 1, r->Ours.Path());
    r->Peer = std::make_unique<TPtyPeer>(std::vector<std::string>{kBget, s.Name}, r->Theirs.Path());
    ASSERT_TRUE(r->Peer->Started());
    r->Port.Peer = r->Peer.get();
    runs.push_back(std::move(r));
  }
  // bget waits 10 s after its data before it ends; the whole run waits
  // for every program to end so that its last words are recorded too.
  const auto end = Clock::now() + kDeadline;
  for (bool busy = true; busy && Clock::now() < end;) {
    busy = false;
    std::vector<pollfd> fds;
    for (auto& r : runs)
      if (!r->Peer->Exited()) fds.push_back({r->Peer->Fd(), POLLIN, 0});
    ::poll(fds.data(), fds.size(), 20);
    for (auto& r : runs) {
      if (r->Peer->Exited()) continue;
      const std::string got = r->Peer->Read();
      if (!got.empty()) {
        // As the window's dispatch does: text ahead of a header goes on
        // first, then the rest is offered again.
        TAutoBinRxResult res = r->Receiver->ProcessAutoBinRx(1, got);
        std::string rest = got;
        if (!res.Taken && res.HeaderAt > 0) {
          r->PassedOn += got.substr(0, res.HeaderAt);
          rest = got.substr(res.HeaderAt);
          res = r->Receiver->ProcessAutoBinRx(1, rest);
        }
        if (!res.Taken) r->PassedOn += rest;
      }
      if (!r->Peer->Exited()) busy = true;
    }
  }
  for (auto& r : runs) {
    SCOPED_TRACE(r->Sample.Name);
    r->Peer->Read();
    Report("bget sends, we receive:", *r);
    ASSERT_TRUE(r->Peer->Exited()) << "bget did not finish";
    EXPECT_EQ(r->Peer->ExitCode(), 0);
    EXPECT_EQ(r->Receiver->Receive(0).State, abIdle);
    EXPECT_TRUE(r->Port.Noticed("AutoBin-Empfang abgeschlossen: " + r->Sample.Name + " (CRC " +
                                std::to_string(AutoBinCrc16(0, r->Sample.Data)) + " OK)"));
    std::string stored;
    ASSERT_TRUE(ReadWholeFile(r->Ours.File(r->Sample.Name), stored));
    EXPECT_TRUE(stored == r->Sample.Data) << "bytes differ";
    EXPECT_EQ(r->Port.Sent, "#OK#\r#OK#" + std::to_string(AutoBinCrc16(0, r->Sample.Data)) + "\r");
    // bget's own lines reach the terminal; its header does not.
    EXPECT_NE(r->PassedOn.find("//BIN ON\r"), std::string::npos);
    EXPECT_EQ(r->PassedOn.find("#BIN#"), std::string::npos);
  }
}

// An empty file to bput: it creates the file and answers "#OK#", our send
// has nothing to send and waits for a confirmation. bput itself does not
// end on a size of 0 (it reads until the line closes, whatever comes); the
// station's operator ends it. Nothing of ours waits for that.
TEST(AxToolsInterop, BputTakesAnEmptyFile) {
  if (!ToolsInstalled()) GTEST_SKIP() << "skipped: ax25-tools (bget, bput) not installed; scripts/install-deps adds it";
  TRun r;
  r.Sample = {"empty.txt", ""};
  ASSERT_TRUE(WriteFileAtomic(r.Ours.File("empty.txt"), "", 0644));
  r.Sender = std::make_unique<TAutoBinSender>(r.Port, r.Time, 1);
  r.Peer = std::make_unique<TPtyPeer>(std::vector<std::string>{kBput, "empty.txt"}, r.Theirs.Path());
  ASSERT_TRUE(r.Peer->Started());
  r.Port.Peer = r.Peer.get();
  const auto end = Clock::now() + kDeadline;
  // bput may create its file only after its "#OK#": both are waited for.
  auto arrived = [&] { return ::access(r.Theirs.File("empty.txt").c_str(), F_OK) == 0; };
  while ((r.Sender->Send(0).State != abWaitingFinalAck || !arrived()) && Clock::now() < end) {
    pollfd fd{r.Peer->Fd(), POLLIN, 0};
    ::poll(&fd, 1, 20);
    const std::string got = r.Peer->Read();
    if (!r.Started && r.Peer->Transcript.find("//BIN ON\r") != std::string::npos) {
      r.Started = true;
      r.Sender->StartAutoBinSend(0, r.Ours.File("empty.txt"));
    }
    if (!got.empty()) r.Sender->HandleAutoBinAnswer(1, got);
    r.Sender->AutoBinSendTick();
  }
  Report("we send an empty file, bput receives:", r);
  ASSERT_EQ(r.Sender->Send(0).State, abWaitingFinalAck);
  EXPECT_NE(r.Peer->Transcript.find("#OK#\r"), std::string::npos);
  std::string stored = "not read";
  EXPECT_TRUE(ReadWholeFile(r.Theirs.File("empty.txt"), stored));
  EXPECT_EQ(stored, "");
  EXPECT_EQ(r.Port.Sent.find("#BIN#0#|0#$"), 1u);
  // Without a confirmation the send ends unconfirmed after its wait.
  r.Time.Advance(TAutoBinSender::kWaitMs + 1);
  r.Sender->AutoBinSendTick();
  EXPECT_FALSE(r.Sender->Send(0).Active);
  EXPECT_TRUE(r.Port.Noticed("ohne Best\xC3\xA4tigung"));
}

// The whole terminal offscreen against FakeTnc on a pseudo-terminal, with
// stations that try to take more than their share of what we send: one
// holds a file send unconfirmed and floods the mailbox with reads of a
// 1 MiB bulletin (what waits stays within its cap, and nothing counts as
// sent that did not reach the station), and one floods the transmit queue
// while another station asks for the time (answered within seconds). The
// figures (memory, queue lengths, answer time) are printed as [figure].
#include "remote/core/uBBS.h"
#include "terminal/core/config/uAppConfig.h"
#include "terminal/core/session/TerminalDriverAdapter.h"
#include "terminal/gui/QtGuiPoster.h"
#include "terminal/gui/uVantrelle.h"
#include "tests/fakes/EventLoopWait.h"
#include "tests/fakes/FakeTnc.h"
#include "tests/fakes/TempDir.h"
#include "tests/fakes/WholeProgramConfig.h"

#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

using TClock = std::chrono::steady_clock;

double Ms(TClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The resident memory of this process, in KiB.
long RssKiB() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

void Put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

class TransmitShareEndToEnd : public testing::Test {
protected:
  void SetUp() override {
    TestApplication();
    ASSERT_TRUE(Tnc.Start());
    ConfigureForFakeTnc(Home.Path(), Tnc.Path());
    AppConfig.Terminal.RemoteEnabled = true;
    AppConfig.Terminal.SevenPlusRxEnabled = false;
    AppConfig.Terminal.AutoBinRxEnabled = false;
    AppConfig.Terminal.SoundEnabled = false;
    AppConfig.Terminal.MaxChannels = 3;
    Poster = std::make_shared<TQtGuiPoster>(qApp);
    Tnc.With([](TFakeTncEngine& e) {
      e.SetLinkAnswer(1, "0 0 0 0 0 4");
      e.SetLinkAnswer(2, "0 0 0 0 0 4");
    });
    // A bulletin of the largest size the mailbox stores.
    std::string body;
    while (body.size() + 80 < kBody) body += std::string(79, 'B') + "\n";
    Put(BBSDir + "000001.txt", "Von=DL7BUL\nAn=*\nKategorie=ALL\nBetreff=Gross\nDatum=17.05.2024 12:00:00\nGelesen=False\n---\n" +
                                   body + kLastLine + "\n");
    Put(BBSDir + "counter.txt", "1\n");
    Put(AutoBinDir + "big.bin", std::string(200000, 'f'));
    // The event loop wakes at least this often, so the waits below never sleep.
    Timer.setInterval(5);
    Timer.start();
  }
  void TearDown() override {
    Timer.stop();
    Form.reset();
    Tnc.Stop();
  }
  bool Until(const std::function<bool()>& pred, int timeoutMs = 60000) { return RunEventsUntil(pred, timeoutMs); }
  std::string InfosOn(int ch) {
    return Tnc.With([&](TFakeTncEngine& e) {
      std::string all;
      for (const auto& i : e.Infos(ch)) all += i;
      return all;
    });
  }
  size_t MonitorCount(const std::string& part) const {
    size_t n = 0;
    for (const auto& m : Form->State().MonitorLines) n += m.find(part) != std::string::npos;
    return n;
  }
  void Station(int ch, const std::string& lines) {
    Tnc.With([&](TFakeTncEngine& e) { e.QueueData(ch, lines); });
  }
  bool Delivered(int ch) {
    return Tnc.With([&](TFakeTncEngine& e) { return e.QueuedFrames(ch) == 0; });
  }
  void OpenWithStations(std::initializer_list<std::pair<int, const char*>> stations) {
    Form = std::make_unique<TVantrelleForm>(HostmodeDriverFactory({SystemClock(), Poster}));
    Form->show();
    ASSERT_TRUE(Until([&] { return Form->State().Driver && Form->State().Driver->InHostmode(); }));
    for (const auto& [ch, call] : stations) {
      Tnc.With([&](TFakeTncEngine& e) { e.RemoteConnect(ch, call); });
      ASSERT_TRUE(Until([&] { return Form->State().Channel(ch - 1).ChannelRemoteCalls == call; }));
    }
    // The greetings are out.
    ASSERT_TRUE(Until([&] { return Form->State().Driver->TxQueueCount() == 0 && !Form->State().Outgoing.HoldingAny(); }));
  }

  // A bulletin of about 1 MB in lines of 80; its last line marks each read.
  static constexpr size_t kBody = 1000000;
  static constexpr const char* kLastLine = "Ende des grossen Bulletins";
  TTempDir Home;
  TFakeTnc Tnc;
  std::shared_ptr<TQtGuiPoster> Poster;
  std::unique_ptr<TVantrelleForm> Form;
  QTimer Timer;
};

TEST_F(TransmitShareEndToEnd, AStationHoldingASendUnconfirmedCannotGrowWhatWaitsForIt) {
  OpenWithStations({{1, "DL1ABC"}});
  TVantrelleState& state = Form->State();
  Station(1, "//RBIN big.bin\r");
  ASSERT_TRUE(Until([&] { return InfosOn(1).find("#BIN#200000#") != std::string::npos; }));
  // Never confirmed: the send owns the channel; the station reads its
  // mailbox 150 times meanwhile.
  const long rssBefore = RssKiB();
  Station(1, "//BBS\r");
  ASSERT_TRUE(Until([&] { return Form->Mailbox()->GetSessionActive(); }));
  std::string flood;
  for (int i = 0; i < 150; ++i) flood += "R 1\r";
  Station(1, flood);
  ASSERT_TRUE(Until([&] { return Delivered(1) && MonitorCount("Ausgabe verworfen") == 1; }));
  // The driver has the last reads; the turns that follow handle them (on
  // a loaded machine a fixed wait could end before the two reads that fit
  // are in).
  Until([&] { return state.Outgoing.HeldBytes(1) >= 2 * kBody; });
  const size_t held = state.Outgoing.HeldBytes(1);
  const long grown = RssKiB() - rssBefore;
  std::printf("[figure] 150 x R 1 (1 MiB) behind an unconfirmed send: %zu bytes held (cap %zu), memory %+ld KiB\n",
              held, TChannelSendQueue::kHeldBytesLimit, grown);
  EXPECT_LE(held, TChannelSendQueue::kHeldBytesLimit + 200);
  EXPECT_GE(held, 2 * kBody);
#ifdef NDEBUG
  // Optimised builds only: the address sanitizer keeps freed blocks in
  // quarantine (the mailbox's reads are freed, not held), so it grows anyway.
  EXPECT_LT(grown, 64 * 1024);  // the old code grew by about 190 MiB here
#endif
  EXPECT_EQ(MonitorCount("Ausgabe verworfen"), 1u);  // the operator is told once
  EXPECT_EQ(InfosOn(1).find(std::string(79, 'B')), std::string::npos);  // nothing inside the file's place

  // The station gives the file up: what waited follows at the pace the
  // driver takes it, and only once it is all on air does nothing wait.
  const auto t0 = TClock::now();
  Station(1, "#ABORT#\r");
  size_t worstQueue = 0;
  ASSERT_TRUE(Until([&] {
    worstQueue = std::max(worstQueue, state.Driver->TxQueueCount());
    return !state.Outgoing.HoldingAny() && state.Driver->TxQueueCount() == 0;
  }, 120000));
  // The last block may still be in flight.
  ASSERT_TRUE(Until([&] { return Count(InfosOn(1), kLastLine) == 2 && InfosOn(1).find(TChannelSendQueue::kRefusedNotice) != std::string::npos; }, 10000));
  const std::string got = InfosOn(1);
  std::printf("[figure] after the abort: %zu bytes to the station in %.0f ms, driver queue at most %zu blocks\n",
              got.size(), Ms(TClock::now() - t0), worstQueue);
  EXPECT_LE(worstQueue, kChannelTxLimit + 10);
  // Two reads fitted; the station was told that the rest did not, once.
  EXPECT_EQ(Count(got, kLastLine), 2u);
  EXPECT_EQ(Count(got, TChannelSendQueue::kRefusedNotice), 1u);
  EXPECT_LT(got.find("#ABORT#"), got.find(std::string(79, 'B')));
  EXPECT_EQ(MonitorCount("Sendepuffer voll"), 0u);  // the driver never refused what it was offered
  Form->grab().save(QString(VANTRELLE_TEST_OUTPUT_DIR) + "/transmit_share_refused.png");
}

TEST_F(TransmitShareEndToEnd, AFloodOnOneChannelDoesNotHoldBackAnotherStationsAnswer) {
  // 50 frames a second, as the issue's measurement.
  Tnc.With([](TFakeTncEngine& e) { e.SetPassTime(20); });
  OpenWithStations({{1, "DL1ABC"}, {2, "DL2XYZ"}});
  TVantrelleState& state = Form->State();
  Station(1, "//BBS\r");
  ASSERT_TRUE(Until([&] { return Form->Mailbox()->GetSessionActive(); }));
  std::string flood;
  for (int i = 0; i < 13; ++i) flood += "R 1\r";
  flood += "QUIT\r";
  Station(1, flood);
  ASSERT_TRUE(Until([&] { return !Form->Mailbox()->GetSessionActive(); }));
  const size_t queued = state.Driver->TxQueueCount();
  const size_t held = state.Outgoing.HeldBytes(1);
  ASSERT_GT(queued, 500u);  // channel 1 has plenty to send

  const size_t before = InfosOn(2).size();
  const auto t0 = TClock::now();
  Station(2, "//TIME\r");
  ASSERT_TRUE(Until([&] { return InfosOn(2).find("DL2XYZ de DL9TST>>", before) != std::string::npos; }, 30000))
      << "no answer; channel 1 still has " << state.Driver->TxQueueCount() << " blocks queued";
  const double answerMs = Ms(TClock::now() - t0);
  std::printf("[figure] //TIME behind 13 x R 1 on another channel: answered in %.0f ms; "
              "driver queue %zu blocks (channel 1: %d), %zu bytes waiting in the session\n",
              answerMs, queued, state.Driver->FramesNotSent(1), held);
  EXPECT_LE(queued, kChannelTxLimit + 10);
  EXPECT_LE(held, TChannelSendQueue::kHeldBytesLimit + 200);
  EXPECT_LT(answerMs, 5000);
  EXPECT_EQ(MonitorCount("Sendepuffer voll"), 0u);
  Form->grab().save(QString(VANTRELLE_TEST_OUTPUT_DIR) + "/transmit_share_time_answered.png");
}

}  // namespace

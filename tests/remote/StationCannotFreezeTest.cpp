// The whole terminal offscreen against FakeTnc, with a 5 ms GUI timer that
// records the largest gap between its ticks: nothing a calling station does
// holds the window. Each row runs one thing a station can do (a long
// connect text, the long help, a folder listing, a place query answered
// with a megabyte, a mailbox listing of 2,000 bulletins, hundreds of place
// queries against a service that never answers) and checks that the station
// got its answer whole, byte for byte.
//
// Three figures per row: the largest gap between timer ticks (wall time
// less the time the GUI thread waited for a processor, so a loaded machine's
// scheduler does not count but a sleeping or busy GUI thread does), and the longest
// time the GUI thread spent handing the driver's events to their handlers
// (the work a station's text causes), as wall time and as the thread's CPU
// time. The CPU time, which no other process on the machine can inflate,
// must stay within 50 ms; the gap, which also shows a sleeping GUI thread,
// within 100 ms (twice the worst seen on a heavily loaded machine). A row
// of the old code held the window for 126 ms to 82 s.
#include "common/AtomicFile.h"
#include "remote/core/AutoBinListing.h"
#include "remote/core/RemoteCommandText.h"
#include "remote/core/StationTexts.h"
#include "remote/core/uBBS.h"
#include "terminal/core/config/uAppConfig.h"
#include "terminal/core/session/TerminalDriverAdapter.h"
#include "terminal/gui/QtGuiPoster.h"
#include "terminal/gui/uVantrelle.h"
#include "tests/fakes/EventLoopWait.h"
#include "tests/fakes/FakeTnc.h"
#include "tests/fakes/ProcessThreads.h"
#include "tests/fakes/TempDir.h"
#include "tests/fakes/ThreadCpuTime.h"
#include "tests/fakes/WholeProgramConfig.h"
#include "tests/tools/HttpsTestServer.h"
#include "tests/tools/TestPki.h"

#include <QApplication>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <gtest/gtest.h>

extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

using TClock = std::chrono::steady_clock;

double Ms(TClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The driver as the window sees it, timing each delivery of its events.
class TTimedDriver final : public ITerminalDriver {
public:
  struct TFigures {
    std::atomic<double> WallMs{0}, CpuMs{0};
  };
  TTimedDriver(std::unique_ptr<ITerminalDriver> inner, TFigures* longest) : D(std::move(inner)), Longest(longest) {}
  bool InHostmode() const override { return D->InHostmode(); }
  void SendCommand(int32_t ch, const std::string& cmd) override { D->SendCommand(ch, cmd); }
  bool SendInfo(int32_t ch, const std::string& d) override { return D->SendInfo(ch, d); }
  bool SendTextChunked(int32_t ch, const std::string& t) override { return D->SendTextChunked(ch, t); }
  bool SendData(int32_t ch, const std::string& d) override { return D->SendData(ch, d); }
  bool SendBinary(int32_t ch, const std::string& d) override { return D->SendBinary(ch, d); }
  int32_t FramesNotSent(int32_t ch) const override { return D->FramesNotSent(ch); }
  TTransportKind Kind() const override { return D->Kind(); }
  bool Active() const override { return D->Active(); }
  bool Open() override { return D->Open(); }
  void Close() override { D->Close(); }
  void ProcessEvents() override {
    const auto t0 = TClock::now();
    const double c0 = ThreadCpuMs();
    D->ProcessEvents();
    const double cpu = ThreadCpuMs() - c0;
    const double wall = Ms(TClock::now() - t0);
    if (wall > Longest->WallMs.load()) Longest->WallMs.store(wall);
    if (cpu > Longest->CpuMs.load()) Longest->CpuMs.store(cpu);
  }
  void FlushTx() override { D->FlushTx(); }
  void RequestResync() override { D->RequestResync(); }
  void EnablePolling(uint32_t ms) override { D->EnablePolling(ms); }
  void SetChannelCount(int32_t n) override { D->SetChannelCount(n); }
  void SetPollChannel(int32_t ch, bool on) override { D->SetPollChannel(ch, on); }
  TChannelStatus GetChannelStatus(int32_t ch) const override { return D->GetChannelStatus(ch); }
  size_t TxQueueCount() const override { return D->TxQueueCount(); }
  size_t TxRoom(int32_t ch) const override { return D->TxRoom(ch); }
  uint64_t TxQueueClears(int32_t channel) const override { return D->TxQueueClears(channel); }
  void SetEvents(TTerminalDriverEvents events) override { D->SetEvents(std::move(events)); }

private:
  std::unique_ptr<ITerminalDriver> D;
  TFigures* Longest;
};

// Threads of the process except Qt's paint pool, which the raster engine
// starts and ends on its own whenever large fills are drawn.
int ThreadCount() {
  int n = 0;
  for (int tid : process_threads::Ids())
    if (process_threads::Name(tid) != "Thread (pooled)") ++n;
  return n;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// A file written plainly: the mailbox and folder fixtures need no fsync.
void Put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

class StationCannotFreeze : public testing::Test {
protected:
  static constexpr double kHandlerCpuLimitMs = 50;
  static constexpr double kGapLimitMs = 100;

  void SetUp() override {
    TestApplication();
    for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(v);
    ASSERT_TRUE(Tnc.Start());
    ConfigureForFakeTnc(Home.Path(), Tnc.Path());
    AppConfig.Terminal.RemoteEnabled = true;
    AppConfig.Terminal.SevenPlusRxEnabled = false;
    AppConfig.Terminal.AutoBinRxEnabled = false;
    AppConfig.Terminal.SoundEnabled = false;
    AppConfig.Terminal.MaxChannels = 3;
    Poster = std::make_shared<TQtGuiPoster>(qApp);
    Tnc.With([](TFakeTncEngine& e) { e.SetLinkAnswer(1, "0 0 0 0 0 4"); });
    Timer.setInterval(5);
    QObject::connect(&Timer, &QTimer::timeout, [this] {
      const auto now = TClock::now();
      const double waited = ThreadRunQueueWaitMs();
      LongestGap = std::max(LongestGap, Ms(now - LastTick) - (waited - LastWaitMs));
      LastTick = now;
      LastWaitMs = waited;
    });
  }
  void TearDown() override {
    Timer.stop();
    Form.reset();
    Tnc.Stop();
  }

  TDriverFactory TimedFactory() {
    auto inner = HostmodeDriverFactory({SystemClock(), Poster});
    return [inner, this](int32_t kind, const std::string& port, int32_t baud) -> std::unique_ptr<ITerminalDriver> {
      return std::make_unique<TTimedDriver>(inner(kind, port, baud), &LongestHandler);
    };
  }
  // Turns the event loop (no sleeping: the timer wakes it every 5 ms).
  bool Until(const std::function<bool()>& pred, int timeoutMs = 60000) {
    const auto end = TClock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
      if (TClock::now() >= end) return false;
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
  }
  std::string InfosOn(int ch) {
    return Tnc.With([&](TFakeTncEngine& e) {
      std::string all;
      for (const auto& i : e.Infos(ch)) all += i;
      return all;
    });
  }
  size_t Sent() { return InfosOn(1).size(); }
  void StartRow() {
    LongestGap = 0;
    LongestHandler.WallMs.store(0);
    LongestHandler.CpuMs.store(0);
    LastTick = TClock::now();
    LastWaitMs = ThreadRunQueueWaitMs();
  }
  // Ends a row: prints and checks its figures.
  void EndRow(const char* row) {
    std::printf("[figure] %-44s largest gap %6.1f ms; longest event handling %6.1f ms wall, %6.1f ms CPU\n", row,
                LongestGap, LongestHandler.WallMs.load(), LongestHandler.CpuMs.load());
#ifdef NDEBUG
    // Time is held to account in optimised builds only: under the
    // sanitizers the same work costs several times as much.
    EXPECT_LE(LongestHandler.CpuMs.load(), kHandlerCpuLimitMs) << row;
    EXPECT_LE(LongestGap, kGapLimitMs) << row;
#endif
  }
  // The station sends line; true once exactly want came back after it.
  bool Exchange(const std::string& line, const std::string& want) {
    const size_t before = Sent();
    Tnc.With([&](TFakeTncEngine& e) { e.QueueData(1, line + "\r"); });
    if (!Until([&] { return Sent() >= before + want.size(); })) {
      ADD_FAILURE() << line << ": only this came back: " << InfosOn(1).substr(before);
      return false;
    }
    const std::string got = InfosOn(1).substr(before);
    EXPECT_EQ(got.size(), want.size()) << line;
    EXPECT_TRUE(got == want) << line;
    return got == want;
  }

  TTempDir Home;
  TFakeTnc Tnc;
  std::shared_ptr<TQtGuiPoster> Poster;
  std::unique_ptr<TVantrelleForm> Form;
  QTimer Timer;
  TClock::time_point LastTick{};
  double LastWaitMs = 0;
  double LongestGap = 0;
  TTimedDriver::TFigures LongestHandler;
};

TEST_F(StationCannotFreeze, EveryRowKeepsTheWindowResponsive) {
  // What the stations will ask for: a long connect text, 50 files in the
  // AutoBin folder, 2,000 bulletins in the mailbox.
  std::string ctext;
  for (int i = 0; ctext.size() < 24820; ++i) ctext += "Zeile " + std::to_string(i) + " des Begruessungstextes\n";
  ctext.resize(24820);
  Put(DataDir + "ctext.txt", ctext);
  for (int i = 0; i < 50; ++i) Put(AutoBinDir + "datei" + std::to_string(i) + ".bin", std::string(100 + i, 'b'));
  for (int i = 1; i <= 2000; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%06d.txt", i);
    Put(BBSDir + name, "Von=DL7BUL\nAn=*\nKategorie=ALL\nBetreff=Bulletin " + std::to_string(i) +
                           "\nDatum=17.05.2024 12:00:00\nGelesen=False\n---\nText\n");
  }
  std::string big;
  while (big.size() + 80 < 1000000) big += std::string(79, 'B') + "\n";
  Put(BBSDir + "002001.txt", "Von=DL7BUL\nAn=*\nKategorie=ALL\nBetreff=Gross\nDatum=17.05.2024 12:00:00\nGelesen=False\n---\n" +
                                 big + "Ende des grossen Bulletins\n");
  Put(BBSDir + "counter.txt", "2001\n");

  // The geocoding service: first a megabyte of place name, then silence.
  std::atomic<bool> silent{false};
  const std::string hugePlace(1000000, 'O');
  const TKeyCert ca = MakeTestCa("vantrelle test authority");
  const std::string caFile = Home.File("ca.pem");
  ASSERT_TRUE(WriteCertPem(ca, caFile));
  THttpsTestServer geo(MakeServerCert(ca, "IP:127.0.0.1"), [&](const THttpsTestServer::TRequest&) {
    if (silent.load()) return THttpsTestServer::TReply{THttpsTestServer::TReply::Silent, ""};
    return THttpsTestServer::Reply(200, R"({"address":{"city":")" + hugePlace + R"("}})");
  });
  AppConfig.Web.GeocodeUrl = geo.BaseUrl();

  Form = std::make_unique<TVantrelleForm>(TimedFactory());
  Form->RemoteGeocodeHttp.CaFile = caFile;
  Form->show();
  ASSERT_TRUE(Until([&] { return Form->State().Driver && Form->State().Driver->InHostmode(); }));
  const int threadsBefore = ThreadCount();
  Timer.start();
  const std::string prompt = "\r\nDL1ABC de DL9TST>>";

  {
    StartRow();
    const std::string greeting = ReplaceStationPlaceholders(LoadConnectText(DataDir), "DL9TST", "DL1ABC");
    ASSERT_GE(greeting.size(), 24820u);
    Tnc.With([](TFakeTncEngine& e) { e.RemoteConnect(1, "DL1ABC"); });
    ASSERT_TRUE(Until([&] { return Sent() >= greeting.size(); }));
    EXPECT_TRUE(InfosOn(1).substr(0, greeting.size()) == greeting);
    EndRow("24,820-byte connect text");
  }
  ASSERT_TRUE(Until([&] { return Form->State().Channel(0).ChannelRemoteCalls == "DL1ABC"; }));
  {
    StartRow();
    ASSERT_TRUE(Exchange("//h help", RemoteLongHelp() + prompt));
    EndRow("//h help");
  }
  {
    StartRow();
    ASSERT_TRUE(Exchange("//DIR", "AutoBin-Inhalt:\r\n" + ListAutoBinFolder(AutoBinDir, "") + prompt));
    EndRow("//DIR of 50 files");
  }
  {
    StartRow();
    // Only 200 bytes of the place reach the station.
    ASSERT_TRUE(Exchange("//QTH JN48OT", "QTH f\xC3\xBC" "r \"JN48OT\" ist: " + hugePlace.substr(0, 200) + ".\r\n" + prompt));
    EndRow("//QTH answered with 1,000,000 bytes of place");
  }
  {
    TBBSManager reader(TBBSSettings{BBSDir, [] { return std::string("DL9TST"); }, nullptr});
    std::string list;
    for (const auto& l : reader.ListNewBulletins(0.0)) list += l + "\r\n";
    ASSERT_TRUE(Exchange("//BBS", "*** Willkommen im BBS, DL1ABC ***\r\nHilfe mit ? oder HELP\r\n\r\nBBS> "));
    StartRow();
    const auto t0 = TClock::now();
    ASSERT_TRUE(Exchange("C ALL", "Alle Bulletins:\r\n Nr  Call   Date     Time   Bytes  Rubrik   Title\r\n\r\n" +
                                      list + "\r\nBBS> "));
    std::printf("[figure] C ALL: %zu bytes to the station in %.0f ms\n", list.size(), Ms(TClock::now() - t0));
    EndRow("mailbox C ALL with 2,000 bulletins");
    // A frame full of reads of the largest message: what does not fit in
    // what may wait for the channel is not even read.
    StartRow();
    Tnc.With([](TFakeTncEngine& e) {
      std::string reads;
      for (int i = 0; i < 50; ++i) reads += "R 2001\r";
      e.QueueData(1, reads);
    });
    // Two megabytes go through the TNC: the cheap looks first, the copy of
    // all it sent only once nothing waits any more.
    ASSERT_TRUE(Until([&] {
      return Form->State().Driver->TxQueueCount() == 0 && !Form->State().Outgoing.HoldingAny() &&
             InfosOn(1).find(TChannelSendQueue::kRefusedNotice) != std::string::npos;
    }, 180000));
    EXPECT_EQ(Count(InfosOn(1), "Ende des grossen Bulletins"), 2u);
    EndRow("50 mailbox reads of 1 MB in one frame");
    Tnc.With([](TFakeTncEngine& e) { e.QueueData(1, "QUIT\r"); });
    ASSERT_TRUE(Until([&] { return !Form->Mailbox()->GetSessionActive(); }));
    ASSERT_TRUE(Until([&] { return InfosOn(1).find("DL1ABC de DL9TST>>\r\n", InfosOn(1).size() - 30) != std::string::npos; }));
  }
  const std::string busy = "QTH-Abfrage belegt, bitte sp\xC3\xA4ter erneut versuchen.\r\n" + prompt;
  {
    StartRow();
    silent.store(true);
    const size_t before = Sent();
    // One query runs (one per channel); the other 299 get the busy answer at once.
    Tnc.With([](TFakeTncEngine& e) {
      for (int i = 0; i < 300; ++i) e.QueueData(1, "//QTH JN48OT\r");
    });
    std::string want;
    for (int i = 0; i < 299; ++i) want += busy;
    ASSERT_TRUE(Until([&] { return Sent() >= before + want.size(); }));
    EXPECT_TRUE(InfosOn(1).substr(before) == want);
    const int threads = ThreadCount() - threadsBefore;
    std::printf("[figure] 300 //QTH against a silent service: %d more threads\n", threads);
    EXPECT_LE(threads, 2);
    EndRow("300 //QTH against a silent service");
  }
  {
    // Ten more are refused: with the one still pending, 11 asked.
    const size_t before = Sent();
    Tnc.With([](TFakeTncEngine& e) {
      for (int i = 0; i < 10; ++i) e.QueueData(1, "//QTH JN48OT\r");
    });
    ASSERT_TRUE(Until([&] { return Sent() >= before + 10 * busy.size(); }));
    ASSERT_TRUE(Until([&] { return Form->State().Driver->TxQueueCount() == 0; }));
    Form->grab().save(QString(VANTRELLE_BUILD_DIR) + "/station_cannot_freeze.png");
    Timer.stop();
    const auto t0 = TClock::now();
    Form->close();
    Form.reset();
    const double closeMs = Ms(TClock::now() - t0);
    std::printf("[figure] close with 11 //QTH asked (1 pending): %.0f ms\n", closeMs);
    EXPECT_LE(closeMs, 1000);
  }
}

}  // namespace

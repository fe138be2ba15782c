// The whole terminal, offscreen, against FakeTnc on a pseudo-terminal, where
// nothing can carry what the operator gives: lines typed during a stall and
// then the window closed, lines typed on a channel whose station has left,
// a file sent through a stall. Real time; every wait is for a condition,
// with generous bounds. The figures go to the test's output.
#include "terminal/core/window/HistoryStart.h"
#include "tests/terminal/session/FakeTncProgramTest.h"
#include "transfer/core/uAutoBin.h"
#include "common/AtomicFile.h"

#include <QDir>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>

extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

class NothingCarriesEndToEnd : public TFakeTncProgramTest {
protected:
  void SetUp() override {
    TFakeTncProgramTest::SetUp();
    AppConfig.Terminal.Echo = true;
  }
  size_t ChannelCount(const std::string& part) const {
    size_t n = 0;
    for (const auto& l : Form->State().Channel(0).ChannelBuffers)
      if (l.find(part) != std::string::npos) ++n;
    return n;
  }
  void SavePng(const char* name) {
    // The panes draw what came in on their next refresh.
    RunEventsUntil([] { return false; }, 400);
    QDir().mkpath("screenshots");
    ASSERT_TRUE(Form->grab().save(QString("screenshots/%1.png").arg(name))) << name;
  }
  size_t StationInfos() {
    return Tnc.With([](TFakeTncEngine& e) { return e.Infos(1).size(); });
  }
};

TEST_F(NothingCarriesEndToEnd, LinesTypedDuringAStallAndThenTheWindowClosedAreNamedAfterTheRestart) {
  OpenWithStation();
  // Long enough for the loss to be found and the window closed inside it
  // (about 3 s); the rest would be waited out below.
  Tnc.StallFor(12000);
  ASSERT_TRUE(Until([&] { return !Form->State().Driver->InHostmode(); }, 30000));
  const size_t before = StationInfos();
  for (int i = 1; i <= 5; ++i) TypeLine("Zeile " + std::to_string(i) + " im Stillstand");
  ASSERT_TRUE(Tnc.With([](TFakeTncEngine& e) { return e.IsStalled(); })) << "the stall ended before the close";
  Form->close();
  Form.reset();
  const std::string history = ReadAll(HistoryFilePath());
  const size_t named = CountOf(history, "Nicht gesendet (Programm beendet, keine Verbindung zum TNC): Zeile ");

  // The TNC thaws and works off what it got; then the next start.
  ASSERT_TRUE(Tnc.WaitUntil([](const TFakeTncEngine& e) { return !e.IsStalled() && e.Backlog() == 0; }, 60000));
  Start();
  ASSERT_TRUE(Until([&] { return MonitorHas("*** TNC verbunden"); }));
  const size_t shown = ChannelCount("Nicht gesendet (Programm beendet, keine Verbindung zum TNC): Zeile ");
  const size_t reached = StationInfos() - before;
  std::printf("[ figures ] 5 lines typed during a 12 s stall, window closed: %zu named in the history, "
              "%zu shown after the restart, %zu reached the station\n",
              named, shown, reached);
  EXPECT_EQ(named, 5u);
  EXPECT_EQ(shown, 5u);
  EXPECT_EQ(reached, 0u);
}

TEST_F(NothingCarriesEndToEnd, LinesTypedOnAChannelWhoseStationLeftAreNamedNotSent) {
  OpenWithStation();
  Tnc.With([](TFakeTncEngine& e) { e.RemoteDisconnect(1); });
  ASSERT_TRUE(Until([&] { return ChannelCount("Verbindung mit DL1ABC beendet") == 1; }));
  const size_t before = StationInfos();
  for (int i = 1; i <= 3; ++i) TypeLine("nach dem Ende " + std::to_string(i));
  // The TNC answers a few polls meanwhile: nothing is on its way.
  const int polls = Tnc.With([](TFakeTncEngine& e) { return e.PollCount(255); });
  ASSERT_TRUE(Until([&] { return Tnc.With([](TFakeTncEngine& e) { return e.PollCount(255); }) > polls + 3; }));
  const size_t named = ChannelCount("*** Nicht gesendet (Kanal nicht verbunden): nach dem Ende ");
  const size_t written = StationInfos() - before;
  std::printf("[ figures ] 3 lines typed after the station left: %zu named not sent, %zu written to the TNC\n", named,
              written);
  EXPECT_EQ(named, 3u);
  EXPECT_EQ(written, 0u);
  SavePng("lines_typed_without_a_link");
}

// A connect the far station never answers: the channel says so in German,
// and the status bar follows the channel's link events (figures only: the
// unit tests hold the order, real time is not ours to count here).
TEST_F(NothingCarriesEndToEnd, AFailedConnectIsToldInGermanAndThePanelsFollowTheLink) {
  OpenWithStation();
  Form->SelectChannel(1);
  Tnc.With([](TFakeTncEngine& e) {
    e.SetLinkAnswer(2, "0 0 0 0 10 1");  // what the TNC says while it tries
    e.RefuseConnectsTo("N0ZZZ");
  });
  ASSERT_TRUE(Until([&] { return Panel(7) == "Link: Link Setup" && Panel(5) == "Tries: 10"; }));
  Tnc.With([](TFakeTncEngine& e) { e.SetLinkAnswer(2, ""); });
  Form->Input->setPlainText("C N0ZZZ");
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(Form->Input, &esc);
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(Form->Input, &enter);
  ASSERT_TRUE(Until([&] { return MonitorHas("<TNC>: (2) LINK FAILURE with N0ZZZ"); }));
  const auto failed = TSteady::now();
  ASSERT_TRUE(Until([&] { return Panel(7) == "Link: Disconnected" && Panel(5) == "Tries: 0"; }));
  const double panelsAfterFailure = std::chrono::duration<double>(TSteady::now() - failed).count();
  std::string channel;
  for (const auto& l : Form->State().Channel(1).ChannelBuffers) channel += l;
  EXPECT_NE(channel.find("<VN>: Connect zu N0ZZZ fehlgeschlagen (keine Antwort) am "), std::string::npos)
      << channel;

  Tnc.With([](TFakeTncEngine& e) { e.RemoteConnect(2, "N0CCC"); });
  ASSERT_TRUE(Until([&] { return MonitorHas("*** Kanal 2 verbunden mit N0CCC ***"); }));
  const auto linked = TSteady::now();
  ASSERT_TRUE(Until([&] { return Panel(7) == "Link: Information Transfer"; }));
  const double panelsAfterConnect = std::chrono::duration<double>(TSteady::now() - linked).count();
  std::printf("[ figures ] failed connect: status bar 'Tries: 0', 'Link: Disconnected' %.2f s after the TNC's text; "
              "'Link: Information Transfer' %.2f s after 'Kanal 2 verbunden'\n",
              panelsAfterFailure, panelsAfterConnect);
  SavePng("failed_connect_in_german");
}

TEST_F(NothingCarriesEndToEnd, AFileSentThroughAStallNeverShowsMoreThanTheTncTook) {
  constexpr size_t kSize = 20000;
  std::string data(kSize, '\0');
  for (size_t i = 0; i < kSize; ++i) data[i] = static_cast<char>((i * 7 + 3) & 0xFF);
  TTempDir files;
  ASSERT_TRUE(WriteFileAtomic(files.File("bild.bin"), data, 0644));
  // The far station: answers the header, takes the bytes, confirms the CRC.
  std::mutex m;
  std::string got;
  bool header = false;
  const uint16_t crc = AutoBinCrc16(0, data);
  Tnc.With([&](TFakeTncEngine& e) {
    e.SetRemoteStation([&](int, const std::string& info) -> std::vector<std::string> {
      std::lock_guard<std::mutex> l(m);
      if (!header) {
        if (info.find("#BIN#") == std::string::npos) return {};
        header = true;
        return {"#OK#\r"};
      }
      got += info;
      if (got.size() == kSize) return {"#OK#" + std::to_string(crc) + "\r"};
      return {};
    });
  });
  OpenWithStation();
  auto taken = [&] {
    std::lock_guard<std::mutex> l(m);
    return got.size();
  };
  Form->SelectChannel(0);
  Form->StartAutoBinSend(0, files.File("bild.bin"));
  ASSERT_TRUE(Until([&] { return taken() >= 2000; }));
  Tnc.StallFor(25000);
  // Every turn: what the channel and the panel say against what the TNC
  // has taken (and the station got).
  // Bytes the shown percentage claims beyond what the station has got.
  long worstBytesAhead = -static_cast<long>(kSize);
  bool allSentEarly = false;
  size_t takenAtStallEnd = 0;
  int shownAtStallEnd = 0;
  const auto stalledAt = TSteady::now();
  const bool done = Until(
      [&] {
        const TAutobinSend& s = Form->AutoBin().Sender().Send(0);
        const size_t t = taken();
        int shown = s.Percent;
        for (const auto& l : Form->State().Channel(0).ChannelBuffers) {
          const size_t p = l.find("% gesendet");
          if (l.rfind("<VN>: ", 0) == 0 && p != std::string::npos) shown = std::max(shown, std::atoi(l.c_str() + 6));
        }
        worstBytesAhead = std::max(worstBytesAhead, static_cast<long>(shown) * static_cast<long>(kSize) / 100 -
                                                        static_cast<long>(t));
        if (ChannelCount("Alle Daten gesendet") > 0 && t + 128 < kSize) allSentEarly = true;
        if (Tnc.With([](TFakeTncEngine& e) { return e.IsStalled(); })) {
          takenAtStallEnd = t;
          shownAtStallEnd = shown;
        }
        return ChannelCount("Datei erfolgreich") > 0;
      },
      120000);
  const double seconds = std::chrono::duration<double>(TSteady::now() - stalledAt).count();
  std::printf("[ figures ] 20000-byte AutoBin send through a 25 s stall: at the stall's end the TNC had taken %zu "
              "bytes, %d %% shown; shown at most %ld bytes ahead of what the TNC took; 'Alle Daten "
              "gesendet' before the TNC had all: %s; confirmed %.1f s after the stall began\n",
              takenAtStallEnd, shownAtStallEnd, worstBytesAhead, allSentEarly ? "yes" : "no", seconds);
  ASSERT_TRUE(done);
  // The block the driver has written and the TNC not yet answered is
  // with the TNC's line, not in the driver: one block at most.
  EXPECT_LE(worstBytesAhead, 128);
  EXPECT_FALSE(allSentEarly);
  EXPECT_EQ(got, data);
}

}  // namespace

// 7PLUS reception in the whole terminal, offscreen, against FakeTnc: a file
// cut by the station's disconnect or by the program's end leaves the parts
// that came complete as the classic program's part files, and a hostile
// station's lines inside a part are refused while the channel holds little.
#include "common/AtomicFile.h"
#include "terminal/core/config/uAppConfig.h"
#include "terminal/core/session/SevenPlusChannels.h"
#include "terminal/core/session/TerminalDriverAdapter.h"
#include "terminal/gui/QtGuiPoster.h"
#include "terminal/gui/uVantrelle.h"
#include "tests/fakes/EventLoopWait.h"
#include "tests/fakes/FakeTnc.h"
#include "tests/fakes/TempDir.h"
#include "tests/fakes/WholeProgramConfig.h"
#include "tests/transfer/SevenPlusTestData.h"
#include "transfer/core/SevenPlus.h"

#include <QApplication>
#include <functional>
#include <gtest/gtest.h>

namespace {

class SevenPlusReceptionEndToEnd : public testing::Test {
protected:
  void SetUp() override {
    TestApplication();
    ASSERT_TRUE(Tnc.Start());
    ConfigureForFakeTnc(Home.Path(), Tnc.Path());
    Poster = std::make_shared<TQtGuiPoster>(qApp);
    Tnc.With([](TFakeTncEngine& e) { e.SetLinkAnswer(1, "0 0 0 0 0 4"); });
    Form = std::make_unique<TVantrelleForm>(HostmodeDriverFactory({SystemClock(), Poster}));
    Form->show();
    ASSERT_TRUE(Until([&] { return MonitorHas("*** TNC verbunden"); }));
    Tnc.With([](TFakeTncEngine& e) { e.RemoteConnect(1, "DL1ABC"); });
    ASSERT_TRUE(Until([&] { return Form->State().Driver->GetChannelStatus(1).Connected; }));
    // The driver fetches one frame per poll; a fast poll brings a file's
    // frames within seconds.
    Form->State().Driver->EnablePolling(10);
  }
  void TearDown() override {
    Form.reset();
    Tnc.Stop();
  }
  bool Until(const std::function<bool()>& pred, int timeoutMs = 60000) { return RunEventsUntil(pred, timeoutMs); }
  bool MonitorHas(const std::string& prefix) const {
    for (const auto& l : Form->State().MonitorLines)
      if (l.rfind(prefix, 0) == 0) return true;
    return false;
  }
  bool ChannelHas(const std::string& prefix) const {
    for (const auto& l : Form->State().Channel(0).ChannelBuffers)
      if (l.rfind(prefix, 0) == 0) return true;
    return false;
  }
  void StationSends(const std::string& text) {
    Tnc.With([&](TFakeTncEngine& e) {
      for (std::size_t at = 0; at < text.size(); at += 256) e.QueueData(1, text.substr(at, 256));
    });
  }
  std::string Stored(const std::string& name) {
    std::string data;
    EXPECT_TRUE(ReadWholeFile(SevenPlusDir + name, data)) << name;
    return data;
  }

  TTempDir Home;
  TFakeTnc Tnc;
  std::shared_ptr<TQtGuiPoster> Poster;
  std::unique_ptr<TVantrelleForm> Form;
};

}  // namespace

TEST_F(SevenPlusReceptionEndToEnd, ADisconnectLeavesTheCompletePartsAsPartFiles) {
  const std::string p1 = SevenPlusFixture("report.p01"), p2 = SevenPlusFixture("report.p02"),
                    p3 = SevenPlusFixture("report.p03");
  StationSends("Hier kommt der Bericht\r" + p1 + p2 + p3.substr(0, 1500) + "\r");
  ASSERT_TRUE(Until([&] { return MonitorHas("[7plus] Teil 3/3: 25%"); }));
  Tnc.With([](TFakeTncEngine& e) { e.RemoteDisconnect(1); });
  ASSERT_TRUE(Until([&] { return MonitorHas("[7plus] Kanal 1: Teildateien gespeichert: report.p01, report.p02"); }));
  EXPECT_TRUE(MonitorHas("[7plus] Kanal 1: unvollst\xC3\xA4ndiger Transfer REPORT.TXT (2 von 3 Teilen) "
                         "abgebrochen (Verbindung getrennt)"));
  EXPECT_TRUE(MonitorHas("[7plus] Kanal 1: Teil 3/3 verworfen (Verbindung getrennt)"));
  // Byte for byte what the classic program wrote; with the third part sent
  // again they make the file.
  EXPECT_TRUE(Stored("report.p01") == p1);
  EXPECT_TRUE(Stored("report.p02") == p2);
  std::string none;
  EXPECT_FALSE(ReadWholeFile(SevenPlusDir + "report.p03", none));
  EXPECT_TRUE(SevenPlusDecode({{"1", Stored("report.p01")}, {"2", Stored("report.p02")}, {"3", p3}}).Data ==
              SevenPlusFixture("report.txt"));
  ASSERT_TRUE(Until([&] { return ChannelHas("<7plus>: Die empfangenen Teile liegen als report.p01"); }));
  Form->FlushPanes();
  Form->grab().save(QString::fromStdString(std::string(SEVENPLUS_PNG_DIR) + "/sevenplus-disconnect-parts.png"));
}

TEST_F(SevenPlusReceptionEndToEnd, TheProgramsEndLeavesTheCompletePartsAsPartFiles) {
  const std::string p1 = SevenPlusFixture("report.p01");
  StationSends(p1 + SevenPlusFixture("report.p02").substr(0, 800));
  ASSERT_TRUE(Until([&] { return MonitorHas("[7plus] Kanal 1: Empfange Teil 2/3"); }));
  Form->close();
  EXPECT_TRUE(Stored("report.p01") == p1);
  std::string none;
  EXPECT_FALSE(ReadWholeFile(SevenPlusDir + "report.p02", none));
  EXPECT_TRUE(MonitorHas("[7plus] Kanal 1: Teildateien gespeichert: report.p01"));
}

// A hostile station: inside a part it sends kilobyte lines, its own text
// and more code lines than the header announced. The part takes only code
// lines up to its cap, the rest is shown as the station's text, and the
// channel holds no more than the part's own lines.
TEST_F(SevenPlusReceptionEndToEnd, AHostileStationsLinesInsideAPartAreRefused) {
  const auto lines = SevenPlus::SplitLines(SevenPlusFixture("report.p02"));
  std::string text = lines[0] + "\r";  // a header announcing 138 code lines
  for (int i = 0; i < 40; ++i) text += std::string(1200, 'J') + "\r" + lines[5] + "\r";
  text += "Moment, gleich geht es weiter\r";
  StationSends(text);
  ASSERT_TRUE(Until([&] { return ChannelHas("Moment, gleich geht es weiter"); }));
  TSevenPlusReceiver& rx = Form->SevenPlus().Receiver;
  EXPECT_TRUE(rx.IsReceiving(1));  // the part goes on without the refused lines
  const std::size_t held = rx.HeldBytes(1);
  EXPECT_LT(held, 64u << 10);
  EXPECT_TRUE(MonitorHas("[7plus] Kanal 1: Teil 2/3: Zeile ohne 7plus-Code nicht \xC3\xBC" "bernommen"));
  EXPECT_TRUE(ChannelHas("JJJJJJJJ"));

  std::string more;
  for (int i = 0; i < 200; ++i) more += lines[6] + "\r";  // beyond the cap of 202 lines
  more += "ENDE der Flut\r";
  StationSends(more);
  ASSERT_TRUE(Until([&] { return ChannelHas("ENDE der Flut"); }));
  EXPECT_TRUE(MonitorHas("[7plus] Kanal 1: Teil 2/3 verworfen (mehr als 202 Zeilen)"));
  EXPECT_FALSE(rx.IsReceiving(1));
  EXPECT_EQ(rx.HeldBytes(1), 0u);
  std::fprintf(stderr, "7plus: channel 1 held %zu bytes within its part after %zu bytes of hostile text\n", held,
               text.size());
}

// 7PLUS in the whole terminal, offscreen, against FakeTnc on a
// pseudo-terminal: a file sent from the menu reaches the station as the
// classic program's parts, and parts a station sends between its chat are
// saved as the file.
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
#include "transfer/core/SevenPlus.h"
#include "tests/transfer/SevenPlusTestData.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <sys/stat.h>

extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {


std::string Fixture(const std::string& name) { return SevenPlusFixture(name); }

QApplication& App() { return TestApplication(); }

class SevenPlusEndToEnd : public testing::Test {
protected:
  void SetUp() override {
    App();
    ASSERT_TRUE(Tnc.Start());
    ConfigureForFakeTnc(Home.Path(), Tnc.Path());
    AppConfig.Terminal.RemoteEnabled = true;
    Poster = std::make_shared<TQtGuiPoster>(qApp);
    Tnc.With([](TFakeTncEngine& e) { e.SetLinkAnswer(1, "0 0 0 0 0 4"); });
    Form = std::make_unique<TVantrelleForm>(HostmodeDriverFactory({SystemClock(), Poster}));
    Form->show();
    ASSERT_TRUE(Until([&] { return MonitorHas("*** TNC verbunden"); }));
    Tnc.With([](TFakeTncEngine& e) { e.RemoteConnect(1, "DL1ABC"); });
    ASSERT_TRUE(Until([&] { return Form->State().Driver->GetChannelStatus(1).Connected; }));
    // The connect text goes out first; a send started before it would be
    // interleaved with it.
    ASSERT_TRUE(Until([&] {
      return Tnc.With([](TFakeTncEngine& e) {
        std::string all;
        for (const auto& i : e.Infos(1)) all += i;
        return all.find("de DL9TST>") != std::string::npos;
      });
    }));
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
  bool ChannelHas(const std::string& line) const {
    const auto& b = Form->State().Channel(0).ChannelBuffers;
    return std::find(b.begin(), b.end(), line) != b.end();
  }
  std::string StationGot() {
    return Tnc.With([](TFakeTncEngine& e) {
      std::string all;
      for (const auto& i : e.Infos(1)) all += i;
      // The connect text greets the station first; the parts follow it.
      const auto start = all.find(" go_7+.");
      return start == std::string::npos ? std::string() : all.substr(start);
    });
  }
  // The operator types a line into the input field and presses Enter.
  void TypeLine(const std::string& text) {
    Form->Input->setPlainText(QString::fromStdString(text));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(Form->Input, &enter);
  }
  void Grab(const std::string& name) {
    Form->FlushPanes();
    Form->grab().save(QString::fromStdString(std::string(SEVENPLUS_PNG_DIR) + "/" + name));
  }

  TTempDir Home;
  TFakeTnc Tnc;
  std::shared_ptr<TQtGuiPoster> Poster;
  std::unique_ptr<TVantrelleForm> Form;
};

TEST_F(SevenPlusEndToEnd, SentFileArrivesAsTheClassicProgramsParts) {
  // The file to send carries the fixtures' modification time, so the
  // footers carry the classic program's time stamp too.
  TTempDir src;
  const std::string path = src.File("report.txt");
  ASSERT_TRUE(WriteFileAtomic(path, Fixture("report.txt"), 0644));
  std::tm tm{};
  tm.tm_year = 2024 - 1900;
  tm.tm_mon = 4;
  tm.tm_mday = 17;
  tm.tm_hour = 13;
  tm.tm_min = 45;
  tm.tm_sec = 30;
  tm.tm_isdst = -1;
  const timespec times[2] = {{std::mktime(&tm), 0}, {std::mktime(&tm), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);

  TSevenPlusChannels& seven = Form->SevenPlus();
  std::string askedFolder;
  seven.ChooseFile = [&](const std::string& folder, const std::string&, const std::string&) {
    askedFolder = folder;
    return path;
  };
  QAction* menu = Form->findChild<QAction*>("MenuSevenPlusSend");
  ASSERT_NE(menu, nullptr);
  menu->trigger();
  EXPECT_EQ(askedFolder, SevenPlusDir);
  EXPECT_TRUE(MonitorHas("[7plus] 3 Teil(e), "));
  EXPECT_TRUE(ChannelHas("<7plus>: 3 Teil(e) in Sende-Queue."));
  // Paced from the poll tick: not all of it is with the driver at once.
  EXPECT_FALSE(seven.SendQueue.Empty());
  // The operator switches channels meanwhile: the rest still goes to channel 1.
  Form->SelectChannel(1);

  ASSERT_TRUE(Until([&] { return MonitorHas("[7plus] Kanal 1: alle "); }));
  const std::string want = Fixture("report.p01") + Fixture("report.p02") + Fixture("report.p03");
  ASSERT_TRUE(Until([&] { return SevenPlus::SplitLines(StationGot()).size() == SevenPlus::SplitLines(want).size(); }));
  const std::string got = StationGot();
  EXPECT_TRUE(SevenPlus::SplitLines(got) == SevenPlus::SplitLines(want));  // the classic program's parts, apart from line ends
  EXPECT_EQ(Tnc.With([](TFakeTncEngine& e) { return e.Infos(2).size(); }), 0u);
  for (const auto& piece : Tnc.With([](TFakeTncEngine& e) { return e.Infos(1); }))
    EXPECT_LE(piece.size(), 240u);

  TSevenPlusDecodeInputArray in;
  for (const auto& p : ExtractSevenPlusParts(got)) in.push_back({p.FileName, p.Data});
  const TSevenPlusDecodeResult r = SevenPlusDecode(in);
  EXPECT_EQ(r.FileName, "report.txt");
  EXPECT_TRUE(r.Data == Fixture("report.txt"));
  EXPECT_EQ(r.Stats.CorruptLines + r.Stats.MissingLines, 0);
  Form->SelectChannel(0);
  Grab("sevenplus-send.png");
}

TEST_F(SevenPlusEndToEnd, ReceivedPartsBetweenChatAreSaved) {
  const char* ends[] = {"\r", "\n", "\r\n"};
  std::string text = "Hallo, hier kommt der Bericht\r";
  int k = 0;
  for (const char* part : {"report.p01", "report.p02", "report.p03"}) {
    for (const auto& line : SevenPlus::SplitLines(Fixture(part))) text += line + ends[k++ % 3];
    text += std::string("Zwischentext nach ") + part + "\r\n";
  }
  text += "73 de DL1ABC\n";
  // The driver fetches one frame per poll; a fast poll brings the file's
  // some eighty frames within seconds.
  Form->State().Driver->EnablePolling(10);
  Tnc.With([&](TFakeTncEngine& e) {
    for (std::size_t at = 0; at < text.size(); at += 256) e.QueueData(1, text.substr(at, 256));
  });
  const std::string saved = SevenPlusDir + "report.txt";
  // The file is decoded and written off the GUI thread; its notice follows.
  ASSERT_TRUE(Until([&] { return ChannelHas("73 de DL1ABC") && MonitorHas("[7plus] Kanal 1: report.txt gespeichert"); }));
  std::string data;
  ASSERT_TRUE(ReadWholeFile(saved, data));
  EXPECT_TRUE(data == Fixture("report.txt"));
  for (const char* line : {"Hallo, hier kommt der Bericht", "Zwischentext nach report.p01",
                           "Zwischentext nach report.p02", "Zwischentext nach report.p03",
                           "<7plus>: Datei empfangen: report.txt (20000 Bytes)"})
    EXPECT_TRUE(ChannelHas(line)) << line;
  bool start = false, end = false;
  for (const auto& l : Form->State().Channel(0).ChannelBuffers) {
    start = start || l.rfind("<7plus> \xE2\x94\x80\xE2\x94\x80 START: 001 of 003 REPORT.TXT", 0) == 0;
    end = end || l.rfind("<7plus> \xE2\x94\x80\xE2\x94\x80 ENDE: (REPORT.P03/03)", 0) == 0;
  }
  EXPECT_TRUE(start);
  EXPECT_TRUE(end);
  EXPECT_FALSE(ChannelHas(SevenPlus::SplitLines(Fixture("report.p02"))[5]));  // code lines are not shown
  EXPECT_TRUE(MonitorHas("[7plus] Kanal 1: report.txt gespeichert als " + saved));
  Grab("sevenplus-receive.png");
}

TEST_F(SevenPlusEndToEnd, TypedLinesAndARemoteAnswerFollowTheFile) {
  // 30 kB of binary data: some 170 pieces, a few per poll tick.
  std::string data(30000, '\0');
  std::mt19937 rng(28);
  for (auto& c : data) c = static_cast<char>(rng());
  TTempDir src;
  const std::string path = src.File("fotos.bin");
  ASSERT_TRUE(WriteFileAtomic(path, data, 0644));
  Form->SevenPlus().ChooseFile = [&](const std::string&, const std::string&, const std::string&) { return path; };
  Form->findChild<QAction*>("MenuSevenPlusSend")->trigger();
  ASSERT_FALSE(Form->SevenPlus().SendQueue.Empty());

  // While it goes out: two typed lines and a station's remote command.
  const auto typed = std::chrono::steady_clock::now();
  TypeLine("Hallo Jens, die Fotos kommen");
  Tnc.With([](TFakeTncEngine& e) { e.QueueData(1, "//ECHO mitten im Versand\r"); });
  ASSERT_TRUE(Until([&] { return ChannelHas("//ECHO mitten im Versand"); }));
  TypeLine("gleich danach noch das Log");
  ASSERT_FALSE(Form->SevenPlus().SendQueue.Empty()) << "the file went too fast to type into";
  EXPECT_FALSE(Form->findChild<QAction*>("MenuSevenPlusSend")->isEnabled());
  EXPECT_FALSE(Form->SendAutoBinFile->isEnabled());
  Form->StartAutoBinSend(0, path);  // a start that gets past the menu is refused
  EXPECT_TRUE(ChannelHas("<VN>: Senden nicht m\xC3\xB6glich, es l\xC3\xA4uft: 7plus-Versand von fotos.bin"));

  const std::string second = "gleich danach noch das Log\r";
  ASSERT_TRUE(Until([&] { return StationGot().find(second) != std::string::npos; }));
  const auto waited =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - typed).count();
  RecordProperty("held_text_waited_ms", static_cast<int>(waited));
  std::printf("held text waited %lld ms behind the file\n", static_cast<long long>(waited));

  const std::string got = StationGot();
  const size_t end = got.rfind(" stop_7+.");
  ASSERT_NE(end, std::string::npos);
  const size_t afterFile = got.find('\n', end);
  ASSERT_NE(afterFile, std::string::npos);
  // The station decodes the file byte for byte ...
  TSevenPlusDecodeInputArray in;
  for (const auto& p : ExtractSevenPlusParts(got.substr(0, afterFile + 1))) in.push_back({p.FileName, p.Data});
  const TSevenPlusDecodeResult r = SevenPlusDecode(in);
  EXPECT_EQ(r.Stats.CorruptLines + r.Stats.MissingLines, 0);
  EXPECT_TRUE(r.Data == data);
  // ... and everything else comes after it, in the order it was given.
  const std::string rest = got.substr(afterFile + 1);
  const size_t first = rest.find("Hallo Jens, die Fotos kommen\r");
  const size_t echo = rest.find("\rmitten im Versand\r\n");
  const size_t last = rest.find(second);
  EXPECT_EQ(first, 0u);
  EXPECT_NE(echo, std::string::npos);
  EXPECT_LT(first, echo);
  EXPECT_LT(echo, last);
  ASSERT_TRUE(Until([&] { return Form->findChild<QAction*>("MenuSevenPlusSend")->isEnabled(); }));
  EXPECT_TRUE(Form->SendAutoBinFile->isEnabled());
  Grab("sevenplus-send-with-typing.png");
}

}  // namespace

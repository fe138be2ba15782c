// The reception of one channel: the usual exchange, senders that do not
// wait, line ends, progress points, names, limits and every way it ends.
#include "transfer/core/AutoBinReceiver.h"

#include "common/AtomicFile.h"
#include "common/StationStoreBudget.h"
#include "tests/fakes/FakeClock.h"
#include "tests/fakes/FakeFreeSpace.h"
#include "tests/fakes/TempDir.h"
#include "tests/transfer/autobin/RecordingPort.h"
#include "transfer/core/uAutoBin.h"

#include <gtest/gtest.h>

#include <csignal>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string Header(const std::string& data, const std::string& name) {
  return "\r" + FormatAutoBinHeader(static_cast<int64_t>(data.size()), AutoBinCrc16(0, data), 0x58B16DAF, name) + "\r";
}

class ReceiverTest : public ::testing::Test {
protected:
  TTempDir Dir;
  TFakeClock Clock;
  TRecordingPort Port;
  TAutoBinReceiver Rx{Port, Clock, 2, Dir.Path()};

  std::vector<std::string> Files() const {
    std::vector<std::string> out;
    DIR* d = ::opendir(Dir.Path().c_str());
    while (dirent* e = ::readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") out.push_back(e->d_name);
    ::closedir(d);
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string Read(const std::string& name) const {
    std::string s;
    EXPECT_TRUE(ReadWholeFile(Dir.File(name), s)) << name;
    return s;
  }
  void Put(const std::string& name, const std::string& data) { ASSERT_TRUE(WriteFileAtomic(Dir.File(name), data, 0644)); }
};

}  // namespace

TEST_F(ReceiverTest, UsualExchange) {
  const std::string data = "Hello, AutoBin!\r\nline two";
  const TAutoBinRxResult r = Rx.ProcessAutoBinRx(1, Header(data, "HELLO.TXT"));
  EXPECT_TRUE(r.Taken);
  EXPECT_EQ(r.HeaderAt, 0u);
  EXPECT_EQ(Port.Lines(), std::vector<std::string>{"#OK#\r"});
  EXPECT_TRUE(Port.Shown("AutoBin-Empfang (mit OK) gestartet: HELLO.TXT (25 Bytes) auf Kanal 1", -1));
  EXPECT_TRUE(Port.Shown("\rAutoBin-Empfang gestartet: HELLO.TXT (25 Bytes)", 0));
  EXPECT_EQ(Rx.Receive(0).State, abReceiving);
  // While it runs, only the reservation and a hidden temporary file exist.
  EXPECT_EQ(Rx.Receive(0).FileName, Dir.File("HELLO.TXT"));
  EXPECT_EQ(Files().size(), 2u);

  EXPECT_TRUE(Rx.ProcessAutoBinRx(1, data.substr(0, 10)).Taken);
  EXPECT_TRUE(Rx.ProcessAutoBinRx(1, data.substr(10) + "surplus").Taken);
  EXPECT_EQ(Rx.Receive(0).State, abIdle);
  EXPECT_EQ(Port.Lines().back(), "#OK#" + std::to_string(AutoBinCrc16(0, data)) + "\r");
  EXPECT_TRUE(Port.Shown("AutoBin-Empfang abgeschlossen: HELLO.TXT (CRC", -1));
  EXPECT_EQ(Files(), std::vector<std::string>{"HELLO.TXT"});
  EXPECT_EQ(Read("HELLO.TXT"), data);
  // After the end, pieces are ordinary text again.
  EXPECT_FALSE(Rx.ProcessAutoBinRx(1, "hi").Taken);
}

TEST_F(ReceiverTest, LineEndsAroundTheHeader) {
  // Each: the pieces as they arrive, the file that must come out, and
  // whether "#OK#" is sent (a sender that does not wait gets none).
  const std::string crlf = "\r\n\r\nbody\r", lf = "\n\r\nbody\r\n";
  struct {
    std::string what;
    std::vector<std::string> pieces;
    std::string file;
    bool ok;
  } cases[] = {
      {"header alone, data starting with CR LF", {Header(crlf, "A"), crlf}, crlf, true},
      {"data behind the header in one piece", {Header(crlf, "A") + crlf}, crlf, false},
      {"piece ends at the name", {Header(crlf, "A").substr(0, Header(crlf, "A").size() - 1), "\r" + crlf}, crlf, true},
      {"piece ends at the name, line end alone", {Header("abc", "A").substr(0, Header("abc", "A").size() - 1), "\r", "abc"}, "abc", true},
      {"LF ends the header", {"#BIN#3#|7908#$0#A\n", "abc"}, "abc", true},
      // CR LF ends the header: both bytes, also with the data behind them.
      {"CR LF ends the header, data in the same piece", {"#BIN#3#|7908#$0#ABC.TXT\r\nabc"}, "abc", false},
      {"CR LF ends the header, data starting with CR LF",
       {"\r" + Header(crlf, "A").substr(1, Header(crlf, "A").size() - 2) + "\r\n" + crlf}, crlf, false},
      {"CR LF header alone", {"#BIN#3#|7908#$0#A\r\n", "abc"}, "abc", true},
      {"CR ends the header, data starting with LF", {Header(lf, "A"), lf}, lf, true},
  };
  for (const auto& c : cases) {
    Port.Clear();
    for (const auto& p : c.pieces) EXPECT_TRUE(Rx.ProcessAutoBinRx(2, p).Taken) << c.what;
    EXPECT_EQ(Rx.Receive(1).State, abIdle) << c.what;
    const auto lines = Port.Lines();
    EXPECT_EQ(!lines.empty() && lines.front() == "#OK#\r", c.ok) << c.what;
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("#OK#", 0), 0u) << c.what << ": " << lines.back();
    const std::string stored = Rx.Receive(1).FileName.substr(Dir.Path().size() + 1);
    EXPECT_EQ(Read(stored), c.file) << c.what;
  }
}

TEST_F(ReceiverTest, TextBeforeTheHeaderGoesOnFirst) {
  const std::string piece = "//BIN ON\r\r" + FormatAutoBinHeader(3, 7908, 0, "ABC") + "\rab";
  const TAutoBinRxResult r = Rx.ProcessAutoBinRx(1, piece);
  EXPECT_FALSE(r.Taken);
  EXPECT_EQ(r.HeaderAt, 9u);  // "//BIN ON\r"; the CR in front of "#BIN#" is the header's
  EXPECT_TRUE(Port.Notices.empty());  // nothing said before the station's text is shown
  EXPECT_TRUE(Rx.ProcessAutoBinRx(1, piece.substr(r.HeaderAt)).Taken);
  EXPECT_TRUE(Rx.ProcessAutoBinRx(1, "c").Taken);
  EXPECT_EQ(Read("ABC"), "abc");
}

TEST_F(ReceiverTest, ProgressPointsFor10000BytesIn128BytePieces) {
  const std::string data(10000, 'p');
  Rx.ProcessAutoBinRx(1, Header(data, "P.BIN"));
  std::vector<int64_t> at;
  for (size_t pos = 0; pos < data.size(); pos += 128) {
    const size_t before = Port.Notices.size();
    Rx.ProcessAutoBinRx(1, data.substr(pos, 128));
    for (size_t k = before; k < Port.Notices.size(); ++k)
      if (Port.Notices[k].Index == -1 && Port.Notices[k].Text.rfind("Empfange ", 0) == 0)
        at.push_back(Rx.Receive(0).State == abReceiving ? Rx.Receive(0).BytesReceived : 10000);
  }
  const std::vector<int64_t> expected = {128, 1024, 1152, 2048, 2176, 3072, 3200, 4096, 4224,
                                         5120, 5248, 6016, 6144, 7040, 7168, 8064, 8192, 9088, 9216, 10000};
  EXPECT_EQ(at, expected);
  EXPECT_TRUE(Port.Shown("Empfange P.BIN: 1024 / 10000 Bytes (10.2%)", -1));
  EXPECT_TRUE(Port.Shown("\rEmpfange P.BIN: 10000 / 10000 Bytes (100.0%)", 0));
}

TEST_F(ReceiverTest, NameTakenAndNeverReplaced) {
  Put("FILE.TXT", "old");
  Put("FILE_1.TXT", "older");
  ASSERT_EQ(::symlink("/etc/hostname", Dir.File("FILE_2.TXT").c_str()), 0);  // a link is taken too
  Rx.ProcessAutoBinRx(1, Header("new", "FILE.TXT"));
  EXPECT_TRUE(Port.Shown("AutoBin-Empfang (mit OK) gestartet: FILE_3.TXT", -1));
  EXPECT_TRUE(Port.Shown("\rAutoBin-Empfang gestartet: FILE_3.TXT", 0));
  // The same name on the second channel at the same time gets its own.
  Rx.ProcessAutoBinRx(2, Header("two", "FILE.TXT"));
  EXPECT_EQ(Rx.Receive(1).FileName, Dir.File("FILE_4.TXT"));
  Rx.ProcessAutoBinRx(1, "new");
  Rx.ProcessAutoBinRx(2, "two");
  EXPECT_EQ(Read("FILE.TXT"), "old");
  EXPECT_EQ(Read("FILE_1.TXT"), "older");
  EXPECT_EQ(Read("FILE_3.TXT"), "new");
  EXPECT_EQ(Read("FILE_4.TXT"), "two");
  char buf[64] = {};
  EXPECT_GT(::readlink(Dir.File("FILE_2.TXT").c_str(), buf, sizeof buf - 1), 0);
}

TEST_F(ReceiverTest, HeadersThatAreRefused) {
  struct {
    std::string piece;
    std::string monitor;
    bool abortSent;
  } cases[] = {
      {"#BIN#-1#|0#$0#F\r", "Ung\xC3\xBCltiger AutoBin-Header: #BIN#-1#|0#$0#F\r", false},
      {"#BIN#3#|0#$0#..\r", "Ung\xC3\xBCltiger AutoBin-Header: ", false},
      {"#BIN#3#|0#$0#/etc/passwd\r", "Ung\xC3\xBCltiger AutoBin-Header: ", false},
      {"#BIN#5242881#|0#$0#BIG\r",
       "AutoBin abgelehnt: BIG ist 5242881 Bytes gro\xC3\x9F (Limit 5242880 Bytes) auf Kanal 1", true},
  };
  for (const auto& c : cases) {
    Port.Clear();
    EXPECT_FALSE(Rx.ProcessAutoBinRx(1, c.piece).Taken) << c.piece;
    EXPECT_TRUE(Port.Shown(c.monitor, -1)) << c.piece;
    EXPECT_EQ(Port.Lines() == std::vector<std::string>{"#ABORT#\r"}, c.abortSent) << c.piece;
  }
  EXPECT_TRUE(Port.Shown("\r<VN>: AutoBin abgelehnt \xE2\x80\x93 Datei zu gro\xC3\x9F (5242881 Bytes, max 5242880).\r", 0));
  EXPECT_TRUE(Files().empty());

  Port.Clear();
  EXPECT_TRUE(Rx.ProcessAutoBinRx(1, "#BIN#5242880#|0#$0#MAX\r").Taken);  // exactly the limit
  Rx.AbortAutoBinReceive(0);
  Port.Clear();
  EXPECT_FALSE(Rx.ProcessAutoBinRx(3, "#BIN#3#|0#$0#F\r").Taken);  // no such channel
  EXPECT_TRUE(Port.Shown("AutoBin-Empfang auf Kanal 3 bereits aktiv \xE2\x80\x93 Header ignoriert", -1));
}

// An empty file is a file: created under a free name and confirmed at once,
// so the sender need not wait for data that never come.
TEST_F(ReceiverTest, EmptyFileArrivesAtOnce) {
  Put("EMPTY.TXT", "mine");
  struct {
    std::string piece;
    std::string stored;
    std::vector<std::string> lines;
  } cases[] = {
      {"\r#BIN#0#|0#$58B16DAF#EMPTY.TXT\r", "EMPTY_1.TXT", {"#OK#\r", "#OK#0\r"}},
      {"#BIN#0#|0#$0#EMPTY.TXT\r\n", "EMPTY_2.TXT", {"#OK#\r", "#OK#0\r"}},
      // A sender that does not wait: its next line is not file data.
      {"#BIN#0#|0#$0#NEXT.TXT\r\nhallo\r", "NEXT.TXT", {"#OK#\r", "#OK#0\r"}},
      // Announced CRC does not fit no bytes at all: refused, nothing stays.
      {"#BIN#0#|77#$0#BAD.TXT\r", "", {"#OK#\r", "#ABORT#\r"}},
  };
  for (const auto& c : cases) {
    Port.Clear();
    EXPECT_TRUE(Rx.ProcessAutoBinRx(1, c.piece).Taken) << c.piece;
    EXPECT_EQ(Rx.Receive(0).State, abIdle) << c.piece;
    EXPECT_EQ(Port.Lines(), c.lines) << c.piece;
    if (!c.stored.empty()) {
      EXPECT_EQ(Read(c.stored), "") << c.piece;
      EXPECT_TRUE(Port.Shown("AutoBin-Empfang abgeschlossen: " + c.stored + " (CRC 0 OK)", -1)) << c.piece;
    }
  }
  EXPECT_EQ(Read("EMPTY.TXT"), "mine");
  EXPECT_EQ(Files(), (std::vector<std::string>{"EMPTY.TXT", "EMPTY_1.TXT", "EMPTY_2.TXT", "NEXT.TXT"}));
  EXPECT_FALSE(Rx.ProcessAutoBinRx(1, "hi").Taken);
}

TEST_F(ReceiverTest, SecondHeaderWhileReceivingIsData) {
  const std::string second = FormatAutoBinHeader(2, 0, 0, "B");
  const std::string data = second + "xyz";
  Rx.ProcessAutoBinRx(1, Header(data, "A"));
  Rx.ProcessAutoBinRx(1, data);
  EXPECT_EQ(Read("A"), data);
}

TEST_F(ReceiverTest, EveryEndRemovesThePartialDataOnly) {
  Put("KEEP", "keep me");
  struct {
    std::string what;
    std::function<void()> end;
    std::string monitor;
    std::vector<std::string> lines;  // to the station after the start
  } cases[] = {
      {"CRC error", [this] { Rx.ProcessAutoBinRx(1, "abX"); }, "CRC-Fehler bei F (erwartet 7908, erhalten", {"#ABORT#\r"}},
      {"Stop", [this] { Rx.AbortAutoBinReceive(0); }, "AutoBin-Empfang auf Kanal 1 abgebrochen", {"#ABORT#\r"}},
      {"disconnect", [this] { Rx.ConnectionEnded(1); }, "Verbindung getrennt", {}},
      {"link closed", [this] { Rx.LinkClosed(); }, "TNC-Verbindung geschlossen", {}},
      {"silence", [this] { Clock.Advance(180000); Rx.Tick(); ASSERT_EQ(Rx.Receive(0).State, abReceiving);
                           Clock.Advance(1); Rx.Tick(); }, "180 s keine Daten", {"#ABORT#\r"}},
  };
  for (const auto& c : cases) {
    Rx.ProcessAutoBinRx(1, Header("abc", "F"));
    Clock.Advance(100000);
    Rx.ProcessAutoBinRx(1, "a");  // data restart the silence clock
    Port.Clear();
    c.end();
    EXPECT_EQ(Rx.Receive(0).State, abIdle) << c.what;
    EXPECT_TRUE(Port.Shown(c.monitor, -1)) << c.what;
    EXPECT_EQ(Port.Lines(), c.lines) << c.what;
    EXPECT_EQ(Files(), std::vector<std::string>{"KEEP"}) << c.what;
  }
  EXPECT_EQ(Read("KEEP"), "keep me");
}

// A file that cannot be made is named with its path, the channel and the
// system's reason in German, in the monitor and in the channel; the station
// gets "#ABORT#" in a line of its own and then why (never the path).
TEST_F(ReceiverTest, FolderThatCannotTakeFiles) {
  Put("a-file", "x");
  struct {
    std::string folder;
    std::string reason;
  } cases[] = {
      {Dir.File("missing-folder"), "Datei oder Verzeichnis nicht gefunden"},
      {Dir.File("a-file"), "Ist kein Verzeichnis"},
  };
  for (const auto& c : cases) {
    Port.Clear();
    TAutoBinReceiver rx(Port, Clock, 2, c.folder);
    EXPECT_TRUE(rx.ProcessAutoBinRx(2, Header("abc", "F.TXT")).Taken) << c.folder;
    EXPECT_EQ(rx.Receive(1).State, abIdle) << c.folder;
    const std::string text =
        "Fehler beim Anlegen der Datei " + c.folder + "/F.TXT (AutoBin-Empfang auf Kanal 2): " + c.reason;
    EXPECT_EQ(Port.Texts(-1), std::vector<std::string>{text}) << c.folder;
    EXPECT_EQ(Port.Texts(1), std::vector<std::string>{"\r" + text + "\r"}) << c.folder;
    EXPECT_EQ(Port.Lines(), (std::vector<std::string>{
                                "#ABORT#\r", "Die \xC3\x9C" "bertragung wurde abgebrochen: Datei kann hier nicht "
                                             "angelegt werden (" + c.reason + ") !\r"}))
        << c.folder;
  }
}

// A write that fails ends the reception with the file, the channel, how far
// it came and the reason named; the part goes and the station is told why.
TEST_F(ReceiverTest, AWriteThatFailsIsNamedWithFileChannelAndReason) {
  // Files of this process may grow to 1000 bytes: the first block written
  // (64 KiB) is cut there and the rest of it fails with EFBIG.
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit small = before;
  small.rlim_cur = 1000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::string data(100000, 'w');
  Rx.ProcessAutoBinRx(2, Header(data, "VOLL.BIN"));
  Port.Clear();
  for (size_t pos = 0; pos < data.size() && Rx.Receive(1).State == abReceiving; pos += 256)
    Rx.ProcessAutoBinRx(2, data.substr(pos, 256));
  ::setrlimit(RLIMIT_FSIZE, &before);
  ::signal(SIGXFSZ, oldHandler);

  EXPECT_EQ(Rx.Receive(1).State, abIdle);
  const std::string text = "Fehler beim Schreiben der Datei " + Dir.File("VOLL.BIN") +
                           " (AutoBin-Empfang auf Kanal 2, 65536 von 100000 Bytes): Datei zu gro\xC3\x9F \xE2\x80\x93 "
                           "Teildatei gel\xC3\xB6scht, die Datei muss neu gesendet werden";
  EXPECT_TRUE(Port.Shown(text, -1));
  EXPECT_TRUE(Port.Shown("\r" + text + "\r", 1));
  EXPECT_EQ(Port.Lines(), (std::vector<std::string>{
                              "#ABORT#\r", "Die \xC3\x9C" "bertragung wurde abgebrochen: Datei kann hier nicht "
                                           "gespeichert werden (Datei zu gro\xC3\x9F) !\r"}));
  EXPECT_TRUE(Files().empty());
}

// The program's end cuts every reception still running: its part goes, its
// channel says how much of what came and that the file must come again,
// and its station gets "#ABORT#" and why while the link can carry it.
TEST_F(ReceiverTest, TheProgramsEndCutsAReceptionAndNamesIt) {
  Put("KEEP", "keep me");
  const std::string data(4000, 'h');
  const std::string cut =
      "AutoBin-Empfang von HALB.BIN abgebrochen (Programm beendet): 2000 von 4000 Bytes \xE2\x80\x93 "
      "die Datei muss neu gesendet werden";
  struct {
    bool tellStation;
    std::string notToldWhy;
    std::vector<std::string> lines;
    std::vector<std::string> channel;
  } cases[] = {
      {true, "", {"#ABORT#\r", "Die \xC3\x9C" "bertragung wurde abgebrochen: Programm beendet, bitte sp\xC3\xA4ter neu senden !\r"},
       {"\r" + cut + "\r"}},
      {false, "keine Verbindung zum TNC", {},
       {"\r" + cut + "\r", "\rDie Gegenstation wurde nicht benachrichtigt (keine Verbindung zum TNC)\r"}},
      {false, "", {}, {"\r" + cut + "\r", "\rDie Gegenstation wurde nicht benachrichtigt\r"}},
  };
  for (const auto& c : cases) {
    Rx.ProcessAutoBinRx(2, Header(data, "HALB.BIN"));
    Rx.ProcessAutoBinRx(2, data.substr(0, 2000));
    Port.Clear();
    Rx.ProcessAutoBinRx(1, "only text");  // another channel: nothing runs there
    Rx.ProgramEnding(c.tellStation, c.notToldWhy);
    EXPECT_EQ(Rx.Receive(1).State, abIdle) << c.notToldWhy;
    EXPECT_EQ(Port.Lines(), c.lines) << c.notToldWhy;
    for (const auto& s : Port.Sent) EXPECT_EQ(s.Channel, 2);
    EXPECT_EQ(Port.Texts(1), c.channel) << c.notToldWhy;
    EXPECT_EQ(Port.Texts(0), std::vector<std::string>{}) << c.notToldWhy;
    EXPECT_TRUE(Port.Shown(cut + " (Kanal 2)", -1)) << c.notToldWhy;
    EXPECT_EQ(Files(), std::vector<std::string>{"KEEP"}) << c.notToldWhy;
  }
  // Nothing left to cut: a second end says nothing.
  Port.Clear();
  Rx.ProgramEnding(true);
  EXPECT_TRUE(Port.Sent.empty());
  EXPECT_TRUE(Port.Notices.empty());
}

TEST_F(ReceiverTest, FiveMiBIn256BytePiecesIsCheap) {
  std::string data(5u << 20, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 2654435761u >> 13);
  Rx.ProcessAutoBinRx(1, Header(data, "BIG.BIN"));
  std::vector<std::string> pieces;
  for (size_t pos = 0; pos < data.size(); pos += 256) pieces.push_back(data.substr(pos, 256));
  rusage before{}, after{};
  ::getrusage(RUSAGE_THREAD, &before);
  for (const auto& p : pieces) Rx.ProcessAutoBinRx(1, p);
  ::getrusage(RUSAGE_THREAD, &after);
  auto us = [](const timeval& t) { return t.tv_sec * 1000000.0 + t.tv_usec; };
  const double ms = (us(after.ru_utime) - us(before.ru_utime) + us(after.ru_stime) - us(before.ru_stime)) / 1000.0;
  std::printf("5 MiB reception in 256-byte pieces: %.1f ms CPU\n", ms);
  EXPECT_EQ(Rx.Receive(0).State, abIdle);
  EXPECT_EQ(Read("BIG.BIN"), data);
  EXPECT_LT(ms, 500.0);  // the target is 50 ms; the shared machine gets slack
}

namespace {

class ReceiverBudgetTest : public ReceiverTest {
protected:
  void SetUp() override {
    Budget.StationOnChannel = [](int32_t c) { return c == 1 ? std::string("DL1ABC-3") : std::string("DL2XYZ"); };
    Rx.SetStoreGate(&Budget);
  }
  std::shared_ptr<TFakeClock> BudgetClock = std::make_shared<TFakeClock>();
  std::shared_ptr<TFakeFreeSpace> Disk = std::make_shared<TFakeFreeSpace>();
  TStationStoreBudget Budget{BudgetClock, Disk};
};

}  // namespace

TEST_F(ReceiverBudgetTest, ThreeThousandEmptyFilesBecomeTwoHundredAndTheStationIsTold) {
  const std::string refusal =
      "Fehler: Tageslimit f\xC3\xBCr gespeicherte Dateien erreicht (max. 200 Dateien in 24 Stunden).\r\n";
  size_t refused = 0;
  for (int n = 0; n < 3000; ++n) {
    Port.Clear();
    Rx.ProcessAutoBinRx(1, "#BIN#0#|0#$0#Z" + std::to_string(n) + ".BIN\r");
    if (!Port.Lines().empty() && Port.Lines().back() == refusal) ++refused;
  }
  EXPECT_EQ(Files().size(), 200u);
  EXPECT_EQ(refused, 2800u);
  EXPECT_EQ(Port.Lines(), (std::vector<std::string>{"#ABORT#\r", refusal}));
  EXPECT_TRUE(Port.Shown("[Speicher] AutoBin-Datei Z2999.BIN auf Kanal 1 von DL1ABC-3 abgelehnt: "
                         "Tageslimit von 200 Dateien erreicht", -1));
  // Another station has its own day.
  Port.Clear();
  Rx.ProcessAutoBinRx(2, "#BIN#0#|0#$0#ANDERER.BIN\r");
  EXPECT_EQ(Files().size(), 201u);
}

TEST_F(ReceiverBudgetTest, BytesAreChargedAtTheStartAndGivenBackWhenTheFileGoes) {
  // Ten files of 5 MiB fill the day's 50 MiB; the eleventh is refused
  // before anything is created.
  const std::string big(5u << 20, 'x');
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(Rx.ProcessAutoBinRx(1, Header(big, "B" + std::to_string(i) + ".BIN")).Taken);
    Rx.ProcessAutoBinRx(1, big);
    ASSERT_EQ(Rx.Receive(0).State, abIdle);
  }
  EXPECT_EQ(Budget.Use("DL1ABC").Bytes, 50u << 20);
  const size_t files = Files().size();
  Port.Clear();
  Rx.ProcessAutoBinRx(1, Header("y", "ELF.BIN"));
  EXPECT_EQ(Port.Lines(), (std::vector<std::string>{
                              "#ABORT#\r",
                              "Fehler: Tageslimit f\xC3\xBCr gespeicherte Daten erreicht (max. 50 MB in 24 Stunden).\r\n"}));
  EXPECT_EQ(Files().size(), files);
  EXPECT_EQ(Rx.Receive(0).State, abIdle);

  // A reception that fails (CRC, stop, silence) gives its share back.
  Budget.Refund("DL1ABC", 5u << 20, 1);
  ASSERT_TRUE(Rx.ProcessAutoBinRx(1, Header("abc", "CRC.BIN")).Taken);
  EXPECT_EQ(Budget.Use("DL1ABC").Bytes, (45u << 20) + 4096);
  Rx.ProcessAutoBinRx(1, "abd");
  EXPECT_EQ(Budget.Use("DL1ABC").Bytes, 45u << 20);
  ASSERT_TRUE(Rx.ProcessAutoBinRx(1, Header("abc", "STOP.BIN")).Taken);
  Rx.AbortAutoBinReceive(0);
  ASSERT_TRUE(Rx.ProcessAutoBinRx(1, Header("abc", "STILL.BIN")).Taken);
  Clock.Advance(TAutoBinReceiver::kSilenceMs + 1);
  Rx.Tick();
  EXPECT_EQ(Budget.Use("DL1ABC").Bytes, 45u << 20);
  EXPECT_EQ(Budget.Use("DL1ABC").Files, 9u);

  // A disk about to be full takes nothing from any station.
  Disk->Space = {(200ull << 20) + 4096, 100ull << 30, 4096};
  Port.Clear();
  Rx.ProcessAutoBinRx(2, Header(std::string(5000, 'z'), "VOLL.BIN"));
  EXPECT_EQ(Rx.Receive(1).State, abIdle);
  EXPECT_EQ(Port.Lines().back(),
            "Fehler: Zu wenig freier Speicherplatz auf dieser Station, bitte sp\xC3\xA4ter erneut versuchen.\r\n");
}

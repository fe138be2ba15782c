// The whole terminal offscreen against FakeTnc: a station connects and
// works through the "//" commands -- help, time, MHeard, echo, RTT, the
// AutoBin listing, an upload into a file, a file fetched by AutoBin to the
// end, a bridge to a second station and its removal, the mailbox, and the
// disconnect with the farewell before "D".
#include "common/AtomicFile.h"
#include "remote/core/uBBS.h"
#include "terminal/core/config/uAppConfig.h"
#include "terminal/core/session/TerminalDriverAdapter.h"
#include "terminal/core/session/WriteCapture.h"
#include "terminal/gui/QtGuiPoster.h"
#include "terminal/gui/uVantrelle.h"
#include "tests/fakes/FakeClock.h"
#include "tests/fakes/EventLoopWait.h"
#include "tests/fakes/FakeTnc.h"
#include "tests/fakes/TempDir.h"
#include "tests/fakes/WholeProgramConfig.h"
#include "tests/tools/HttpsTestServer.h"
#include "tests/tools/TestPki.h"
#include "transfer/core/AutoBinReceiver.h"

#include <QTimer>
#include <QApplication>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>
#include <unistd.h>

extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

QApplication& App() { return TestApplication(); }

// The station on channel 1 receives AutoBin files; everything else it
// hears is only recorded by the FakeTnc. Runs under the FakeTnc's lock.
struct TStation : IAutoBinPort {
  TTempDir Folder;
  TFakeClock Clock;
  std::vector<std::string> Outbox;
  TAutoBinReceiver Receiver{*this, Clock, 1, Folder.Path()};

  bool InHostmode() const override { return true; }
  bool Connected(int32_t) const override { return true; }
  void SendInfo(int32_t, const std::string& d) override { Outbox.push_back(d); }
  bool SendBinary(int32_t, const std::string& d) override {
    Outbox.push_back(d);
    return true;
  }
  bool MaySendBlock(int32_t) const override { return true; }
  void ChannelNotice(int32_t, const std::string&, TAutoBinColor) override {}
  void MonitorNotice(const std::string&, TAutoBinColor) override {}
  std::vector<std::string> Hear(const std::string& info) {
    Receiver.ProcessAutoBinRx(1, info);
    return std::exchange(Outbox, {});
  }
};

class RemoteEndToEnd : public testing::Test {
protected:
  void SetUp() override {
    App();
    ASSERT_TRUE(Tnc.Start());
    ConfigureForFakeTnc(Home.Path(), Tnc.Path());
    AppConfig.Terminal.RemoteEnabled = true;
    AppConfig.Terminal.AutoBinRxEnabled = true;
    AppConfig.Terminal.SevenPlusRxEnabled = false;
    AppConfig.Terminal.SoundEnabled = false;
    AppConfig.Terminal.MaxChannels = 3;
    Poster = std::make_shared<TQtGuiPoster>(qApp);
    Tnc.With([this](TFakeTncEngine& e) {
      e.SetLinkAnswer(1, "0 0 0 0 0 4");
      e.SetRemoteStation([this](int ch, const std::string& info) {
        return ch == 1 ? Station.Hear(info) : std::vector<std::string>{};
      });
    });
  }
  void TearDown() override {
    Form.reset();
    Tnc.Stop();
  }
  bool Until(const std::function<bool()>& pred, int timeoutMs = 60000) { return RunEventsUntil(pred, timeoutMs); }
  bool MonitorHas(const std::string& part) const {
    for (const auto& l : Form->State().MonitorLines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  std::string InfosOn(int ch) {
    return Tnc.With([&](TFakeTncEngine& e) {
      std::string all;
      for (const auto& i : e.Infos(ch)) all += i;
      return all;
    });
  }
  bool TncGot(int ch, const std::string& cmd) {
    return Tnc.With([&](TFakeTncEngine& e) {
      const auto& c = e.Commands(ch);
      return std::find(c.begin(), c.end(), cmd) != c.end();
    });
  }
  // The station sends line; true once what we sent it afterwards holds want.
  bool Ask(const std::string& line, const std::string& want, int ch = 1) {
    const size_t before = InfosOn(ch).size();
    Tnc.With([&](TFakeTncEngine& e) { e.QueueData(ch, line + "\r"); });
    return Until([&] { return InfosOn(ch).find(want, before) != std::string::npos; });
  }
  std::string SentSince(size_t before, int ch = 1) { return InfosOn(ch).substr(before); }

  TTempDir Home;
  TFakeTnc Tnc;
  TStation Station;
  std::shared_ptr<TQtGuiPoster> Poster;
  std::unique_ptr<TVantrelleForm> Form;
};

TEST_F(RemoteEndToEnd, AStationWorksThroughTheCommands) {
  Form = std::make_unique<TVantrelleForm>(HostmodeDriverFactory({SystemClock(), Poster}));
  Form->show();
  ASSERT_TRUE(Until([&] { return Form->State().Driver && Form->State().Driver->InHostmode(); }));
  Tnc.With([](TFakeTncEngine& e) { e.RemoteConnect(1, "DL1ABC"); });
  ASSERT_TRUE(Until([&] { return MonitorHas("Begrüßungstext an DL1ABC gesendet"); }));
  ASSERT_TRUE(Until([&] { return InfosOn(1).find("DL1ABC de DL9TST>>") != std::string::npos; }));
  const std::string prompt = "\r\nDL1ABC de DL9TST>>";

  ASSERT_TRUE(Ask("//H", "(Ausfuehrliche Hilfe mit allen Befehlen gibt es mit H HELP).\r\n" + prompt));
  ASSERT_TRUE(Ask("//h help", "Alle Befehle muessen mit // beginnen.\r\n" + prompt));
  ASSERT_TRUE(Ask("//TIME", "Aktuelle Zeit: "));
  ASSERT_TRUE(Ask("//MH", "Gehoerte Stationen (letzte 60 min):\r\n"));
  ASSERT_TRUE(Ask("//ECHO x", "\rx\r\n" + prompt));
  // A monitored frame is never a command, even one holding "//".
  Tnc.With([](TFakeTncEngine& e) { e.QueueMonitor("fm DL5MON to DL1ABC ctl I00 pid F0", "//ECHO vom Monitor"); });
  ASSERT_TRUE(Until([&] { return MonitorHas("//ECHO vom Monitor"); }));
  ASSERT_TRUE(Ask("//ECHO y", "\ry\r\n" + prompt));
  EXPECT_EQ(InfosOn(1).find("vom Monitor"), std::string::npos);
  EXPECT_EQ(InfosOn(0).find("vom Monitor"), std::string::npos);

  // RTT: the token goes out; the station sends it back; the result follows.
  ASSERT_TRUE(Ask("//RTT", "//RTT "));
  const std::string all = InfosOn(1);
  const size_t at = all.rfind("//RTT ");
  const std::string token = all.substr(at + 6, all.find("\r\n", at) - at - 6);
  ASSERT_TRUE(Ask("//RTT " + token, "RTT Ergebnis: "));
  EXPECT_TRUE(MonitorHas("RTT auf Kanal 1: "));

  // DIR and RBIN of a file of the AutoBin folder, fetched to its end.
  std::string bytes(4000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + 3);
  ASSERT_TRUE(WriteFileAtomic(AutoBinDir + "fetch.bin", bytes, 0644));
  ASSERT_TRUE(Ask("//DIR", "--- 1 Datei(en), 4000 Bytes gesamt ---\r\n" + prompt));
  EXPECT_NE(InfosOn(1).find("fetch.bin"), std::string::npos);
  const size_t beforeBin = InfosOn(1).size();
  ASSERT_TRUE(Ask("//RBIN fetch.bin", "#BIN#4000#"));
  ASSERT_TRUE(Until([&] { return Form->AutoBin().Sender().Send(0).State == abFinished; }));
  std::string got;
  Tnc.With([&](TFakeTncEngine&) { EXPECT_TRUE(ReadWholeFile(Station.Folder.File("FETCH.BIN"), got)); });
  EXPECT_TRUE(got == bytes);
  EXPECT_GT(InfosOn(1).size(), beforeBin + bytes.size());

  // WRITE: three lines, then ***END.
  ASSERT_TRUE(Ask("//WRITE notes.txt", "Schreibe in Textdatei: \"notes.txt\" (Maximal 1MB), beende mit ^Z oder ***END.\r"));
  for (const char* l : {"erste Zeile", "zweite Zeile", "dritte Zeile"}) {
    Tnc.With([&](TFakeTncEngine& e) { e.QueueData(1, std::string(l) + "\r"); });
  }
  Tnc.With([&](TFakeTncEngine& e) { e.QueueData(1, "***END\r"); });
  ASSERT_TRUE(Until([&] { return !Form->State().Channel(0).WriteModeActive; }));
  {
    std::ifstream f(WriteDir + "notes.txt", std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    EXPECT_NE(ss.str().find("erste Zeile"), std::string::npos);
    EXPECT_NE(ss.str().find("dritte Zeile"), std::string::npos);
  }

  // A bridge to a second station on the free channel 2.
  ASSERT_TRUE(Ask("//C DL2XYZ", "Verbindung zu DL2XYZ auf Kanal 2 wird aufgebaut..."));
  ASSERT_TRUE(Until([&] { return TncGot(2, "C DL2XYZ"); }));
  ASSERT_TRUE(Until([&] { return MonitorHas("[Bridge] Kanal 1 <-> 2 verbunden"); }));
  Tnc.With([](TFakeTncEngine& e) { e.QueueData(1, "hallo durch die Bruecke\r"); });
  ASSERT_TRUE(Until([&] { return InfosOn(2).find("hallo durch die Bruecke") != std::string::npos; }));
  // The far side's text is relayed, not interpreted.
  const size_t before1 = InfosOn(1).size(), before2 = InfosOn(2).size();
  Tnc.With([](TFakeTncEngine& e) { e.QueueData(2, "//ECHO zurueck\r"); });
  ASSERT_TRUE(Until([&] { return InfosOn(1).find("//ECHO zurueck", before1) != std::string::npos; }));
  EXPECT_EQ(SentSince(before2, 2).find("\rzurueck\r\n"), std::string::npos);
  ASSERT_TRUE(Ask("//UNLINK", "Bridge aufgeloest, Verbindung auf Kanal 2 getrennt."));
  ASSERT_TRUE(Until([&] { return TncGot(2, "D"); }));

  // Into the mailbox and out.
  ASSERT_TRUE(Ask("//BBS", "*** Willkommen im BBS, DL1ABC ***"));
  EXPECT_TRUE(Form->Mailbox()->GetSessionActive());
  Tnc.With([](TFakeTncEngine& e) { e.QueueData(1, "QUIT\r"); });
  ASSERT_TRUE(Until([&] { return !Form->Mailbox()->GetSessionActive(); }));

  // QTH: the web query runs beside the GUI thread against the loopback
  // HTTPS service; a line break inside the place does not reach the station.
  for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(v);
  const TKeyCert ca = MakeTestCa("vantrelle test authority");
  const TKeyCert loopback = MakeServerCert(ca, "IP:127.0.0.1");
  const std::string caFile = Home.File("ca.pem");
  ASSERT_TRUE(WriteCertPem(ca, caFile));
  THttpsTestServer geo(loopback, [](const THttpsTestServer::TRequest&) {
    return THttpsTestServer::Reply(
        200, R"({"display_name":"Schlossplatz, Stuttgart","address":{"road":"Schloss\r\nplatz","city":"Stuttgart",)"
             R"("country":"Deutschland"}})");
  });
  AppConfig.Web.GeocodeUrl = geo.BaseUrl();
  Form->RemoteGeocodeHttp.CaFile = caFile;
  const size_t beforeQth = InfosOn(1).size();
  ASSERT_TRUE(Ask("//QTH JN48OT", prompt));
  const std::string qth = SentSince(beforeQth);
  EXPECT_EQ(qth.rfind("QTH f\xC3\xBCr \"JN48OT\" ist: ", 0), 0u) << qth;
  EXPECT_NE(qth.find("Stuttgart"), std::string::npos) << qth;
  EXPECT_EQ(qth.substr(0, qth.find(".\r\n")).find_first_of("\r\n"), std::string::npos) << qth;
  EXPECT_EQ(geo.Requests().size(), 1u);

  // DISC: the farewell, then "D".
  ASSERT_TRUE(Ask("//DISC", "Bis bald DL1ABC.."));
  ASSERT_TRUE(Until([&] { return TncGot(1, "D"); }));
  Tnc.With([](TFakeTncEngine& e) {
    size_t farewell = SIZE_MAX, disc = SIZE_MAX;
    const auto& frames = e.Frames();
    for (size_t i = 0; i < frames.size(); ++i) {
      if (frames[i].Channel != 1) continue;
      if (frames[i].Kind == 0 && frames[i].Data.find("Bis bald") != std::string::npos) farewell = i;
      if (frames[i].Kind == 1 && frames[i].Data == "D" && farewell != SIZE_MAX && disc == SIZE_MAX) disc = i;
    }
    EXPECT_LT(farewell, disc);
  });
  Form->grab().save(QString(VANTRELLE_BUILD_DIR) + "/remote_commands.png");
}

// Every bridge record of every channel is -1: nothing points anywhere.
void ExpectNoBridgeRecords(const TVantrelleState& state) {
  for (int32_t i = 0; i < state.ChannelCount; ++i) {
    EXPECT_EQ(state.Channel(i).BridgePartner, -1) << "channel " << i + 1;
    EXPECT_EQ(state.Channel(i).BridgePending, -1) << "channel " << i + 1;
  }
}

TEST_F(RemoteEndToEnd, OneBridgePerCallerBoundedUploadsMailboxAndRtt) {
  // The mailbox already holds the fifty messages DL1ABC may store today.
  {
    TBBSManager bbs(TBBSSettings{BBSDir, [] { return std::string("DL9TST"); }, nullptr});
    for (int i = 0; i < 50; ++i) bbs.PostPrivate("DL1ABC", "DL2BBB", "Nr " + std::to_string(i), "x");
  }
  Form = std::make_unique<TVantrelleForm>(HostmodeDriverFactory({SystemClock(), Poster}));
  Form->show();
  ASSERT_TRUE(Until([&] { return Form->State().Driver && Form->State().Driver->InHostmode(); }));
  const std::string prompt = "\r\nDL1ABC de DL9TST>>";
  auto callerConnects = [&] {
    const size_t before = InfosOn(1).size();
    Tnc.With([](TFakeTncEngine& e) { e.RemoteConnect(1, "DL1ABC"); });
    ASSERT_TRUE(Until([&] { return InfosOn(1).find("DL1ABC de DL9TST>>", before) != std::string::npos; }));
  };
  auto commandsOn = [&](int ch, const std::string& cmd) {
    return Tnc.With([&](TFakeTncEngine& e) {
      const auto& c = e.Commands(ch);
      return std::count(c.begin(), c.end(), cmd);
    });
  };
  auto connectsOnTheWire = [&] {
    return Tnc.With([&](TFakeTncEngine& e) {
      int n = 0;
      for (int ch = 2; ch <= 3; ++ch)
        for (const auto& c : e.Commands(ch)) n += c.rfind("C ", 0) == 0 ? 1 : 0;
      return n;
    });
  };
  auto nothingLeft = [&] {
    return Tnc.With([](TFakeTncEngine& e) {
      return !e.Connected(2) && !e.Connected(3) && !e.InLinkSetup(2) && !e.InLinkSetup(3);
    });
  };
  callerConnects();

  // A second //C while the first connect is still in link setup: refused,
  // one connect on the wire. UNLINK gives the setup up.
  Tnc.With([](TFakeTncEngine& e) {
    e.HoldConnectsTo("DL2XYZ");
    e.HoldConnectsTo("DL4XYZ");
  });
  ASSERT_TRUE(Ask("//C DL2XYZ", "Verbindung zu DL2XYZ auf Kanal 2 wird aufgebaut..."));
  ASSERT_TRUE(Until([&] { return TncGot(2, "C DL2XYZ"); }));
  ASSERT_TRUE(Ask("//C DL3XYZ", "Fehler: F\xC3\xBCr diesen Kanal wird bereits eine Bridge aufgebaut." + prompt));
  EXPECT_EQ(connectsOnTheWire(), 1);
  ASSERT_TRUE(Ask("//UNLINK", "Bridge aufgeloest, Verbindung auf Kanal 2 getrennt." + prompt));
  ASSERT_TRUE(Until([&] { return nothingLeft() && !Form->State().Channel(1).ConnectPending; }));
  ExpectNoBridgeRecords(Form->State());

  // An established bridge ends with the caller.
  ASSERT_TRUE(Ask("//C DL3XYZ", "Verbindung zu DL3XYZ auf Kanal 2 wird aufgebaut..."));
  ASSERT_TRUE(Until([&] { return MonitorHas("[Bridge] Kanal 1 <-> 2 verbunden"); }));
  ASSERT_TRUE(Ask("//C DL5XYZ", "Fehler: Dieser Kanal ist bereits mit einer Bridge verbunden.\r"));
  Tnc.With([](TFakeTncEngine& e) { e.RemoteDisconnect(1); });
  ASSERT_TRUE(Until([&] { return commandsOn(2, "D") == 2 && nothingLeft(); }));
  ASSERT_TRUE(Until([&] { return Form->State().Channel(1).ChannelRemoteCalls.empty(); }));
  ExpectNoBridgeRecords(Form->State());

  // So does one still in link setup.
  callerConnects();
  ASSERT_TRUE(Ask("//C DL4XYZ", "Verbindung zu DL4XYZ auf Kanal 2 wird aufgebaut..."));
  ASSERT_TRUE(Until([&] { return TncGot(2, "C DL4XYZ"); }));
  Tnc.With([](TFakeTncEngine& e) { e.RemoteDisconnect(1); });
  ASSERT_TRUE(Until([&] { return commandsOn(2, "D") == 3 && nothingLeft(); }));
  ASSERT_TRUE(Until([&] { return !Form->State().Channel(1).ConnectPending; }));
  ExpectNoBridgeRecords(Form->State());
  EXPECT_EQ(connectsOnTheWire(), 3);

  // A connect the TNC gives up leaves the station free to ask again.
  callerConnects();
  Tnc.With([](TFakeTncEngine& e) { e.RefuseConnectsTo("DL6XYZ"); });
  ASSERT_TRUE(Ask("//C DL6XYZ", "Verbindung zu DL6XYZ auf Kanal 2 wird aufgebaut..."));
  ASSERT_TRUE(Until([&] { return MonitorHas("[Bridge] Verbindungsaufbau auf Kanal 2 fehlgeschlagen"); }));
  ExpectNoBridgeRecords(Form->State());
  ASSERT_TRUE(Ask("//UNLINK", "Keine Bridge auf diesem Kanal." + prompt));

  // A foreign RTT token goes back once, however often it comes.
  ASSERT_TRUE(Ask("//RTT 4711", "//RTT 4711\r\n"));
  Tnc.With([](TFakeTncEngine& e) { e.QueueData(1, "//RTT 4711\r"); });
  ASSERT_TRUE(Ask("//ECHO danach", "\rdanach\r\n" + prompt));
  const std::string all = InfosOn(1);
  size_t reflected = 0;
  for (size_t at = all.find("//RTT 4711"); at != std::string::npos; at = all.find("//RTT 4711", at + 1)) ++reflected;
  EXPECT_EQ(reflected, 1u);

  // The write folder is full: no upload starts.
  const std::string held = WriteDir + "bisher.txt";
  ASSERT_TRUE(WriteFileAtomic(held, "", 0644));
  ASSERT_EQ(truncate(held.c_str(), TWriteCapture::kFolderLimit), 0);
  ASSERT_TRUE(Ask("//WRITE neu.txt", "Fehler: Schreibverzeichnis voll (max. 50 MB)." + prompt));
  EXPECT_FALSE(Form->State().Channel(0).WriteModeActive);

  // The mailbox takes no fifty-first message from the station today.
  ASSERT_TRUE(Ask("//BBS", "*** Willkommen im BBS, DL1ABC ***"));
  ASSERT_TRUE(Ask("S DL2BBB Noch eine", "Fehler: Tageslimit erreicht (max. 50 Nachrichten pro Tag).\r\n\r\nBBS> "));
  EXPECT_FALSE(Form->Mailbox()->GetComposing());
  Tnc.With([](TFakeTncEngine& e) { e.QueueData(1, "QUIT\r"); });
  ASSERT_TRUE(Until([&] { return !Form->Mailbox()->GetSessionActive(); }));
  Form->grab().save(QString(VANTRELLE_BUILD_DIR) + "/remote_limits.png");
}

TEST_F(RemoteEndToEnd, AnIdleMailboxSessionLeavesTheOtherStationsTheirCommandsAndTimesOut) {
  auto clock = std::make_shared<TFakeClock>();
  Form = std::make_unique<TVantrelleForm>(HostmodeDriverFactory({SystemClock(), Poster}), nullptr, clock);
  Form->show();
  ASSERT_TRUE(Until([&] { return Form->State().Driver && Form->State().Driver->InHostmode(); }));
  Tnc.With([](TFakeTncEngine& e) {
    e.RemoteConnect(1, "DL1ABC");
    e.RemoteConnect(2, "DL2XYZ");
  });
  ASSERT_TRUE(Until([&] { return InfosOn(1).find("DL1ABC de DL9TST>>") != std::string::npos; }));
  ASSERT_TRUE(Until([&] { return InfosOn(2).find("DL2XYZ de DL9TST>>") != std::string::npos; }));

  // No session, nothing to watch: the idle window is not woken for it.
  EXPECT_FALSE(Form->BBSIdleTimer->isActive());
  // DL1ABC enters the mailbox and says nothing more.
  ASSERT_TRUE(Ask("//BBS", "*** Willkommen im BBS, DL1ABC ***"));
  EXPECT_TRUE(Form->BBSIdleTimer->isActive());
  // DL2XYZ is answered all the same, and told the mailbox is taken.
  ASSERT_TRUE(Ask("//TIME", "Aktuelle Zeit: 17.05.2024 13:45:30\r\n\r\nDL2XYZ de DL9TST>>", 2));
  ASSERT_TRUE(Ask("//BBS", "Die Mailbox ist gerade belegt, bitte sp\xC3\xA4ter noch einmal versuchen.\r\n", 2));
  EXPECT_TRUE(MonitorHas("[BBS] DL2XYZ auf Kanal 2 abgewiesen: Mailbox belegt (Kanal 1)"));
  EXPECT_EQ(Form->Mailbox()->GetSessionChannel(), 0);

  // Ten quiet minutes later the session is over, with a farewell.
  const size_t before = InfosOn(1).size();
  clock->Advance(TBBSManager::kSessionIdleMs);
  ASSERT_TRUE(Until([&] { return !Form->Mailbox()->GetSessionActive(); }));
  ASSERT_TRUE(Until([&] { return SentSince(before).find("DL1ABC de DL9TST>>\r\n") != std::string::npos; }));
  EXPECT_EQ(SentSince(before), "*** 10 Minuten keine Eingabe \xE2\x80\x93 BBS-Sitzung beendet ***\r\n"
                               "*** BBS-Modus beendet ***\r\n\r\nDL1ABC de DL9TST>>\r\n");
  EXPECT_TRUE(MonitorHas("[BBS] Sitzung von DL1ABC auf Kanal 1 nach 10 Minuten ohne Eingabe beendet"));
  EXPECT_FALSE(Form->BBSIdleTimer->isActive());
  // Now the other station gets in.
  ASSERT_TRUE(Ask("//BBS", "*** Willkommen im BBS, DL2XYZ ***", 2));
  Form->grab().save(QString(VANTRELLE_BUILD_DIR) + "/remote_mailbox_idle.png");
}

TEST_F(RemoteEndToEnd, AStationThatFloodsUploadsHitsItsDaysBudget) {
  Form = std::make_unique<TVantrelleForm>(HostmodeDriverFactory({SystemClock(), Poster}));
  Form->show();
  ASSERT_TRUE(Until([&] { return Form->State().Driver && Form->State().Driver->InHostmode(); }));
  Tnc.With([](TFakeTncEngine& e) { e.RemoteConnect(1, "DL1ABC-7"); });
  // The window keeps the station's whole address; the budget counts all
  // SSIDs of the call together.
  ASSERT_TRUE(Until([&] { return MonitorHas("Begrüßungstext an DL1ABC-7 gesendet"); }));
  // 210 uploads of a line each, as fast as the link takes them.
  const size_t before = InfosOn(1).size();
  Tnc.With([](TFakeTncEngine& e) {
    for (int n = 0; n < 210; ++n) {
      e.QueueData(1, "//WRITE t" + std::to_string(n) + "\r");
      e.QueueData(1, "Zeile " + std::to_string(n) + "\r\x1A");
    }
  });
  const std::string refusal =
      "Fehler: Tageslimit f\xC3\xBCr gespeicherte Dateien erreicht (max. 200 Dateien in 24 Stunden).\r\n";
  // The 201st and every later one are refused.
  ASSERT_TRUE(Until([&] {
    const std::string sent = SentSince(before);
    size_t refused = 0;
    for (size_t at = sent.find(refusal); at != std::string::npos; at = sent.find(refusal, at + 1)) ++refused;
    return refused == 10;
  })) << Form->State().StoreBudget->Use("DL1ABC").Files << " files; last sent: "
      << SentSince(before).substr(SentSince(before).size() > 400 ? SentSince(before).size() - 400 : 0);
  size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(WriteDir)) files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 200u);
  EXPECT_EQ(Form->State().StoreBudget->Use("DL1ABC").Files, 200u);
  EXPECT_TRUE(MonitorHas("[Speicher] Upload \"t200\" auf Kanal 1 von DL1ABC-7 abgelehnt: Tageslimit von 200 Dateien erreicht"));
  std::printf("[figure] flood of 210 uploads: %zu files, %llu bytes admitted (as allocated)\n", files,
              static_cast<unsigned long long>(Form->State().StoreBudget->Use("DL1ABC").Bytes));
  // Its other commands still work.
  ASSERT_TRUE(Ask("//TIME", "Aktuelle Zeit: "));
  Form->grab().save(QString(VANTRELLE_BUILD_DIR) + "/remote_upload_budget.png");
}

// A mailbox copied in parts: folders stand in place of a message and of
// the counter. The start names both in the monitor; the messages that are
// there are listed as ever, and a station's new message is stored under a
// number no entry has, the folders left alone.
TEST_F(RemoteEndToEnd, FoldersInPlaceOfAMessageAndTheCounterAreNamedAndANewMessageGetsAFreeNumber) {
  namespace fs = std::filesystem;
  fs::create_directories(BBSDir + "000001.txt");
  fs::create_directories(BBSDir + "counter.txt");
  ASSERT_TRUE(WriteFileAtomic(BBSDir + "000002.txt",
                              "Von=DL2BBB\nAn=DL1ABC\nBetreff=Hallo\nDatum=17.05.2024 12:00:00\nGelesen=False\n---\nText\n",
                              0644));
  const auto t0 = std::chrono::steady_clock::now();
  Form = std::make_unique<TVantrelleForm>(HostmodeDriverFactory({SystemClock(), Poster}));
  Form->show();
  std::printf("[figure] start over a mailbox with a folder as message and as counter: %.0f ms\n",
              std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  EXPECT_TRUE(MonitorHas("*** BBS: " + BBSDir + "000001.txt kann nicht gelesen werden (ein Ordner)"));
  EXPECT_TRUE(MonitorHas("*** BBS: " + BBSDir + "counter.txt kann nicht gelesen werden (ein Ordner)"));
  ASSERT_TRUE(Until([&] { return Form->State().Driver && Form->State().Driver->InHostmode(); }));
  Form->grab().save(QString(VANTRELLE_BUILD_DIR) + "/remote_mailbox_damaged_start.png");
  Tnc.With([](TFakeTncEngine& e) { e.RemoteConnect(1, "DL1ABC"); });
  ASSERT_TRUE(Until([&] { return InfosOn(1).find("DL1ABC de DL9TST>>") != std::string::npos; }));
  ASSERT_TRUE(Ask("//BBS", "Hilfe mit ? oder HELP\r\n\r\nBBS> "));
  ASSERT_TRUE(Ask("LA", "Alle Nachrichten:\r\nID:2  Von: DL2BBB  Betr: Hallo\r\n\r\nBBS> "));
  ASSERT_TRUE(Ask("S DL2BBB Antwort", "Text eingeben, Ende mit ***END oder ^Z.\r\n"));
  ASSERT_TRUE(Ask("Gerne.\r***END", "Nachricht gespeichert (ID: 3).\r\n\r\nBBS> "));
  std::string text;
  ASSERT_TRUE(ReadWholeFile(BBSDir + "000003.txt", text));
  EXPECT_TRUE(text.starts_with("Von=DL1ABC\nAn=DL2BBB\nBetreff=ANTWORT\n")) << text;
  EXPECT_TRUE(text.ends_with("---\nGerne.\n")) << text;
  EXPECT_TRUE(fs::is_directory(BBSDir + "000001.txt"));
  EXPECT_TRUE(fs::is_directory(BBSDir + "counter.txt"));
  // The counter that cannot be written is named once.
  EXPECT_TRUE(MonitorHas("*** BBS: counter.txt: Datei kann nicht geschrieben werden"));
  ASSERT_TRUE(Ask("S DL2BBB Noch", "Text eingeben, Ende mit ***END oder ^Z.\r\n"));
  ASSERT_TRUE(Ask("Zwei.\r***END", "Nachricht gespeichert (ID: 4).\r\n\r\nBBS> "));
  EXPECT_TRUE(ReadWholeFile(BBSDir + "000004.txt", text));
  size_t told = 0;
  for (const auto& l : Form->State().MonitorLines) told += l.find("counter.txt: Datei kann nicht") != std::string::npos;
  EXPECT_EQ(told, 1u);
  Form->grab().save(QString(VANTRELLE_BUILD_DIR) + "/remote_mailbox_damaged_entries.png");
  ASSERT_TRUE(Ask("QUIT", "DL1ABC de DL9TST>>\r\n"));
  // What is left: the two folders as they were (nothing written into or
  // beside them), the messages and the station's user file.
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(BBSDir))
    left.push_back(e.path().filename().string() + (e.is_directory() ? "/" : ""));
  std::sort(left.begin(), left.end());
  std::string shown;
  for (const auto& l : left) shown += " " + l;
  std::printf("[figure] left in BBS:%s\n", shown.c_str());
  EXPECT_EQ(left, (std::vector<std::string>{"000001.txt/", "000002.txt", "000003.txt", "000004.txt", "DL1ABC.usr",
                                            "counter.txt/"}));
  EXPECT_TRUE(fs::is_empty(BBSDir + "000001.txt"));
  EXPECT_TRUE(fs::is_empty(BBSDir + "counter.txt"));
}

// Three reads of about a megabyte each in one frame: the first two fit in
// what may wait for the channel, the third is refused with the notice. The
// station never got the third text, so that message stays unread.
TEST_F(RemoteEndToEnd, AMailboxReadTheChannelRefusesLeavesTheMessageUnread) {
  std::string body;
  for (int i = 0; body.size() < 1000000; ++i) body += "Zeile " + std::to_string(i) + " " + std::string(70, 'x') + "\n";
  for (int id = 2; id <= 4; ++id)
    ASSERT_TRUE(WriteFileAtomic(BBSDir + "00000" + std::to_string(id) + ".txt",
                                "Von=DL2BBB\nAn=DL1ABC\nBetreff=Gross " + std::to_string(id) +
                                    "\nDatum=17.05.2024 12:00:00\nGelesen=False\n---\n" + body + "Ende " +
                                    std::to_string(id) + "\n",
                                0644));
  Form = std::make_unique<TVantrelleForm>(HostmodeDriverFactory({SystemClock(), Poster}));
  Form->show();
  ASSERT_TRUE(Until([&] { return Form->State().Driver && Form->State().Driver->InHostmode(); }));
  Tnc.With([](TFakeTncEngine& e) { e.RemoteConnect(1, "DL1ABC"); });
  ASSERT_TRUE(Until([&] { return InfosOn(1).find("DL1ABC de DL9TST>>") != std::string::npos; }));
  ASSERT_TRUE(Ask("//BBS", "Hilfe mit ? oder HELP\r\n\r\nBBS> "));
  Tnc.With([](TFakeTncEngine& e) { e.QueueData(1, "R 2\rR 3\rR 4\r"); });
  ASSERT_TRUE(Until([&] {
    return Form->State().Driver->TxQueueCount() == 0 && !Form->State().Outgoing.HoldingAny() &&
           InfosOn(1).find(TChannelSendQueue::kRefusedNotice) != std::string::npos;
  }, 180000));
  const std::string sent = InfosOn(1);
  EXPECT_NE(sent.find("Ende 2\n"), std::string::npos);
  EXPECT_NE(sent.find("Ende 3\n"), std::string::npos);
  EXPECT_EQ(sent.find("Betreff: Gross 4"), std::string::npos);
  EXPECT_TRUE(Form->Mailbox()->IsRead(2));
  EXPECT_TRUE(Form->Mailbox()->IsRead(3));
  EXPECT_FALSE(Form->Mailbox()->IsRead(4));
  // With the channel free again the station reads it, and now it is read.
  ASSERT_TRUE(Ask("R 4", "Ende 4\n\r\n\r\nBBS> "));
  EXPECT_TRUE(Form->Mailbox()->IsRead(4));
  std::printf("[figure] three reads of %zu-byte messages: %zu bytes to the station\n", body.size(), sent.size());
}

}  // namespace

// The whole terminal, offscreen, against FakeTnc: a station on channel 1
// that runs the test suite's AutoBin receiver and sender takes a file from
// us and sends one back; the progress panel shows each and goes at the end.
#include "common/AtomicFile.h"
#include "terminal/core/config/uAppConfig.h"
#include "terminal/core/session/TerminalDriverAdapter.h"
#include "terminal/gui/QtGuiPoster.h"
#include "terminal/gui/TerminalPane.h"
#include "terminal/gui/uVantrelle.h"
#include "tests/fakes/FakeClock.h"
#include "tests/fakes/EventLoopWait.h"
#include "tests/fakes/FakeTnc.h"
#include "tests/fakes/TempDir.h"
#include "tests/fakes/WholeProgramConfig.h"
#include "transfer/core/AutoBinReceiver.h"
#include "transfer/core/AutoBinSender.h"
#include "transfer/core/uAutoBin.h"
#include "transfer/gui/AutoBinPanel.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QClipboard>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <thread>

// LeakSanitizer reads this hook at start and ignores leaks reported inside libfontconfig.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

// Makes sure the shared QApplication exists before any widget is built.
QApplication& App() { return TestApplication(); }

// The station behind the TNC. Everything runs under the FakeTnc's lock
// (its remote-station hook, or With from the test).
struct TStation : IAutoBinPort {
  // The station keeps its own folder and clock. They are declared before Receiver and Sender,
  // whose initializers use them.
  TTempDir Folder;
  TFakeClock Clock;
  std::vector<std::string> Outbox;
  std::vector<std::string> Notices;
  // Both engines run on channel 1 with this station as their port, so whatever they send lands in
  // Outbox for the test to hand to the FakeTnc.
  TAutoBinReceiver Receiver{*this, Clock, 1, Folder.Path()};
  TAutoBinSender Sender{*this, Clock, 1};

  bool InHostmode() const override { return true; }
  bool Connected(int32_t) const override { return true; }
  // Protocol lines and file bytes both go into Outbox unchanged and in order; SendBinary never
  // refuses.
  void SendInfo(int32_t, const std::string& d) override { Outbox.push_back(d); }
  bool SendBinary(int32_t, const std::string& d) override {
    Outbox.push_back(d);
    return true;
  }
  bool MaySendBlock(int32_t) const override { return true; }
  // Channel and monitor notices share one list, which Noticed searches.
  void ChannelNotice(int32_t, const std::string& t, TAutoBinColor) override { Notices.push_back(t); }
  void MonitorNotice(const std::string& t, TAutoBinColor) override { Notices.push_back(t); }

  // Off: like ax25-tools' bput, the station takes the file and never
  // confirms its CRC.
  bool Confirms = true;
  // What the station hears from us.
  std::vector<std::string> Hear(const std::string& info) {
    Sender.HandleAutoBinAnswer(1, info);
    Receiver.ProcessAutoBinRx(1, info);
    std::vector<std::string> out = std::exchange(Outbox, {});
    if (!Confirms)
      std::erase_if(out, [](const std::string& s) { return s.size() > 4 && s.rfind("#OK#", 0) == 0 && std::isdigit(static_cast<unsigned char>(s[4])); });
    return out;
  }
  bool Noticed(const std::string& part) const {
    for (const auto& n : Notices)
      if (n.find(part) != std::string::npos) return true;
    return false;
  }
};

// Seeded mt19937, so each seed gives the same bytes on every run. Each byte is the low 8 bits of
// one draw and may be any value, including NUL and CR.
std::string RandomBytes(size_t n, unsigned seed) {
  std::string s(n, '\0');
  std::mt19937 rng(seed);
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

class AutoBinEndToEnd : public testing::Test {
protected:
  // Order matters: the QApplication and the fake TNC exist before the configuration points the
  // program at the TNC's path. Every info frame we send on channel 1 goes through Station.Hear,
  // and its reply is returned to the engine.
  void SetUp() override {
    App();
    ASSERT_TRUE(Tnc.Start());
    ConfigureForFakeTnc(Home.Path(), Tnc.Path());
    AppConfig.Terminal.AutoBinRxEnabled = true;
    AppConfig.Terminal.SevenPlusRxEnabled = false;
    AppConfig.Terminal.SoundEnabled = false;
    // The driver polls one channel per turn: few channels, quick turns.
    AppConfig.Terminal.MaxChannels = 2;
    Poster = std::make_shared<TQtGuiPoster>(qApp);
    Tnc.With([this](TFakeTncEngine& e) {
      e.SetLinkAnswer(1, "0 0 0 0 0 4");
      e.SetCommandAnswer("@B", 1, "500");
      e.SetRemoteStation([this](int, const std::string& info) { return Station.Hear(info); });
    });
  }
  // The form goes first, while the fake TNC still runs.
  void TearDown() override {
    Form.reset();
    Tnc.Stop();
  }
  // Runs the Qt event loop until the predicate holds or the timeout, 60 s by default, passes.
  bool Until(const std::function<bool()>& pred, int timeoutMs = 60000) { return RunEventsUntil(pred, timeoutMs); }
  bool MonitorHas(const std::string& part) const {
    for (const auto& l : Form->State().MonitorLines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  // Saves the whole form and the panel alone into the build folder.
  void Grab(const char* name) {
    Form->grab().save(QString(VANTRELLE_BUILD_DIR) + "/" + name);
    Form->PanelAutoBinStatus->grab().save(QString(VANTRELLE_BUILD_DIR) + "/panel_" + name);
  }
  // A Return key press sent to the input goes through the same key handling as real typing.
  void TypeLine(const std::string& text) {
    Form->Input->setPlainText(QString::fromStdString(text));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(Form->Input, &enter);
  }
  // Reads, under the engine's lock, every info frame the engine recorded on channel 1.
  std::vector<std::string> StationInfos() {
    return Tnc.With([](TFakeTncEngine& e) { return e.Infos(1); });
  }
  // The waits run in order: hostmode, the station's connect, free buffers, a valid status on
  // channel 0, then the connect text.
  void OpenWithStation() {
    Form = std::make_unique<TVantrelleForm>(HostmodeDriverFactory({SystemClock(), Poster}));
    Form->show();
    ASSERT_TRUE(Until([&] { return Form->State().Driver && Form->State().Driver->InHostmode(); }));
    Tnc.With([](TFakeTncEngine& e) { e.RemoteConnect(1, "DL1ABC"); });
    ASSERT_TRUE(Until([&] { return Form->State().FreeBuffers > 0; }));
    ASSERT_TRUE(Until([&] { return Form->State().Channel(0).ChannelStatus.Valid; }));
    // The connect text goes out first; a transfer started before it would
    // carry it inside the file.
    ASSERT_TRUE(Until([&] { return MonitorHas("Begrüßungstext an DL1ABC gesendet"); }));
  }

  TTempDir Home;
  TFakeTnc Tnc;
  TStation Station;
  std::shared_ptr<TQtGuiPoster> Poster;
  std::unique_ptr<TVantrelleForm> Form;
};

TEST_F(AutoBinEndToEnd, SendToTheStationAndReceiveFromIt) {
  OpenWithStation();

  // We send: menu "Datei AutoBin senden" with a chosen file.
  const std::string out = RandomBytes(3000, 1);
  // AutoBinDir is the terminal's own folder; the station stores into its own.
  const std::string outPath = AutoBinDir + "to_station.bin";
  ASSERT_TRUE(WriteFileAtomic(outPath, out, 0644));
  Form->ChooseAutoBinFile = [&] { return outPath; };
  ASSERT_TRUE(Form->SendAutoBinFile->isEnabled());
  Form->SendAutoBinFile->trigger();
  ASSERT_TRUE(Until([&] { return Form->AutoBin().Sender().Send(0).State == abSending; }));
  ASSERT_TRUE(Until([&] { return Form->PanelAutoBinStatus->isVisible() && Form->PanelAutoBinStatus->AutoBinProgressBar->value() > 0; }));
  EXPECT_EQ(Form->PanelAutoBinStatus->AutoBinFileLabel->text().toStdString(), "Sende: to_station.bin");
  // The send menu stays disabled while a send shows on the channel.
  EXPECT_FALSE(Form->SendAutoBinFile->isEnabled());
  Grab("autobin_e2e_sending.png");
  ASSERT_TRUE(Until([&] { return !Form->AutoBin().Sender().Send(0).Active; }));
  EXPECT_EQ(Form->AutoBin().Sender().Send(0).State, abFinished);
  ASSERT_TRUE(Until([&] { return !Form->PanelAutoBinStatus->isVisible(); }));
  EXPECT_TRUE(Form->SendAutoBinFile->isEnabled());
  std::string got;
  Tnc.With([&](TFakeTncEngine&) {
    // The station stores the file under an upper-case name.
    EXPECT_TRUE(Station.Noticed("AutoBin-Empfang abgeschlossen: TO_STATION.BIN"));
    EXPECT_TRUE(ReadWholeFile(Station.Folder.File("TO_STATION.BIN"), got));
  });
  // EXPECT_TRUE rather than EXPECT_EQ keeps a failure from printing thousands of random bytes.
  EXPECT_TRUE(got == out);

  // The station sends; it waits for our "#OK#".
  const std::string in = RandomBytes(700, 2);
  // The station's header goes into our queue at once, under the engine's lock.
  Tnc.With([&](TFakeTncEngine& e) {
    ASSERT_TRUE(WriteFileAtomic(Station.Folder.File("from_station.dat"), in, 0644));
    Station.Sender.StartAutoBinSend(0, Station.Folder.File("from_station.dat"));
    for (auto& piece : std::exchange(Station.Outbox, {})) e.QueueData(1, piece);
  });
  bool panelSeen = false;
  ASSERT_TRUE(Until(
      [&] {
    // The station's own poll tick: one block per turn. Its clock moves
    // only while it sends, so its wait for our "#OK#" cannot run out.
    const bool done = Tnc.With([&](TFakeTncEngine& e) {
      if (Station.Sender.Send(0).State == abSending) Station.Clock.Advance(200);
      Station.Sender.AutoBinSendTick();
      for (auto& piece : std::exchange(Station.Outbox, {})) e.QueueData(1, piece);
      return !Station.Sender.Send(0).Active;
    });
    // The panel is grabbed once, the first time it shows this reception.
    if (!panelSeen && Form->PanelAutoBinStatus->isVisible() &&
        Form->PanelAutoBinStatus->AutoBinFileLabel->text().startsWith("Empfange: ")) {
      panelSeen = true;
      Grab("autobin_e2e_receiving.png");
    }
    return done;
      },
      120000));
  EXPECT_TRUE(panelSeen);
  Tnc.With([&](TFakeTncEngine&) {
    // The station's success notice shows that our confirmation reached it.
    EXPECT_TRUE(Station.Noticed("Datei erfolgreich \xC3\xBC" "bertragen!"));
  });
  ASSERT_TRUE(ReadWholeFile(AutoBinDir + "FROM_STATION.DAT", got));
  EXPECT_TRUE(got == in);
  // The monitor line carries the CRC we compute here over the same bytes.
  EXPECT_TRUE(MonitorHas("AutoBin-Empfang abgeschlossen: FROM_STATION.DAT (CRC " +
                         std::to_string(AutoBinCrc16(0, in)) + " OK)"));
  ASSERT_TRUE(Until([&] { return !Form->PanelAutoBinStatus->isVisible(); }));
  // The header and the file's bytes never reached the terminal.
  for (const auto& line : Form->State().Channel(0).ChannelBuffers)
    EXPECT_EQ(line.find("#BIN#700#"), std::string::npos) << line;
}

TEST_F(AutoBinEndToEnd, ASendSurvivesAnEightSecondTncStallByteExact) {
  OpenWithStation();
  const std::string out = RandomBytes(5000, 3);
  const std::string outPath = AutoBinDir + "stall.bin";
  ASSERT_TRUE(WriteFileAtomic(outPath, out, 0644));
  Form->ChooseAutoBinFile = [&] { return outPath; };
  Form->SendAutoBinFile->trigger();
  // Waits until at least 1500 bytes are out, so the stall hits mid-file.
  ASSERT_TRUE(Until([&] { return Form->AutoBin().Sender().Send(0).BytesSent >= 1500; }));
  const auto start = std::chrono::steady_clock::now();
  Tnc.StallFor(8000);
  // The program must first see that hostmode was lost, then recover with a resync and finish the
  // same send.
  ASSERT_TRUE(Until([&] { return !Form->State().Driver->InHostmode(); }, 30000));  // the loss was seen
  ASSERT_TRUE(Until([&] { return !Form->AutoBin().Sender().Send(0).Active; }, 120000));
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  // The time is printed for reading only; no check rests on it.
  std::printf("[ figures ] AutoBin send of 5000 bytes with an 8 s stall: done %lld ms after the stall began\n",
              static_cast<long long>(took.count()));
  EXPECT_EQ(Form->AutoBin().Sender().Send(0).State, abFinished);
  EXPECT_TRUE(MonitorHas("Resync erfolgreich"));
  std::string got;
  Tnc.With([&](TFakeTncEngine&) {
    EXPECT_TRUE(Station.Noticed("AutoBin-Empfang abgeschlossen: STALL.BIN"));
    EXPECT_FALSE(Station.Noticed("#ABORT#"));
    EXPECT_TRUE(ReadWholeFile(Station.Folder.File("STALL.BIN"), got));
  });
  EXPECT_TRUE(got == out);
  // No info frame to the station says the transfer was aborted.
  for (const auto& i : StationInfos()) EXPECT_EQ(i.find("abgebrochen"), std::string::npos);
}

TEST_F(AutoBinEndToEnd, DisconnectEndsAReception) {
  OpenWithStation();
  // The header announces 100 bytes; only "half of it" follows.
  Tnc.With([&](TFakeTncEngine& e) { e.QueueData(1, "\r#BIN#100#|0#$0#PART.TXT\rhalf of it"); });
  ASSERT_TRUE(Until([&] { return Form->AutoBin().Receiver().Receive(0).State == abReceiving; }));
  Tnc.With([&](TFakeTncEngine& e) { e.RemoteDisconnect(1); });
  ASSERT_TRUE(Until([&] { return Form->AutoBin().Receiver().Receive(0).State == abIdle; }));
  EXPECT_TRUE(MonitorHas("Verbindung getrennt"));
  std::string none;
  // The cut reception leaves no file in AutoBinDir.
  EXPECT_FALSE(ReadWholeFile(AutoBinDir + "PART.TXT", none));
}

TEST_F(AutoBinEndToEnd, TypedLinesAndARemoteAnswerWaitForTheFileOnly) {
  // With remote commands on, the station's "//ECHO" line gets an answer from us while the file is
  // going out.
  AppConfig.Terminal.RemoteEnabled = true;
  OpenWithStation();
  const std::string out = RandomBytes(2000, 3);
  const std::string outPath = AutoBinDir + "log.bin";
  ASSERT_TRUE(WriteFileAtomic(outPath, out, 0644));
  Form->ChooseAutoBinFile = [&] { return outPath; };
  Form->SendAutoBinFile->trigger();
  ASSERT_TRUE(Until([&] { return Form->AutoBin().Sender().Send(0).State == abSending; }));
  const auto typed = std::chrono::steady_clock::now();
  TypeLine("Moin, die Datei kommt");
  Tnc.With([](TFakeTncEngine& e) { e.QueueData(1, "//ECHO waehrend der Datei\r"); });
  ASSERT_TRUE(Until([&] {
    const auto& b = Form->State().Channel(0).ChannelBuffers;
    return std::find(b.begin(), b.end(), "//ECHO waehrend der Datei") != b.end();
  }));
  // If the file had already ended, the order checks below would prove nothing, so the test stops
  // here.
  ASSERT_EQ(Form->AutoBin().Sender().Send(0).State, abSending) << "the file went too fast to type into";
  TypeLine("und noch eine Zeile");
  // The 7PLUS send menu is disabled while the AutoBin send holds the channel.
  EXPECT_FALSE(Form->findChild<QAction*>("MenuSevenPlusSend")->isEnabled());

  ASSERT_TRUE(Until([&] {
    for (const auto& i : StationInfos())
      if (i.find("und noch eine Zeile\r") != std::string::npos) return true;
    return false;
  }));
  const auto waited =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - typed).count();
  // Stored in gtest's XML output as well as printed.
  RecordProperty("held_text_waited_ms", static_cast<int>(waited));
  std::printf("held text waited %lld ms behind the file\n", static_cast<long long>(waited));
  // The confirmation comes after the held text: the file no longer owned
  // the channel once the TNC had its last block.
  ASSERT_TRUE(Until([&] { return Form->AutoBin().Sender().Send(0).State == abFinished; }));
  std::string got;
  Tnc.With([&](TFakeTncEngine&) {
    EXPECT_TRUE(Station.Noticed("AutoBin-Empfang abgeschlossen: LOG.BIN"));
    EXPECT_TRUE(ReadWholeFile(Station.Folder.File("LOG.BIN"), got));
  });
  EXPECT_TRUE(got == out);  // nothing landed inside the file: the station's CRC matched
  EXPECT_TRUE(std::any_of(Form->State().Channel(0).ChannelBuffers.begin(),
                          Form->State().Channel(0).ChannelBuffers.end(), [](const std::string& l) {
                            return l.rfind("<VN>: Datei erfolgreich \xC3\xBC" "bertragen! (CRC=", 0) == 0;
                          }));
  // Header and blocks first, then the held text in the order it was given.
  std::string all;
  for (const auto& i : StationInfos()) all += i;
  const size_t file = all.find(out);
  ASSERT_NE(file, std::string::npos);
  const size_t first = all.find("Moin, die Datei kommt\r");
  const size_t echo = all.find("\rwaehrend der Datei\r\n");
  const size_t last = all.find("und noch eine Zeile\r");
  // The first typed line starts only after the file's last byte, then the echo answer and the
  // second line follow in the order given.
  EXPECT_GE(first, file + out.size());
  EXPECT_LT(first, echo);
  EXPECT_LT(echo, last);
  EXPECT_NE(last, std::string::npos);
}

// A receiver that never confirms (ax25-tools' bput): once the TNC has the
// file's last block the channel is free: a typed line goes out at once and
// both send menus are usable, while the wait for the confirmation goes on.
// Then the station sends a file and the panel shows that reception; then
// it sends control bytes, which the pane shows as symbols.
TEST_F(AutoBinEndToEnd, AReceiverThatNeverConfirmsLeavesTheChannelFree) {
  // Set under the engine's lock, because Hear runs from the engine's hook.
  Tnc.With([&](TFakeTncEngine&) { Station.Confirms = false; });
  OpenWithStation();
  const std::string out = RandomBytes(2500, 7);
  const std::string outPath = AutoBinDir + "send1.bin";
  ASSERT_TRUE(WriteFileAtomic(outPath, out, 0644));
  Form->ChooseAutoBinFile = [&] { return outPath; };
  Form->SendAutoBinFile->trigger();
  // ChannelFreed is set before the send ends: it stays Active in abWaitingFinalAck.
  ASSERT_TRUE(Until([&] { return Form->AutoBin().Sender().Send(0).ChannelFreed; }));
  Tnc.With([&](TFakeTncEngine&) { EXPECT_TRUE(Station.Noticed("AutoBin-Empfang abgeschlossen: SEND1.BIN")); });
  const TAutobinSend& send = Form->AutoBin().Sender().Send(0);
  EXPECT_TRUE(send.Active);
  EXPECT_EQ(send.State, abWaitingFinalAck);
  QAction* sevenPlus = Form->findChild<QAction*>("MenuSevenPlusSend");
  // The panel hides and both send menus come back although the send still waits.
  ASSERT_TRUE(Until([&] { return !Form->PanelAutoBinStatus->isVisible(); }));
  EXPECT_TRUE(Form->SendAutoBinFile->isEnabled());
  EXPECT_TRUE(sevenPlus->isEnabled());

  const auto typed = std::chrono::steady_clock::now();
  TypeLine("Nach der Datei");
  ASSERT_TRUE(Until([&] {
    for (const auto& i : StationInfos())
      if (i.find("Nach der Datei\r") != std::string::npos) return true;
    return false;
  }));
  const auto waited =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - typed).count();
  std::printf("typed line reached the station %lld ms after Enter\n", static_cast<long long>(waited));
  RecordProperty("typed_line_ms", static_cast<int>(waited));
  EXPECT_TRUE(send.Active) << "the wait for the confirmation goes on";
  std::string all;
  for (const auto& i : StationInfos()) all += i;
  // The typed line reached the station after the file's bytes.
  EXPECT_GT(all.find("Nach der Datei\r"), all.find(out));

  // The station sends a file of its own; the panel shows its reception.
  const std::string in = RandomBytes(1500, 8);
  Tnc.With([&](TFakeTncEngine& e) {
    ASSERT_TRUE(WriteFileAtomic(Station.Folder.File("recv2.dat"), in, 0644));
    Station.Sender.StartAutoBinSend(0, Station.Folder.File("recv2.dat"));
    for (auto& piece : std::exchange(Station.Outbox, {})) e.QueueData(1, piece);
  });
  bool panelSeen = false;
  ASSERT_TRUE(Until(
      [&] {
        const bool done = Tnc.With([&](TFakeTncEngine& e) {
          // Halfway the station pauses until the panel has shown it.
          if (!panelSeen && Station.Sender.Send(0).BytesSent >= 640) return false;
          if (Station.Sender.Send(0).State == abSending) Station.Clock.Advance(200);
          Station.Sender.AutoBinSendTick();
          for (auto& piece : std::exchange(Station.Outbox, {})) e.QueueData(1, piece);
          return !Station.Sender.Send(0).Active;
        });
        if (!panelSeen && Form->PanelAutoBinStatus->isVisible()) {
          // The label names the station's file in upper case.
          EXPECT_EQ(Form->PanelAutoBinStatus->AutoBinFileLabel->text().toStdString(), "Empfange: RECV2.DAT");
          if (Form->PanelAutoBinStatus->AutoBinProgressBar->value() > 0) {
            panelSeen = true;
            Grab("autobin_reception_after_send.png");
          }
        }
        return done;
      },
      120000));
  EXPECT_TRUE(panelSeen);
  std::string got;
  ASSERT_TRUE(ReadWholeFile(AutoBinDir + "RECV2.DAT", got));
  EXPECT_TRUE(got == in);
  // Data of the incoming file does not end the send that waits for its confirmation.
  EXPECT_TRUE(send.Active) << "the reception's bytes are no answer to the waiting send";

  // Control bytes and a direction override from the station.
  Tnc.With([&](TFakeTncEngine& e) {
    // The NUL is appended as a char, since a literal converted to std::string would end at it.
    e.QueueData(1, std::string("\x1b[31mROT\x1b[0m \x07Glocke ") + '\0' + "NUL \x7f" "DEL \xE2\x80\xAE" "txet sträwkcür\r");
  });
  // Each control byte and the direction override are shown as named symbols; the text after the
  // override stays as received.
  const std::string shown = "<ESC>[31mROT<ESC>[0m <BEL>Glocke <NUL>NUL <DEL>DEL <U+202E>txet sträwkcür";
  ASSERT_TRUE(Until([&] {
    // Pending text is flushed into the pane before its lines are read.
    Form->FlushPanes();
    const TTerminalPane* pane = Form->SynEditOutput;
    for (int l = 0; l < pane->ShownLines(); ++l)
      if (pane->LineText(l).toStdString() == shown) return true;
    return false;
  }));
  TTerminalPane* pane = Form->SynEditOutput;
  int line = 0;
  while (pane->LineText(line).toStdString() != shown) ++line;
  // The clipboard is cleared first, so stale text cannot pass; copying the whole line must give
  // the symbols exactly as shown.
  pane->Select({line, 0}, {line, static_cast<int>(pane->LineText(line).size())});
  QApplication::clipboard()->clear();
  pane->CopySelection();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), shown);
  Form->grab().save(QString(VANTRELLE_BUILD_DIR) + "/pane_station_control_bytes.png");
  pane->grab().save(QString(VANTRELLE_BUILD_DIR) + "/pane_only_station_control_bytes.png");
}

}  // namespace

// The session on the real host-mode driver, whose line is an in-memory
// FakeTnc firmware; the worker, the opener and the test thread (standing in
// for the GUI thread) run side by side.
#include "SessionOnRealDriver.h"
#include "common/AtomicFile.h"
#include "terminal/core/connect/ConnectControl.h"
#include "terminal/core/session/AutoBinTransfers.h"
#include "terminal/core/session/TerminalDriverAdapter.h"
#include "tests/driver/TestDrivers.h"
#include "transfer/core/uAutoBin.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <random>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Fixture that runs the session on a TFakeLinkDriver over the in-memory TFakeTncTransport. Each
// MakeDriver call wraps a new link driver in the adapter and keeps a raw pointer to it, so tests
// can reach queue controls (HoldSending, TxQueueCount, ClearTxQueue) that ITerminalDriver does not
// offer.
class SessionOnDriverTest : public TSessionOnRealDriver {
protected:
  // Reads Line when called, so a test that swaps Line gets its new firmware on the next open.
  std::unique_ptr<ITerminalDriver> MakeDriver() override {
    auto d = std::make_unique<TFakeLinkDriver>(Line, TDriverEnv{ClockPtr, Pump});
    // The adapter takes ownership. LinkDriver only stays usable while the session holds that
    // adapter.
    LinkDriver = d.get();
    return std::make_unique<TTerminalDriverAdapter>(std::move(d));
  }
  // Runs fn on the fake firmware's engine through Line->With and returns its result. The test
  // scripts and reads the TNC only this way, because the driver's worker uses the same line.
  template <class F>
  auto Tnc(F&& fn) {
    return Line->With(std::forward<F>(fn));
  }
  // Matches a whole monitor line, not a part of one.
  bool MonitorHas(const std::string& s) const {
    const auto m = View.MonitorTexts();
    return std::find(m.begin(), m.end(), s) != m.end();
  }

  std::shared_ptr<TFakeTncTransport> Line = std::make_shared<TFakeTncTransport>();
  TFakeLinkDriver* LinkDriver = nullptr;  // the one the factory made last
};

// Panel view that ignores every call, so TAutoBinTransfers can run without a window.
struct TNoPanel : IAutoBinPanelView {
  void ShowAutoBinPanel(const TAutoBinPanelModel&) override {}
  void SetSendAutoBinFileEnabled(bool) override {}
};

TEST_F(SessionOnDriverTest, OpenTrafficResyncAndClose) {
  Session->MenuTNCOpenClick();
  // The open runs off the test thread. Turn until the opener has ended.
  ASSERT_TRUE(TurnUntil([&] { return !Session->OpenRunning(); }));
  ASSERT_TRUE(MonitorHas("*** TNC verbunden – Hostmode aktiv ***"));
  // The init may still be going out after the open has ended. Wait for its last command, "Y 4".
  ASSERT_TRUE(TurnUntil([&] {
    return Tnc([](TFakeTncEngine& e) {
      const auto& c = e.Commands(0);
      return std::find(c.begin(), c.end(), "Y 4") != c.end();
    });
  }));
  const auto init = Tnc([](TFakeTncEngine& e) { return e.Commands(0); });
  // The first seven commands on channel 0 are the init list in this order. Status queries may
  // follow them.
  ASSERT_GE(init.size(), 7u);
  EXPECT_EQ(std::vector<std::string>(init.begin(), init.begin() + 7),
            (std::vector<std::string>{"M USIC", "E 1", "U 0", "T 30", "R 1", "I MYCALL", "Y 4"}));

  // Script a connected link on TNC channel 1, one data line and one monitor frame, all handled on
  // the next polls.
  Tnc([](TFakeTncEngine& e) {
    e.SetLinkAnswer(1, "0 0 1 0 0 4");
    e.RemoteConnect(1, "DL1ABC");
    e.QueueData(1, "Hallo vom Funk\r");
    e.QueueMonitor("fm DL1ABC to CQ ctl UI^ pid F0", "cq cq");
  });
  // TNC channel 1 lands in window channel 0. The caption "1:…" at Captions[0] shows the same
  // one-off shift.
  ASSERT_TRUE(TurnUntil([&] { return !State.Channel(0).ChannelBuffers.empty(); }));
  EXPECT_EQ(State.Channel(0).ChannelBuffers, (TTextLines{"Hallo vom Funk"}));
  // The monitor header and its info text arrive joined on a single line.
  ASSERT_TRUE(TurnUntil([&] { return MonitorHas("fm DL1ABC to CQ ctl UI^ pid F0cq cq"); }));
  ASSERT_TRUE(TurnUntil([&] { return View.Panels[7] == "Link: Information Transfer"; }));
  // Panels 4 and 7 come from the link answer scripted above.
  EXPECT_EQ(View.Panels[4], "Not Sent PA: 1");
  ASSERT_TRUE(TurnUntil([&] { return View.Captions[0].first == "1:DL1ABC"; }));

  // Resync is reported in the monitor and sets panel 7 back to "Hostmode OK".
  Session->MenuResyncClick();
  ASSERT_TRUE(TurnUntil([&] { return MonitorHas("*** Resync erfolgreich ***"); }));
  EXPECT_EQ(View.Panels[7], "Hostmode OK");

  // This firmware refuses a text this long: its answer still reaches the
  // monitor before the link closes.
  AppConfig.TNC.Deinit = "U 1 \"" + std::string(100, 'x') + "\", M N, U 1 \"bin weg, 73\"";
  // The close is synchronous. When it returns, the driver is gone and the firmware's refusal is
  // already in the monitor.
  Session->MenuTNCCloseClick();
  EXPECT_FALSE(State.Driver);
  const auto mon = View.MonitorTexts();
  EXPECT_TRUE(std::any_of(mon.begin(), mon.end(),
                          [](const std::string& l) { return l.find("MESSAGE TOO LONG") != std::string::npos; }));
  // The refused long text does not stop the list: the remaining deinit commands go out, and "JHOST
  // 0" comes last.
  const auto cmds = Tnc([](TFakeTncEngine& e) { return e.Commands(0); });
  ASSERT_GE(cmds.size(), 3u);
  // The deinit list reaches the TNC before host mode is left.
  EXPECT_EQ(std::vector<std::string>(cmds.end() - 3, cmds.end()),
            (std::vector<std::string>{"M N", "U 1 bin weg, 73", "JHOST 0"}));
  EXPECT_FALSE(Tnc([](TFakeTncEngine& e) { return e.InHostmode(); }));
}

// The station on channel 1 leaves while the open runs (the first ~1.4 s of
// a start): the state query finds the channel free, and the TNC's
// "DISCONNECTED" that follows ends the link the window kept from the run
// before: the notices, the history and the kept call say so.
TEST_F(SessionOnDriverTest, AStationThatLeftWhileTheOpenRanIsAnnouncedAsGone) {
  // Refuses every connect dialog and drops messages. The kept link is ended without any user
  // interaction.
  struct TNoDialogs : IConnectDialogs {
    bool ShowConnectDialog(const TConnectDialogRequest&, std::string&, std::string&) override { return false; }
    void ShowMessage(const std::string&) override {}
  } dialogs;
  // The real connect control, so the notices, history line and cleared calls come from the
  // program's own code.
  TConnectControl connect(State, View, Output, Clock, dialogs);
  Session->OnConnect = [&](int32_t ch, const std::string& call) { connect.HandleConnect(ch, call); };
  Session->OnDisconnect = [&](int32_t ch) { connect.HandleDisconnect(ch); };
  // The state as the run before left it: the call kept in the window and in the config, and a
  // connect line in the channel's history.
  State.Channel(0).ChannelRemoteCalls = "N0BBB";
  AppConfig.RemoteCalls[0] = "N0BBB";
  Output.AddChannelText(0, "<VN>: Kanal 1 verbunden mit N0BBB am 16.12.2026 um 12:00 Uhr.\r", 0);
  // The firmware already has the link up and then loses it before the session opens.
  Tnc([](TFakeTncEngine& e) {
    e.SetHostmode(true);
    e.RemoteConnect(1, "N0BBB");
    e.Feed(std::string("\x01\x01\x00G", 4));  // the run before took the connect
    e.RemoteDisconnect(1);
  });
  Session->MenuTNCOpenClick();
  // The state query finds channel 1 free, and the following DISCONNECTED ends the kept link.
  ASSERT_TRUE(TurnUntil([&] { return MonitorHas("*** Kanal 1 getrennt von N0BBB ***"); }));
  const auto& lines = State.Channel(0).ChannelBuffers;
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
    return l.rfind("<VN>: Verbindung mit N0BBB beendet am ", 0) == 0;
  }));
  // The kept call is cleared in both places: the channel and the saved config.
  EXPECT_TRUE(State.Channel(0).ChannelRemoteCalls.empty());
  EXPECT_TRUE(AppConfig.RemoteCalls[0].empty());
  // The callbacks capture locals of this test. Clear them before those locals die, since the
  // session lives on in the fixture.
  Session->OnConnect = nullptr;
  Session->OnDisconnect = nullptr;
}

// Both cases use the program's own driver factory, and the failure text must carry the port and
// the system's reason.
TEST_F(SessionOnDriverTest, AFailedOpenNamesTheDeviceOrAddressAndTheReason) {
  // The drivers the program makes, on a device that is not there and a
  // server that is not running.
  Session->FormClose();
  // Close the fixture's session first, then replace it with one that makes real drivers from
  // AppConfig.
  Session = std::make_unique<TTncSession>(State, View, Output, Clock, HostmodeDriverFactory({ClockPtr, Pump}), Pump);
  // Binding to port 0 makes the kernel choose a free loopback port. Reading it and closing the
  // socket leaves a port where nothing listens, so the connect is refused.
  const int nobody = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(nobody, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
  socklen_t len = sizeof(a);
  ::getsockname(nobody, reinterpret_cast<sockaddr*>(&a), &len);
  const std::string server = "127.0.0.1:" + std::to_string(ntohs(a.sin_port));
  ::close(nobody);
  // A path in the fresh folder that nothing creates, so opening it fails with "not found".
  const std::string device = Home.File("ttyUSB0");
  // Kind is the value written to AppConfig.V24.Transport. Why is the reason expected after
  // "Transport konnte nicht geöffnet werden: ".
  struct TCase {
    int32_t Kind;
    std::string Port, Why;
  };
  for (const TCase& c : {TCase{1, device, device + ": Datei oder Verzeichnis nicht gefunden"},
                         TCase{4, server, server + ": Verbindung verweigert"}}) {
    SCOPED_TRACE(c.Port);
    AppConfig.V24.Transport = c.Kind;
    AppConfig.V24.Port = c.Port;
    Session->MenuTNCCloseClick();  // the next open makes the driver of this kind
    Session->MenuTNCOpenClick();
    // Wait for both the opener's end and its message, because the message is posted from the
    // opener.
    ASSERT_TRUE(TurnUntil([&] { return !Session->OpenRunning() && MonitorHas("Transport konnte nicht ge\xC3\xB6" "ffnet werden: " + c.Why); }));
    // The status panel shows the reason alone, without the prefix.
    EXPECT_EQ(View.Panels[7], c.Why);
    // Each failed open also adds the hint line about power, cable or a busy port.
    EXPECT_TRUE(MonitorHas("[TNC] \xC3\x96" "ffnen fehlgeschlagen \xE2\x80\x93 TNC aus? Kabel? Port von anderem Programm belegt?"));
  }
}

TEST_F(SessionOnDriverTest, OpenThatFailsAndCloseWhileProbing) {
  // The transport's open fails outright, so the opener ends on its own.
  Line->SetOpenFails(true);
  Session->MenuTNCOpenClick();
  ASSERT_TRUE(TurnUntil([&] { return !Session->OpenRunning(); }));
  // Panel 7 reports the unreachable TNC.
  EXPECT_EQ(View.Panels[7], "TNC nicht erreichbar");
  EXPECT_TRUE(MonitorHas("Transport konnte nicht geöffnet werden"));

  // A TNC that never answers: the close must not wait for the probing.
  Line->SetOpenFails(false);
  // A silent firmware leaves the probe without an answer, so the open keeps running.
  Tnc([](TFakeTncEngine& e) { e.SetSilent(true); });
  Session->MenuTNCOpenClick();
  // Right after the click the opener is still busy, because nothing has turned yet.
  ASSERT_TRUE(Session->OpenRunning());
  // The close must return without waiting for the probe. Afterwards nothing runs and no driver is
  // left.
  Session->MenuTNCCloseClick();
  EXPECT_FALSE(Session->OpenRunning());
  EXPECT_FALSE(State.Driver);
  // Deliver whatever the abandoned opener posted. None of it may add a line after the close's
  // notice.
  Pump->Pump();
  EXPECT_EQ(View.MonitorTexts().back(), "*** TNC getrennt ***");
}


// After the firmware restarts, the session re-sends its init, and the bar shows the call once it
// is set again.
TEST_F(SessionOnDriverTest, ATncThatRestartedIsSetUpAgainAndTheBarShowsItsCall) {
  Session->MenuTNCOpenClick();
  ASSERT_TRUE(TurnUntil([&] { return !Session->OpenRunning(); }));
  // The call in the firmware means the first init is done.
  ASSERT_TRUE(TurnUntil([&] { return Tnc([](TFakeTncEngine& e) { return e.OwnCallSign() == "MYCALL"; }); }));
  // Remember how many commands came before the restart, so only the later ones are checked.
  const size_t initBefore = Tnc([](TFakeTncEngine& e) { return e.Commands(0).size(); });

  // A cold restart: terminal mode, no call, monitor off.
  Tnc([](TFakeTncEngine& e) { e.RebootIntoTerminalMode(); });
  // The restart notice and a successful resync are both expected.
  ASSERT_TRUE(TurnUntil([&] { return MonitorHas("*** TNC neu gestartet – sende Init erneut ***"); }));
  EXPECT_TRUE(MonitorHas("*** Resync erfolgreich ***"));
  // Panel 0 gets the call back after the second init. Earlier it showed "kein Rufzeichen" (checked
  // via PanelHistory below).
  ASSERT_TRUE(TurnUntil([&] { return View.Panels[0] == "MYCALL"; }));
  const auto cmds = Tnc([](TFakeTncEngine& e) { return e.Commands(0); });
  // The commands sent since the restart.
  const std::vector<std::string> again(cmds.begin() + static_cast<long>(initBefore), cmds.end());
  // The full init list, then one "M" and one "I".
  const std::vector<std::string> want = {"M USIC", "E 1", "U 0", "T 30", "R 1", "I MYCALL", "Y 4", "M", "I"};
  // The driver's own question first, then the whole init again. The
  // window's status queries of a tick that came before the restart was
  // handled may stand between the two.
  ASSERT_FALSE(again.empty());
  // The driver's own "I" question comes first.
  EXPECT_EQ(again.front(), "I");
  // The distance check keeps the slice below inside the vector.
  const auto init = std::find(again.begin(), again.end(), want.front());
  ASSERT_GE(std::distance(init, again.end()), static_cast<long>(want.size())) << testing::PrintToString(again);
  // Between that question and the init, only the window's status queries "M", "@B" or "L" may
  // appear.
  for (auto it = again.begin() + 1; it != init; ++it) EXPECT_TRUE(*it == "M" || *it == "@B" || *it == "L") << *it;
  EXPECT_EQ(std::vector<std::string>(init, init + static_cast<long>(want.size())), want);
  EXPECT_EQ(Tnc([](TFakeTncEngine& e) { return e.MonitorMode(); }), "USIC");
  // The bar showed what the TNC held before it was set up again.
  EXPECT_NE(std::find(View.PanelHistory[0].begin(), View.PanelHistory[0].end(), "kein Rufzeichen"),
            View.PanelHistory[0].end());

  // A plain resync of a TNC that kept its setup sends nothing again.
  Session->MenuResyncClick();
  // The second resync is the plain one from the menu.
  ASSERT_TRUE(TurnUntil([&] {
    const auto m = View.MonitorTexts();
    return std::count(m.begin(), m.end(), "*** Resync erfolgreich ***") == 2;
  }));
  // Wait until its "I" question went out. The restart notice still appears only once, so no second
  // init was sent.
  ASSERT_TRUE(TurnUntil([&] { return Tnc([](TFakeTncEngine& e) { return e.Commands(0).back() == "I"; }); }));
  const auto m = View.MonitorTexts();
  EXPECT_EQ(std::count(m.begin(), m.end(), "*** TNC neu gestartet – sende Init erneut ***"), 1);
}

// A link the TNC already held from the run before is adopted silently: OnConnect never fires, but
// its end still calls OnDisconnect.
TEST_F(SessionOnDriverTest, ALinkKeptFromTheRunBeforeIsNoNewConnect) {
  std::vector<std::string> connects, disconnects;
  Session->OnConnect = [&](int32_t ch, const std::string& call) { connects.push_back(std::to_string(ch) + call); };
  Session->OnDisconnect = [&](int32_t ch) { disconnects.push_back(std::to_string(ch)); };
  // Up and shown by the run before: the TNC holds no message for it.
  Tnc([](TFakeTncEngine& e) {
    // Bring the link up, then feed the firmware until channel 2 has nothing queued, so the new run
    // finds no connect message waiting.
    e.SetHostmode(true);
    e.RemoteConnect(2, "DL1ABC");
    while (e.QueuedFrames(2) > 0) e.Feed(std::string("\x02\x01\x00G", 4));
    e.SetHostmode(false);
  });
  Session->MenuTNCOpenClick();
  ASSERT_TRUE(TurnUntil([&] { return !Session->OpenRunning(); }));
  // The state query shows the kept link in the caption of window channel 1.
  ASSERT_TRUE(TurnUntil([&] { return View.Captions[1].first == "2:DL1ABC"; }));
  // A resync must not turn the kept link into a new connect either.
  Session->MenuResyncClick();
  ASSERT_TRUE(TurnUntil([&] { return MonitorHas("*** Resync erfolgreich ***"); }));
  Tnc([](TFakeTncEngine& e) { e.QueueData(2, "weiter im Text\r"); });
  // Data flows on the kept link, and still no connect has been reported.
  ASSERT_TRUE(TurnUntil([&] { return !State.Channel(1).ChannelBuffers.empty(); }));
  EXPECT_TRUE(connects.empty());
  Tnc([](TFakeTncEngine& e) { e.RemoteDisconnect(2); });
  ASSERT_TRUE(TurnUntil([&] { return !disconnects.empty(); }));
  // OnDisconnect gets the TNC channel number 2, exactly once.
  EXPECT_EQ(disconnects, std::vector<std::string>{"2"});
  EXPECT_TRUE(connects.empty());
}


TEST_F(SessionOnDriverTest, TheDefaultDeinitIsTakenByTheFirmware) {
  Session->MenuTNCOpenClick();
  ASSERT_TRUE(TurnUntil([&] { return !Session->OpenRunning(); }));
  ASSERT_TRUE(TurnUntil([&] { return Tnc([](TFakeTncEngine& e) { return e.OwnCallSign() == "MYCALL"; }); }));
  // Count the error answers before the close, so only the close's own answers are compared.
  const int errorsBefore = Tnc([](TFakeTncEngine& e) { return e.ErrorAnswers(); });
  Session->MenuTNCCloseClick();
  EXPECT_EQ(Tnc([](TFakeTncEngine& e) { return e.ErrorAnswers(); }), errorsBefore);
  const auto cmds = Tnc([](TFakeTncEngine& e) { return e.Commands(0); });
  ASSERT_GE(cmds.size(), 3u);
  // The default unattended text is the second-to-last command, and the firmware takes it without
  // an error.
  EXPECT_EQ(cmds[cmds.size() - 2], "U 1 Terminal zur Zeit offline. Bitte hinterlasse eine Nachricht in der BBS.");
}

// A block refused by a full queue must not advance BytesSent or Percent. It is offered again once
// there is room, and the file arrives whole.
TEST_F(SessionOnDriverTest, AnAutoBinBlockRefusedByAFullQueueIsSentAgainAndTheStationGetsTheWholeFile) {
  TTempDir folder;
  TNoPanel panel;
  auto transfers = std::make_shared<TAutoBinTransfers>(State, Output, Clock, panel, folder.Path());
  Session->SetAutoBinStages(transfers);
  // 808 bytes: six 128-byte blocks plus a 40-byte tail. The fixed seed makes the binary content
  // the same on every run.
  std::string data(6 * 128 + 40, '\0');
  std::mt19937 rng(7);
  for (auto& c : data) c = static_cast<char>(rng());
  const std::string path = folder.File("block.bin");
  ASSERT_TRUE(WriteFileAtomic(path, data, 0644));

  // The station takes the file as a receiver does: "#OK#" to the header,
  // then its CRC once the announced bytes are in.
  bool headerSeen = false;
  std::string got;  // under the FakeTnc's lock
  // "@B" answers 500 free buffers, and the link answer marks channel 1 as not busy.
  Tnc([&](TFakeTncEngine& e) {
    e.SetLinkAnswer(1, "0 0 0 0 0 4");
    e.SetCommandAnswer("@B", 1, "500");
    // The station acknowledges the header only if it names the exact size. After that it collects
    // the data and returns the CRC once exactly data.size() bytes are in.
    e.SetRemoteStation([&](int, const std::string& info) -> std::vector<std::string> {
      if (!headerSeen) {
        headerSeen = info.find("#BIN#" + std::to_string(data.size()) + "#") != std::string::npos;
        return headerSeen ? std::vector<std::string>{"#OK#\r"} : std::vector<std::string>{};
      }
      got += info;
      if (got.size() != data.size()) return {};
      return {"#OK#" + std::to_string(AutoBinCrc16(0, got)) + "\r"};
    });
  });
  Session->MenuTNCOpenClick();
  ASSERT_TRUE(TurnUntil([&] { return !Session->OpenRunning(); }));
  ASSERT_NE(LinkDriver, nullptr);
  Tnc([](TFakeTncEngine& e) { e.RemoteConnect(1, "DL1ABC"); });
  // The sender needs a known buffer count as well as the connected link before it queues.
  ASSERT_TRUE(TurnUntil([&] { return State.FreeBuffers > 0 && State.Driver->GetChannelStatus(1).Connected; }));

  // Window channel 0 sends over TNC channel 1.
  transfers->StartAutoBinSend(0, path);
  ASSERT_TRUE(TurnUntil([&] { return transfers->Sender().Send(0).State == abSending; }));
  // Without a tick the sender queues nothing more: once what it queued is
  // out, the worker is held and the queue filled up to its limit.
  ASSERT_TRUE(WaitFor([&] { return LinkDriver->TxQueueCount() == 0; }));
  // With the worker held, filler commands on channel 2 fill the driver queue to kTxQueueLimit, so
  // the next SendBinary is refused.
  LinkDriver->HoldSending.store(true);
  while (LinkDriver->TxQueueCount() < kTxQueueLimit) LinkDriver->SendCommand(2, "b");
  // Progress before the refusal, used to check that a refused block counts for nothing.
  const int64_t sentBefore = transfers->Sender().Send(0).BytesSent;
  const int32_t percentBefore = transfers->Sender().Send(0).Percent;
  ASSERT_LT(sentBefore, static_cast<int64_t>(data.size()));
  const std::string refusal = "Sendepuffer voll: 128 Bytes f\xC3\xBCr Kanal 1 nicht gesendet";
  ASSERT_TRUE(TurnUntil([&] { return MonitorHas(refusal); }));
  // One more tick brings another refusal, and the numbers still do not move.
  Turn();  // and refused once more
  EXPECT_EQ(transfers->Sender().Send(0).State, abSending);
  EXPECT_EQ(transfers->Sender().Send(0).BytesSent, sentBefore);
  EXPECT_EQ(transfers->Sender().Send(0).Percent, percentBefore);

  // Room again (the filler was never the station's): the send goes on.
  LinkDriver->ClearTxQueue();
  // Clearing the filler and letting the worker run makes room again.
  LinkDriver->HoldSending.store(false);
  ASSERT_TRUE(TurnUntil([&] { return !transfers->Sender().Send(0).Active; }));
  EXPECT_EQ(transfers->Sender().Send(0).State, abFinished);
  // Read under the firmware's lock, because the station callback writes got there.
  EXPECT_TRUE(Tnc([&](TFakeTncEngine&) { return got == data; }));
  const auto& lines = State.Channel(0).ChannelBuffers;
  // The success line carries the CRC of the whole file, which the station's CRC had to match.
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "<VN>: Datei erfolgreich \xC3\xBC" "bertragen! (CRC=" + std::to_string(AutoBinCrc16(0, data)) + ")."),
            lines.end());
}

// A cut write of a 300-char line leads to a resync. The line is named whole once, and none of it
// reaches the station afterwards.
TEST_F(SessionOnDriverTest, ALineWhoseFirstBlockWasCutIsNamedWholeOnceAndNothingOfItFollows) {
  Session->MenuTNCOpenClick();
  ASSERT_TRUE(TurnUntil([&] { return !Session->OpenRunning(); }));
  Tnc([](TFakeTncEngine& e) { e.RemoteConnect(1, "DL1ABC"); });
  ASSERT_TRUE(TurnUntil([&] { return State.Driver->GetChannelStatus(1).Connected; }));
  const std::string line(300, 'x');
  // Cut the write that carries 250 consecutive 'x', which is the line's first block.
  Line->CutWriteWhen([](const std::string& w) { return w.find(std::string(250, 'x')) != std::string::npos; });
  State.Outgoing.SendTyped(1, line + "\r");
  ASSERT_TRUE(TurnUntil([&] { return MonitorHas("*** Resync erfolgreich ***"); }));
  // A line typed after the resync must go out on its own.
  State.Outgoing.SendTyped(1, "danach\r");
  ASSERT_TRUE(TurnUntil([&] {
    return Tnc([](TFakeTncEngine& e) { return !e.Infos(1).empty(); });
  }));
  // The station receives only the later line, with nothing of the cut one.
  EXPECT_EQ(Tnc([](TFakeTncEngine& e) { return e.Infos(1); }), std::vector<std::string>{"danach\r"});
  // The channel wraps at its width: the lines joined.
  std::string shown;
  // Join the wrapped lines so the notice can be searched as one piece.
  for (const auto& l : State.Channel(0).ChannelBuffers) shown += l;
  const std::string named =
      "*** Nicht gesendet (Schreiben zum TNC abgebrochen, der Anfang kann die Station erreicht haben): " + line + " ***";
  EXPECT_NE(shown.find(named), std::string::npos) << shown;
  // find and rfind agree only if "Nicht gesendet" occurs exactly once.
  EXPECT_EQ(shown.find("Nicht gesendet"), shown.rfind("Nicht gesendet"));  // once
}

// A 400-char line waiting for channel room is dropped as one unit when its first write is cut.
TEST_F(SessionOnDriverTest, ALongLineWaitingForRoomIsOneUnitWhenItsWriteIsCut) {
  Session->MenuTNCOpenClick();
  ASSERT_TRUE(TurnUntil([&] { return !Session->OpenRunning(); }));
  Tnc([](TFakeTncEngine& e) { e.RemoteConnect(1, "DL1ABC"); });
  ASSERT_TRUE(TurnUntil([&] { return State.Driver->GetChannelStatus(1).Connected; }));
  // The channel's room in the driver is nearly used up by the station's
  // output: one block is left.
  LinkDriver->HoldSending.store(true);
  // While held, queue one info fewer than kChannelTxLimit, so exactly one block of room is left.
  for (size_t i = 1; i < kChannelTxLimit; ++i) ASSERT_TRUE(State.Driver->SendInfo(1, "s"));
  ASSERT_EQ(State.Driver->TxRoom(1), 1u);
  const std::string line(400, 'x');
  // The line needs more than one block, so part of it waits for room in the session.
  State.Outgoing.SendTyped(1, line + "\r");
  // Set the cut after the line is queued and before sending resumes, so the first written block is
  // the one cut.
  Line->CutWriteWhen([](const std::string& w) { return w.find(std::string(250, 'x')) != std::string::npos; });
  LinkDriver->HoldSending.store(false);
  ASSERT_TRUE(TurnUntil([&] { return MonitorHas("*** Resync erfolgreich ***"); }));
  // Wait until nothing is held or queued, so the next line cannot travel with leftovers of the cut
  // one.
  ASSERT_TRUE(TurnUntil([&] { return !State.Outgoing.HoldingAny() && State.Driver->TxQueueCount() == 0; }));
  State.Outgoing.SendTyped(1, "danach\r");
  ASSERT_TRUE(TurnUntil([&] {
    return Tnc([](TFakeTncEngine& e) { return !e.Infos(1).empty() && e.Infos(1).back() == "danach\r"; });
  }));
  // Only one write was cut, and no info at the station contains any 'x', neither the cut block nor
  // the rest.
  EXPECT_EQ(Line->CutWrites(), 1);
  for (const auto& info : Tnc([](TFakeTncEngine& e) { return e.Infos(1); }))
    EXPECT_EQ(info.find('x'), std::string::npos) << info.size();
  std::string shown;
  for (const auto& l : State.Channel(0).ChannelBuffers) shown += l;
  const std::string named =
      "*** Nicht gesendet (Schreiben zum TNC abgebrochen, der Anfang kann die Station erreicht haben): " + line + " ***";
  EXPECT_NE(shown.find(named), std::string::npos) << shown;
  EXPECT_EQ(shown.find("Nicht gesendet"), shown.rfind("Nicht gesendet"));  // once
}

// A line typed while our own connect is in setup is held. It goes out once the link stands, or is
// named in the channel when the connect fails.
TEST_F(SessionOnDriverTest, ALineTypedWhileOurConnectIsInSetupGoesWithTheLinkOrIsNamedWhenItFails) {
  // Both passes share the fixture. Line is replaced at the end of each pass, so the next open gets
  // a fresh firmware.
  for (const bool answers : {true, false}) {
    SCOPED_TRACE(answers ? "the station answers" : "it never answers");
    Session->MenuTNCOpenClick();
    ASSERT_TRUE(TurnUntil([&] { return !Session->OpenRunning(); }));
    // The firmware keeps connects to that call in setup until the test finishes or fails them.
    Tnc([](TFakeTncEngine& e) { e.HoldConnectsTo("N0CCC"); });
    // Window channel 1 is TNC channel 2. Its pending connect makes the typed line wait.
    State.Channel(1).ConnectPending = true;
    State.Driver->SendCommand(2, "C N0CCC");
    State.Outgoing.SendTyped(2, "hallo N0CCC\r");
    ASSERT_TRUE(TurnUntil([&] { return Tnc([](TFakeTncEngine& e) { return e.InLinkSetup(2); }); }));
    // Twenty ticks while in setup, and still nothing may have reached the station.
    for (int i = 0; i < 20; ++i) Turn();
    EXPECT_TRUE(Tnc([](TFakeTncEngine& e) { return e.Infos(2); }).empty());
    Tnc([&](TFakeTncEngine& e) { answers ? e.CompleteHeldConnect(2) : e.FailHeldConnect(2); });
    std::string shown;
    auto channelText = [&] {
      shown.clear();
      for (const auto& l : State.Channel(1).ChannelBuffers) shown += l;
      return shown;
    };
    if (answers) {
      // The held line goes out once, after the link stands, and is not named.
      ASSERT_TRUE(TurnUntil([&] { return Tnc([](TFakeTncEngine& e) { return e.Infos(2).size() == 1; }); }));
      EXPECT_EQ(Tnc([](TFakeTncEngine& e) { return e.Infos(2); }), std::vector<std::string>{"hallo N0CCC\r"});
      EXPECT_EQ(channelText().find("Nicht gesendet"), std::string::npos);
    } else {
      // On a failed connect the line is named with its reason and never reaches the station.
      ASSERT_TRUE(TurnUntil([&] { return channelText().find("Nicht gesendet") != std::string::npos; }));
      EXPECT_NE(shown.find("*** Nicht gesendet (Verbindung nicht zustande gekommen): hallo N0CCC ***"),
                std::string::npos)
          << shown;
      EXPECT_TRUE(Tnc([](TFakeTncEngine& e) { return e.Infos(2); }).empty());
    }
    // Close, and clear the channel text so the next pass starts empty.
    Session->MenuTNCCloseClick();
    State.Channel(1).ChannelBuffers.clear();
    Line = std::make_shared<TFakeTncTransport>();
  }
}

// After a cut AutoBin block the station gets "#ABORT#" before any later block.
TEST_F(SessionOnDriverTest, AfterACutAutoBinBlockTheStationGetsTheAbortBeforeAnyLaterBlock) {
  TTempDir folder;
  TNoPanel panel;
  auto transfers = std::make_shared<TAutoBinTransfers>(State, Output, Clock, panel, folder.Path());
  Session->SetAutoBinStages(transfers);
  std::string data;
  // Eight 128-byte blocks, each of a single letter from A to H, so every block can be told apart.
  for (char c = 'A'; c <= 'H'; ++c) data += std::string(128, c);
  const std::string path = folder.File("cut.bin");
  ASSERT_TRUE(WriteFileAtomic(path, data, 0644));
  bool headerSeen = false;
  Tnc([&](TFakeTncEngine& e) {
    e.SetLinkAnswer(1, "0 0 0 0 0 4");
    e.SetCommandAnswer("@B", 1, "500");
    // Only the first info holding "#BIN#" is acknowledged. Everything else gets no answer.
    e.SetRemoteStation([&](int, const std::string& info) -> std::vector<std::string> {
      if (headerSeen || info.find("#BIN#") == std::string::npos) return {};
      headerSeen = true;
      return {"#OK#\r"};
    });
  });
  Session->MenuTNCOpenClick();
  ASSERT_TRUE(TurnUntil([&] { return !Session->OpenRunning(); }));
  Tnc([](TFakeTncEngine& e) { e.RemoteConnect(1, "DL1ABC"); });
  ASSERT_TRUE(TurnUntil([&] { return State.FreeBuffers > 0 && State.Driver->GetChannelStatus(1).Connected; }));
  // The third block's write is cut while blocks behind it wait.
  Line->CutWriteWhen([](const std::string& w) { return w.find(std::string(128, 'C')) != std::string::npos; });
  transfers->StartAutoBinSend(0, path);
  // The transfer ends after the cut, then the abort must reach the station.
  ASSERT_TRUE(TurnUntil([&] { return !transfers->Sender().Send(0).Active; }));
  ASSERT_TRUE(TurnUntil([&] {
    return Tnc([](TFakeTncEngine& e) {
      const auto& i = e.Infos(1);
      return std::find(i.begin(), i.end(), "#ABORT#\r") != i.end();
    });
  }));
  // Fifty more ticks, so any block sent late would have arrived by now.
  for (int i = 0; i < 50; ++i) Turn();
  const auto infos = Tnc([](TFakeTncEngine& e) { return e.Infos(1); });
  const auto abort = std::find(infos.begin(), infos.end(), "#ABORT#\r");
  // Before the abort the station received exactly blocks A and B, not counting the header. The cut
  // block never arrived as info.
  std::string before;
  for (auto it = infos.begin(); it != abort; ++it)
    if (it->find("#BIN#") == std::string::npos) before += *it;
  EXPECT_EQ(before, data.substr(0, 256));
  // No info after the abort may be a piece of the file.
  for (auto it = abort; it != infos.end(); ++it) EXPECT_EQ(data.find(*it), std::string::npos) << *it;
  EXPECT_EQ(Line->CutWrites(), 1);
}

// Answers to the window's own status queries that were delayed by a stall are never shown as TNC
// lines.
TEST_F(SessionOnDriverTest, AnswersToTheWindowsOwnQueriesThatWaitedOutAStallNeverShowAsTncLines) {
  // The firmware's pace on the driver's clock: a busy TNC handles a frame
  // every 100 ms, answers byte by byte, and after a stall works off its
  // whole backlog in order.
  Line = std::make_shared<TFakeTncTransport>(false, ClockPtr);
  Line->SetSmallReads(true);
  Tnc([](TFakeTncEngine& e) {
    e.SetPassTime(100);
    e.SetLinkAnswer(1, "0 0 0 0 0 4");
    e.SetCommandAnswer("@B", 1, "8164");
  });
  Session->MenuTNCOpenClick();
  ASSERT_TRUE(TurnUntil([&] { return !Session->OpenRunning(); }));
  Tnc([](TFakeTncEngine& e) { e.RemoteConnect(1, "DL1ABC"); });
  // The limit is 60000 because every answer comes at the firmware's slow pace.
  ASSERT_TRUE(TurnUntil([&] { return View.Panels[2] == "Puffer: 8164" && View.Panels[7] == "Link: Information Transfer"; }, 60000));
  // The TNC's own lines (its link messages) are "<TNC>: (1) ...".
  auto tncLines = [&] {
    const auto m = View.MonitorTexts();
    return std::count_if(m.begin(), m.end(),
                         [](const std::string& l) { return l.rfind("<TNC>:", 0) == 0 && l.rfind("<TNC>: (", 0) != 0; });
  };
  ASSERT_EQ(tncLines(), 0);
  // A new buffer answer shows in panel 2 whether an answer given after the stall was taken as a
  // query answer.
  Tnc([](TFakeTncEngine& e) { e.SetCommandAnswer("@B", 1, "8100"); });
  // Frozen just as every query falls due: they wait in the queue until
  // the link is back, seconds after they were asked.
  Line->StallFor(8000);
  // Zero the last query ticks, so the buffer, mode and link queries all fall due on the next tick
  // and wait behind the stall.
  State.LastBufferQueryTick = State.LastModeQueryTick = State.LastLinkQueryTick = 0;
  ASSERT_TRUE(TurnUntil([&] { return MonitorHas("*** Resync erfolgreich ***"); }, 60000));
  // Run 12000 ms past the resync, so the firmware works off its whole backlog.
  const uint64_t back = Clock.NowMs();
  ASSERT_TRUE(TurnUntil([&] { return Clock.NowMs() - back >= 12000; }, 60000));
  EXPECT_EQ(tncLines(), 0);
  // The late "@B" answer updated the panel and produced no TNC line.
  EXPECT_EQ(View.Panels[2], "Puffer: 8100");
  const auto m = View.MonitorTexts();
  // A failed attempt, if any, is told once: by the window's line.
  auto count = [&](const char* part) {
    return std::count_if(m.begin(), m.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
  };
  // Every "Resync fehlgeschlagen" in the monitor is the window's own "*** Resync fehlgeschlagen
  // *** am " line, and no other report of it appears.
  EXPECT_EQ(count("Resync fehlgeschlagen"), count("*** Resync fehlgeschlagen *** am "));
}

}  // namespace

// The session on the real host-mode driver, whose line is an in-memory
// FakeTnc firmware; the worker, the opener and the test thread (standing in
// for the GUI thread) run side by side.
#include "SessionFixture.h"
#include "terminal/core/session/TerminalDriverAdapter.h"
#include "tests/driver/TestDrivers.h"

namespace {

class SessionOnDriverTest : public testing::Test {
protected:
  void SetUp() override {
    UseFreshConfig(Home);
    State.ChannelCount = 4;
    CreateChannelRecords(State);
    Session = std::make_unique<TTncSession>(
        State, View, Output, Clock,
        [this](int32_t, const std::string&, int32_t) -> std::unique_ptr<ITerminalDriver> {
          return std::make_unique<TTerminalDriverAdapter>(
              std::make_unique<TFakeLinkDriver>(Line, TDriverEnv{ClockPtr, Pump}));
        },
        Pump);
  }
  void TearDown() override {
    Session->FormClose();
    Session.reset();
  }
  // One turn of the "GUI thread": posted calls, then the poll tick.
  void Turn() {
    Pump->Pump();
    if (View.PollTimerOn) Session->PollTimerTick();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  bool TurnUntil(const std::function<bool()>& pred, int timeoutMs = 20000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
      if (std::chrono::steady_clock::now() >= end) return false;
      Turn();
    }
    return true;
  }
  template <class F>
  auto Tnc(F&& fn) {
    return Line->With(std::forward<F>(fn));
  }
  bool MonitorHas(const std::string& s) const {
    const auto m = View.MonitorTexts();
    return std::find(m.begin(), m.end(), s) != m.end();
  }

  TTempDir Home;
  std::shared_ptr<TScaledClock> ClockPtr = std::make_shared<TScaledClock>();
  IClock& Clock = *ClockPtr;
  std::shared_ptr<TPosterPump> Pump = std::make_shared<TPosterPump>();
  std::shared_ptr<TFakeTncTransport> Line = std::make_shared<TFakeTncTransport>();
  TVantrelleState State;
  TRecordingView View{State};
  TChannelOutput Output{State, View};
  std::unique_ptr<TTncSession> Session;
};

TEST_F(SessionOnDriverTest, OpenTrafficResyncAndClose) {
  Session->MenuTNCOpenClick();
  ASSERT_TRUE(TurnUntil([&] { return !Session->OpenRunning(); }));
  ASSERT_TRUE(MonitorHas("*** TNC verbunden – Hostmode aktiv ***"));
  ASSERT_TRUE(TurnUntil([&] {
    return Tnc([](TFakeTncEngine& e) {
      const auto& c = e.Commands(0);
      return std::find(c.begin(), c.end(), "Y 4") != c.end();
    });
  }));
  const auto init = Tnc([](TFakeTncEngine& e) { return e.Commands(0); });
  ASSERT_GE(init.size(), 7u);
  EXPECT_EQ(std::vector<std::string>(init.begin(), init.begin() + 7),
            (std::vector<std::string>{"M USIC", "E 1", "U 0", "T 30", "R 1", "I MYCALL", "Y 4"}));

  Tnc([](TFakeTncEngine& e) {
    e.SetLinkAnswer(1, "0 0 1 0 0 4");
    e.RemoteConnect(1, "DL1ABC");
    e.QueueData(1, "Hallo vom Funk\r");
    e.QueueMonitor("fm DL1ABC to CQ ctl UI^ pid F0", "cq cq");
  });
  ASSERT_TRUE(TurnUntil([&] { return !State.Channel(0).ChannelBuffers.empty(); }));
  EXPECT_EQ(State.Channel(0).ChannelBuffers, (TTextLines{"Hallo vom Funk"}));
  ASSERT_TRUE(TurnUntil([&] { return MonitorHas("fm DL1ABC to CQ ctl UI^ pid F0cq cq"); }));
  ASSERT_TRUE(TurnUntil([&] { return View.Panels[7] == "Link: Information Transfer"; }));
  EXPECT_EQ(View.Panels[4], "Not Sent PA: 1");
  ASSERT_TRUE(TurnUntil([&] { return View.Captions[0].first == "1:DL1ABC"; }));

  Session->MenuResyncClick();
  ASSERT_TRUE(TurnUntil([&] { return MonitorHas("*** Resync erfolgreich ***"); }));
  EXPECT_EQ(View.Panels[7], "Hostmode OK");

  // This firmware refuses a text this long: its answer still reaches the
  // monitor before the link closes.
  AppConfig.TNC.Deinit = "U 1 \"" + std::string(100, 'x') + "\", M N, U 1 \"bin weg, 73\"";
  Session->MenuTNCCloseClick();
  EXPECT_FALSE(State.Driver);
  const auto mon = View.MonitorTexts();
  EXPECT_TRUE(std::any_of(mon.begin(), mon.end(),
                          [](const std::string& l) { return l.find("MESSAGE TOO LONG") != std::string::npos; }));
  const auto cmds = Tnc([](TFakeTncEngine& e) { return e.Commands(0); });
  ASSERT_GE(cmds.size(), 3u);
  // The deinit list reaches the TNC before host mode is left.
  EXPECT_EQ(std::vector<std::string>(cmds.end() - 3, cmds.end()),
            (std::vector<std::string>{"M N", "U 1 bin weg, 73", "JHOST 0"}));
  EXPECT_FALSE(Tnc([](TFakeTncEngine& e) { return e.InHostmode(); }));
}

TEST_F(SessionOnDriverTest, OpenThatFailsAndCloseWhileProbing) {
  Line->SetOpenFails(true);
  Session->MenuTNCOpenClick();
  ASSERT_TRUE(TurnUntil([&] { return !Session->OpenRunning(); }));
  EXPECT_EQ(View.Panels[7], "TNC nicht erreichbar");
  EXPECT_TRUE(MonitorHas("Transport konnte nicht geöffnet werden"));

  // A TNC that never answers: the close must not wait for the probing.
  Line->SetOpenFails(false);
  Tnc([](TFakeTncEngine& e) { e.SetSilent(true); });
  Session->MenuTNCOpenClick();
  ASSERT_TRUE(Session->OpenRunning());
  Session->MenuTNCCloseClick();
  EXPECT_FALSE(Session->OpenRunning());
  EXPECT_FALSE(State.Driver);
  Pump->Pump();
  EXPECT_EQ(View.MonitorTexts().back(), "*** TNC getrennt ***");
}


TEST_F(SessionOnDriverTest, ATncThatRestartedIsSetUpAgainAndTheBarShowsItsCall) {
  Session->MenuTNCOpenClick();
  ASSERT_TRUE(TurnUntil([&] { return !Session->OpenRunning(); }));
  ASSERT_TRUE(TurnUntil([&] { return Tnc([](TFakeTncEngine& e) { return e.OwnCallSign() == "MYCALL"; }); }));
  const size_t initBefore = Tnc([](TFakeTncEngine& e) { return e.Commands(0).size(); });

  // A cold restart: terminal mode, no call, monitor off.
  Tnc([](TFakeTncEngine& e) { e.RebootIntoTerminalMode(); });
  ASSERT_TRUE(TurnUntil([&] { return MonitorHas("*** TNC neu gestartet – sende Init erneut ***"); }));
  EXPECT_TRUE(MonitorHas("*** Resync erfolgreich ***"));
  ASSERT_TRUE(TurnUntil([&] { return View.Panels[0] == "MYCALL"; }));
  const auto cmds = Tnc([](TFakeTncEngine& e) { return e.Commands(0); });
  const std::vector<std::string> again(cmds.begin() + static_cast<long>(initBefore), cmds.end());
  const std::vector<std::string> want = {"I", "M USIC", "E 1", "U 0", "T 30", "R 1", "I MYCALL", "Y 4", "M", "I"};
  ASSERT_GE(again.size(), want.size());
  // The driver's own question first, then the whole init again.
  EXPECT_EQ(std::vector<std::string>(again.begin(), again.begin() + static_cast<long>(want.size())), want);
  EXPECT_EQ(Tnc([](TFakeTncEngine& e) { return e.MonitorMode(); }), "USIC");
  // The bar showed what the TNC held before it was set up again.
  EXPECT_NE(std::find(View.PanelHistory[0].begin(), View.PanelHistory[0].end(), "kein Rufzeichen"),
            View.PanelHistory[0].end());

  // A plain resync of a TNC that kept its setup sends nothing again.
  Session->MenuResyncClick();
  ASSERT_TRUE(TurnUntil([&] {
    const auto m = View.MonitorTexts();
    return std::count(m.begin(), m.end(), "*** Resync erfolgreich ***") == 2;
  }));
  ASSERT_TRUE(TurnUntil([&] { return Tnc([](TFakeTncEngine& e) { return e.Commands(0).back() == "I"; }); }));
  const auto m = View.MonitorTexts();
  EXPECT_EQ(std::count(m.begin(), m.end(), "*** TNC neu gestartet – sende Init erneut ***"), 1);
}

TEST_F(SessionOnDriverTest, ALinkKeptFromTheRunBeforeIsNoNewConnect) {
  std::vector<std::string> connects, disconnects;
  Session->OnConnect = [&](int32_t ch, const std::string& call) { connects.push_back(std::to_string(ch) + call); };
  Session->OnDisconnect = [&](int32_t ch) { disconnects.push_back(std::to_string(ch)); };
  // Up and shown by the run before: the TNC holds no message for it.
  Tnc([](TFakeTncEngine& e) {
    e.SetHostmode(true);
    e.RemoteConnect(2, "DL1ABC");
    while (e.QueuedFrames(2) > 0) e.Feed(std::string("\x02\x01\x00G", 4));
    e.SetHostmode(false);
  });
  Session->MenuTNCOpenClick();
  ASSERT_TRUE(TurnUntil([&] { return !Session->OpenRunning(); }));
  ASSERT_TRUE(TurnUntil([&] { return View.Captions[1].first == "2:DL1ABC"; }));
  Session->MenuResyncClick();
  ASSERT_TRUE(TurnUntil([&] { return MonitorHas("*** Resync erfolgreich ***"); }));
  Tnc([](TFakeTncEngine& e) { e.QueueData(2, "weiter im Text\r"); });
  ASSERT_TRUE(TurnUntil([&] { return !State.Channel(1).ChannelBuffers.empty(); }));
  EXPECT_TRUE(connects.empty());
  Tnc([](TFakeTncEngine& e) { e.RemoteDisconnect(2); });
  ASSERT_TRUE(TurnUntil([&] { return !disconnects.empty(); }));
  EXPECT_EQ(disconnects, std::vector<std::string>{"2"});
  EXPECT_TRUE(connects.empty());
}


TEST_F(SessionOnDriverTest, TheDefaultDeinitIsTakenByTheFirmware) {
  Session->MenuTNCOpenClick();
  ASSERT_TRUE(TurnUntil([&] { return !Session->OpenRunning(); }));
  ASSERT_TRUE(TurnUntil([&] { return Tnc([](TFakeTncEngine& e) { return e.OwnCallSign() == "MYCALL"; }); }));
  const int errorsBefore = Tnc([](TFakeTncEngine& e) { return e.ErrorAnswers(); });
  Session->MenuTNCCloseClick();
  EXPECT_EQ(Tnc([](TFakeTncEngine& e) { return e.ErrorAnswers(); }), errorsBefore);
  const auto cmds = Tnc([](TFakeTncEngine& e) { return e.Commands(0); });
  ASSERT_GE(cmds.size(), 3u);
  EXPECT_EQ(cmds[cmds.size() - 2], "U 1 Terminal zur Zeit offline. Bitte hinterlasse eine Nachricht in der BBS.");
}

}  // namespace

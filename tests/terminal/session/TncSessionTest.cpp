#include "SessionFixture.h"
#include "common/AtomicFile.h"
#include "terminal/core/session/WriteCaptureFile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <set>
#include <stdexcept>

namespace {

using Strings = std::vector<std::string>;

// Where a newcomer sets up the link and the own call.
const char* const kSetupHint =
    "[TNC] Anschluss des TNC und eigenes Rufzeichen werden unter \"Programm\" → \"Einstellungen\" eingestellt.";

TEST(SplitCommandListTest, QuotesCommasAndEmptyItems) {
  struct TCase {
    std::string Text;
    Strings Items;
  };
  const std::vector<TCase> cases{
      {"M USIC, E 1, U 0, T 30, R 1", {"M USIC", "E 1", "U 0", "T 30", "R 1"}},
      {"M USIC,\"T 30, R 1\",E 1", {"M USIC", "T 30, R 1", "E 1"}},
      {"U 1 \"sag \"\"hallo\"\"\"", {"U 1 sag \"hallo\""}},
      {"A,,B", {"A", "", "B"}},
      {"", {""}},
      {"  X \t,\r\nY ", {"X", "Y"}},
      {"U 1 \"offen, ohne Ende", {"U 1 offen, ohne Ende"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitCommandList(c.Text), c.Items) << c.Text;
}

class TncSessionTest : public TSessionTest {};

TEST_F(TncSessionTest, CreateDriverSetsPollingChannelsAndOpenSendsTheInitList) {
  Session->CreateDriver();
  EXPECT_EQ(Sent, (std::vector<TSentBlock>{{'X', 0, "Count 4"}, {'X', 0, "PollOn"}}));
  Sent.clear();
  const uint64_t start = Clock.NowMs();
  Session->MenuTNCOpenClick();
  EXPECT_EQ(Monitor().back(), "[TNC] Öffne Port /dev/ttyUSB0 ...");
  EXPECT_EQ(View->Panels[7], "Öffne Port /dev/ttyUSB0 ...");
  EXPECT_TRUE(View->Busy);
  ASSERT_TRUE(Pump->WaitForPost(10000));
  Pump->Pump();
  EXPECT_FALSE(View->Busy);
  EXPECT_EQ(Commands(0), (Strings{"M USIC", "E 1", "U 0", "T 30", "R 1", "I MYCALL", "Y 4", "M"}));
  EXPECT_EQ(Sent.back(), (TSentBlock{'X', 0, "Poll 500"}));
  EXPECT_EQ(Clock.NowMs(), start);  // the GUI thread never sleeps for the TNC
  EXPECT_TRUE(View->PollTimerOn);
  EXPECT_TRUE(View->LinkQueryTimerOn);
  EXPECT_EQ(View->LinkQueryInterval, 200);
  EXPECT_EQ(View->Panels[7], "Hostmode aktiv, Polling läuft");
  const auto m = Monitor();
  ASSERT_GE(m.size(), 2u);
  EXPECT_EQ(m[m.size() - 2], "[TNC] Port erfolgreich geöffnet.");
  EXPECT_EQ(m.back(), "*** TNC verbunden – Hostmode aktiv ***");
  EXPECT_EQ(View->Captions[0].first, "1:...........");

  Sent.clear();
  const uint64_t queryStart = Clock.NowMs();
  Session->LinkQueryTimerTick();
  EXPECT_EQ(Clock.NowMs(), queryStart);
  EXPECT_FALSE(View->LinkQueryTimerOn);
  EXPECT_EQ(Sent, (std::vector<TSentBlock>{{'C', 1, "L"}, {'C', 2, "L"}, {'C', 3, "L"}, {'C', 4, "L"}}));

  Session->MenuTNCOpenClick();
  EXPECT_EQ(Monitor().back(), "[TNC] Port ist bereits offen.");
  EXPECT_EQ(Driver().OpenCalls.load(), 1);
}

// The status bar shows the channel on screen: a link event there asks the
// TNC for its state at once, so the panels do not show the state before it.
TEST_F(TncSessionTest, ALinkEventOnTheChannelOnScreenAsksForItsStateAtOnce) {
  const struct {
    const char* Event;
    std::function<void(TTerminalDriverEvents&, int32_t)> Deliver;
  } cases[] = {
      {"connect", [](TTerminalDriverEvents& ev, int32_t ch) { ev.OnConnect(ch, "(2) CONNECTED to N0BBB"); }},
      {"disconnect", [](TTerminalDriverEvents& ev, int32_t ch) { ev.OnDisconnect(ch); }},
      {"failed connect",
       [](TTerminalDriverEvents& ev, int32_t ch) { ev.OnStatus(ch, "(2) LINK FAILURE with N0ZZZ"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Event);
    Build(4);
    OpenLink();
    State->CurrentChannel = 1;
    c.Deliver(Driver().Events, 2);
    EXPECT_EQ(Commands(2), (std::vector<std::string>{"L"}));
    // Another channel's event: the panels show nothing of it.
    Sent.clear();
    c.Deliver(Driver().Events, 3);
    EXPECT_TRUE(Commands(3).empty());
  }
}

TEST_F(TncSessionTest, FailedOpenLeavesTheDriverForAnotherTry) {
  Configure = [](TScriptedDriver& d) { d.OpenResult = false; };
  Session->MenuTNCOpenClick();
  ASSERT_TRUE(Pump->WaitForPost(10000));
  Pump->Pump();
  // The own call is still the placeholder: the hint where to set things up follows.
  const auto m = Monitor();
  ASSERT_GE(m.size(), 2u);
  EXPECT_EQ(m[m.size() - 2], "[TNC] Öffnen fehlgeschlagen – TNC aus? Kabel? Port von anderem Programm belegt?");
  EXPECT_EQ(m.back(), kSetupHint);
  EXPECT_EQ(View->Panels[7], "TNC nicht erreichbar");
  EXPECT_FALSE(View->PollTimerOn);
  EXPECT_TRUE(Commands().empty());
  ASSERT_TRUE(State->Driver);
  Driver().OpenResult = true;
  Session->MenuTNCOpenClick();
  ASSERT_TRUE(Pump->WaitForPost(10000));
  Pump->Pump();
  EXPECT_EQ(Drivers.size(), 1u);
  EXPECT_EQ(Driver().OpenCalls.load(), 2);
  EXPECT_TRUE(View->PollTimerOn);
}

TEST_F(TncSessionTest, AFailedOpenPointsAtTheSettingsOnlyWhileTheOwnCallIsUnset) {
  Configure = [](TScriptedDriver& d) { d.OpenResult = false; };
  const std::pair<const char*, bool> cases[] = {
      {"MYCALL", true}, {" MYCALL ", true}, {"", true}, {"DL9TST", false}, {"MYCALL-1", false},
  };
  for (const auto& [call, hint] : cases) {
    SCOPED_TRACE(std::string("\"") + call + "\"");
    AppConfig.TNC.MyCall = call;
    const size_t before = Monitor().size();
    Session->MenuTNCOpenClick();
    ASSERT_TRUE(Pump->WaitForPost(10000));
    Pump->Pump();
    const auto m = Monitor();
    const std::vector<std::string> lines(m.begin() + static_cast<std::ptrdiff_t>(before), m.end());
    EXPECT_EQ(std::count(lines.begin(), lines.end(), kSetupHint), hint ? 1 : 0);
    EXPECT_EQ(lines.back(), hint ? kSetupHint
                                 : "[TNC] Öffnen fehlgeschlagen – TNC aus? Kabel? Port von anderem Programm belegt?");
  }
  // An open that works has nothing to point at.
  AppConfig.TNC.MyCall = "MYCALL";
  Driver().OpenResult = true;
  const size_t before = Monitor().size();
  Session->MenuTNCOpenClick();
  ASSERT_TRUE(Pump->WaitForPost(10000));
  Pump->Pump();
  const auto m = Monitor();
  EXPECT_EQ(std::count(m.begin() + static_cast<std::ptrdiff_t>(before), m.end(), kSetupHint), 0);
}

TEST_F(TncSessionTest, OpenClickedDuringAnOpenWaitsAndDoesNotOpenTwice) {
  Configure = [](TScriptedDriver& d) { d.HoldOpen = true; };
  Session->MenuTNCOpenClick();
  ASSERT_TRUE(Session->OpenRunning());
  TScriptedDriver& d = Driver();
  std::thread release([&] {
    while (d.OpenCalls.load() == 0) std::this_thread::yield();
    d.ReleaseOpen();
  });
  Session->MenuTNCOpenClick();  // waits for the first open
  release.join();
  Pump->Pump();  // the first open's own end, now without effect
  EXPECT_FALSE(Session->OpenRunning());
  EXPECT_EQ(d.OpenCalls.load(), 1);
  EXPECT_TRUE(MonitorHas("*** TNC verbunden – Hostmode aktiv ***"));
  EXPECT_EQ(Monitor().back(), "[TNC] Port ist bereits offen.");
  EXPECT_FALSE(MonitorHas("[TNC] Öffnen fehlgeschlagen – TNC aus? Kabel? Port von anderem Programm belegt?"));
  EXPECT_FALSE(View->Busy);
  // The session started once: one init list.
  const auto c = Commands(0);
  EXPECT_EQ(std::count(c.begin(), c.end(), "I MYCALL"), 1);
}

// The click lands after Open has returned (the link is active) but before
// the posted end handler ran: the open's outcome is settled first, so the
// operator reads the connect notice before "already open", and nothing
// is left for the posted end to do.
TEST_F(TncSessionTest, OpenClickedBetweenOpenReturnAndItsEndHandlerSettlesTheOpenFirst) {
  Session->MenuTNCOpenClick();
  ASSERT_TRUE(Pump->WaitForPost(10000));  // Open has returned, its end is queued
  ASSERT_TRUE(Driver().Active());
  Session->MenuTNCOpenClick();
  EXPECT_FALSE(Session->OpenRunning());
  EXPECT_FALSE(View->Busy);
  auto m = Monitor();
  ASSERT_GE(m.size(), 2u);
  EXPECT_EQ(m[m.size() - 2], "*** TNC verbunden – Hostmode aktiv ***");
  EXPECT_EQ(m.back(), "[TNC] Port ist bereits offen.");
  Pump->Pump();  // the posted end, now without effect
  EXPECT_EQ(Monitor(), m);
  EXPECT_EQ(Driver().OpenCalls.load(), 1);
  const auto c = Commands(0);
  EXPECT_EQ(std::count(c.begin(), c.end(), "I MYCALL"), 1);
}

TEST_F(TncSessionTest, PollScheduleAgainstTheClock) {
  OpenLink();
  State->CurrentChannel = 2;
  struct TStep {
    uint64_t AdvanceMs;
    std::vector<TSentBlock> Expected;
  };
  // Start of session: "L" and captions due at once; "M" and "@B" too in
  // the first session (their stamps are still 0).
  const std::vector<TStep> steps{
      {0, {{'C', 3, "L"}, {'C', 0, "M"}, {'C', 0, "@B"}}},
      {200, {}},
      {2799, {}},
      {1, {}},                          // 3000 ms: captions only
      {2000, {{'C', 3, "L"}}},          // 5000 ms
      {4999, {}},
      {1, {{'C', 3, "L"}, {'C', 0, "M"}, {'C', 0, "@B"}}},  // 10000 ms
  };
  int step = 0;
  for (const auto& s : steps) {
    Clock.Advance(s.AdvanceMs);
    Sent.clear();
    View->Captions.clear();
    Session->PollTimerTick();
    std::vector<TSentBlock> cmds;
    for (const auto& b : Sent) {
      if (b.Kind == 'C') cmds.push_back(b);
    }
    EXPECT_EQ(cmds, s.Expected) << "step " << step;
    ++step;
  }
  EXPECT_TRUE(State->BufferQueryPending);
  EXPECT_EQ(Driver().ProcessCalls, static_cast<int>(steps.size()));

  // Captions: at the first tick, then at the first tick 3 s after the
  // last refresh (here the one at 9999 ms).
  Clock.Advance(2998);
  View->Captions.clear();
  Session->PollTimerTick();
  EXPECT_TRUE(View->Captions.empty());
  Clock.Advance(1);
  Session->PollTimerTick();
  EXPECT_EQ(View->Captions.size(), 4u);

  // Outside host mode the queries wait; events are still delivered.
  Driver().Host = false;
  Clock.Advance(20000);
  Sent.clear();
  Session->PollTimerTick();
  EXPECT_TRUE(Commands().empty());
}

// The AGWPE driver answers "L" from its own table (nothing goes to the
// server): the poll asks it as on host mode, so the panels follow the link;
// "M" and "@B" it does not ask.
TEST_F(TncSessionTest, AgwpeLinkGetsOnlyTheCallAsInitOnlyTheLinkQueryAndNoDeinit) {
  Configure = [](TScriptedDriver& d) { d.DriverKind = tkAGWPE; };
  OpenLink();
  EXPECT_TRUE(Session->IsAgwpeDriver());
  Build(4);
  Configure = [](TScriptedDriver& d) { d.DriverKind = tkAGWPE; };
  Session->MenuTNCOpenClick();
  ASSERT_TRUE(Pump->WaitForPost(10000));
  Pump->Pump();
  EXPECT_EQ(Commands(0), (Strings{"I MYCALL", "M"}));
  for (const auto& b : Sent) EXPECT_NE(b.Data, "Poll 500");
  Sent.clear();
  Clock.Advance(60000);
  Session->PollTimerTick();
  EXPECT_EQ(Commands(), (Strings{"L"}));
  EXPECT_EQ(Commands(1), (Strings{"L"}));
  Sent.clear();
  Clock.Advance(4999);
  Session->PollTimerTick();
  EXPECT_TRUE(Commands().empty());
  Clock.Advance(1);
  Session->PollTimerTick();
  EXPECT_EQ(Commands(), (Strings{"L"}));
  Sent.clear();
  Session->LinkQueryTimerTick();
  EXPECT_EQ(Commands().size(), 4u);
  Sent.clear();
  Session->MenuTNCCloseClick();
  EXPECT_EQ(Sent, (std::vector<TSentBlock>{{'X', 0, "Close"}}));
}

TEST_F(TncSessionTest, TheDriverInUseDecidesTheNetNodeLists) {
  // The settings still name a serial TNC; the driver is a node.
  Configure = [](TScriptedDriver& d) { d.DriverKind = tkTNNSocket; };
  OpenLink();
  EXPECT_TRUE(Session->IsTheNetNodeTransport());
  Build(4);
  Configure = [](TScriptedDriver& d) { d.DriverKind = tkTNNSerial; };
  Session->MenuTNCOpenClick();
  ASSERT_TRUE(Pump->WaitForPost(10000));
  Pump->Pump();
  EXPECT_EQ(Commands(0), (Strings{"M USIC", "E 1", "I MYCALL", "Y 4", "M"}));
  Sent.clear();
  Session->MenuTNCCloseClick();
  EXPECT_EQ(Sent, (std::vector<TSentBlock>{{'C', 0, "M N"}, {'X', 0, "Close"}}));

  // Without a driver the settings decide.
  AppConfig.V24.Port = "/var/run/tnn.sock";
  EXPECT_TRUE(Session->IsTheNetNodeTransport());
  AppConfig.V24.Port = "/dev/ttyS0";
  EXPECT_FALSE(Session->IsTheNetNodeTransport());
}

TEST_F(TncSessionTest, CloseSendsDeinitBeforeClosingAndResetsTheBar) {
  AppConfig.TNC.Deinit = "M N, ,\"U 1 bis bald, 73\"";
  OpenLink();
  Session->MenuTNCCloseClick();
  EXPECT_EQ(Sent, (std::vector<TSentBlock>{{'C', 0, "M N"}, {'C', 0, "U 1 bis bald, 73"}, {'X', 0, "Close"}}));
  EXPECT_FALSE(State->Driver);
  EXPECT_FALSE(View->PollTimerOn);
  EXPECT_FALSE(View->LinkQueryTimerOn);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(View->Captions[i], std::make_pair(std::to_string(i + 1) + ":...........", TColor{0x808080}));
  }
  const std::map<int, std::string> panels{{1, "M.Mode: -"}, {2, "Puffer: -"}, {3, "Not Disp LS: - / RP: -"},
                                          {4, "Not Sent PA: -"}, {5, "Tries: -"}, {6, "Unack: -"},
                                          {7, "TNC getrennt"}};
  for (const auto& [i, t] : panels) EXPECT_EQ(View->Panels[i], t);
  const auto m = Monitor();
  EXPECT_EQ(m[m.size() - 2], "[TNC] Schließe Port ...");
  EXPECT_EQ(m.back(), "*** TNC getrennt ***");
  EXPECT_EQ(View->MonitorPane.back().Fore, 0xFF00FFu);

  // No driver: only the notice; the next open makes a fresh driver.
  Sent.clear();
  Session->MenuTNCCloseClick();
  EXPECT_EQ(Monitor().back(), "[TNC] Kein Port offen.");
  EXPECT_TRUE(Sent.empty());
  Session->MenuTNCOpenClick();
  ASSERT_TRUE(Pump->WaitForPost(10000));
  Pump->Pump();
  EXPECT_EQ(Drivers.size(), 2u);
  EXPECT_TRUE(View->PollTimerOn);
}

TEST_F(TncSessionTest, CloseDuringAnOpenMakesTheOpenGiveUp) {
  Configure = [](TScriptedDriver& d) { d.HoldOpen = true; };
  Session->MenuTNCOpenClick();
  while (Driver().OpenCalls.load() == 0) std::this_thread::yield();
  Session->MenuTNCCloseClick();  // must not hang on the held open
  EXPECT_FALSE(Session->OpenRunning());
  EXPECT_FALSE(State->Driver);
  EXPECT_FALSE(View->Busy);
  Pump->Pump();
  EXPECT_FALSE(MonitorHas("[TNC] Öffnen fehlgeschlagen – TNC aus? Kabel? Port von anderem Programm belegt?"));
  EXPECT_EQ(Monitor().back(), "*** TNC getrennt ***");
}

TEST_F(TncSessionTest, ReopenClosesAnOpenLinkFirst) {
  OpenLink();
  Session->MenuTNCReopenClick();
  ASSERT_TRUE(Pump->WaitForPost(10000));
  Pump->Pump();
  ASSERT_EQ(Drivers.size(), 2u);
  EXPECT_EQ(Drivers[1]->OpenCalls.load(), 1);
  EXPECT_EQ(Monitor().back(), "*** TNC verbunden – Hostmode aktiv ***");
}

TEST_F(TncSessionTest, ResyncOnlyOnAnActiveLinkAndItLeavesARunningSendAlone) {
  Session->CreateDriver();
  Session->MenuResyncClick();
  EXPECT_EQ(Monitor().back(), "[Resync] TNC nicht verbunden.");
  EXPECT_EQ(View->MonitorPane.back().Fore, 255u);
  EXPECT_EQ(View->Panels[7], "TNC nicht verbunden");
  OpenLink();
  struct TBusy : IAutoBinStages {
    bool IsAutoBinBusy() const override { return true; }
    void LinkResync() override { ++Resyncs; }
    int Resyncs = 0;
  };
  auto busy = std::make_shared<TBusy>();
  Session->SetAutoBinStages(busy);
  // The driver keeps its queue across a resync: the send goes on, so
  // nobody is asked and nothing is ended.
  View->Answer = false;
  Session->MenuResyncClick();
  EXPECT_TRUE(View->Questions.empty());
  EXPECT_EQ(busy->Resyncs, 0);
  EXPECT_EQ(Sent, (std::vector<TSentBlock>{{'X', 0, "Resync"}}));
  EXPECT_EQ(Monitor().back(), "*** Manueller Resync angefordert ***");
  EXPECT_EQ(View->Panels[7], "Resync läuft...");

  // A close refused while AutoBin runs changes nothing.
  View->Answer = false;
  Sent.clear();
  Session->MenuTNCCloseClick();
  EXPECT_EQ(View->Questions.back(), "AutoBin-Übertragung läuft. TNC jetzt schließen?");
  EXPECT_TRUE(Sent.empty());
  EXPECT_TRUE(State->Driver);
}

// The question runs its own event loop; the window may close meanwhile and
// take the driver with it. A "yes" then ends nothing more.
TEST_F(TncSessionTest, AResyncOrCloseConfirmedAfterTheWindowClosedTouchesNoDriver) {
  struct TBusy : IAutoBinStages {
    bool IsAutoBinBusy() const override { return true; }
  };
  for (const bool resync : {false}) {
    SCOPED_TRACE(resync ? "resync" : "close");
    OpenLink();
    Session->SetAutoBinStages(std::make_shared<TBusy>());
    View->Answer = true;
    View->WhileAsking = [this] { Session->FormClose(); };
    if (resync) Session->MenuResyncClick();
    else Session->MenuTNCCloseClick();
    View->WhileAsking = nullptr;
    EXPECT_FALSE(State->Driver);
    EXPECT_NE(Monitor().back(), "*** Manueller Resync angefordert ***");
  }
}

TEST_F(TncSessionTest, AHandlerThatThrowsIsReportedAndTheTickGoesOn) {
  struct TThrowing : IRemoteCommandStage {
    bool HandleRemoteCommand(int32_t, const std::string&) override { throw std::runtime_error("kaputt"); }
  };
  OpenLink();
  Session->SetRemoteCommandStage(std::make_shared<TThrowing>());
  int nested = 0;
  Driver().OnProcess = [&](TTerminalDriverEvents& ev) {
    ev.OnData(1, "hallo\r");
    ev.OnMonitor(0, "fm DL1ABC to CQ ctl UI pid F0");
    // A handler that spins the event loop: the tick must not run again.
    ++nested;
    Session->PollTimerTick();
  };
  Session->PollTimerTick();
  EXPECT_EQ(nested, 1);
  EXPECT_TRUE(MonitorHas("*** Fehler: kaputt ***"));
  EXPECT_TRUE(MonitorHas("fm DL1ABC to CQ ctl UI pid F0"));
  EXPECT_EQ(State->Channel(0).ChannelBuffers, (TTextLines{"hallo"}));
  EXPECT_EQ(Commands(), (Strings{"L", "M", "@B"}));  // the queries of the tick still went out
  Driver().OnProcess = [](TTerminalDriverEvents&) { throw std::runtime_error("Ereignisfehler"); };
  Session->PollTimerTick();
  EXPECT_EQ(Monitor().back(), "*** Fehler: Ereignisfehler ***");
}

// An upload that ends without its end mark never stands under its name:
// what came is kept as incomplete and named in the monitor; at a close the
// station hears it first, while the link still carries text (before the
// deinit), and at the program's end the channel, whose history the next
// start shows, names it too.
class TncSessionUpload : public TncSessionTest {
protected:
  void Start(int32_t index, const std::string& name) {
    ::mkdir(WriteDir.c_str(), 0755);
    std::string used;
    State->Channel(index).WriteModeStreams = CreateUploadFile(WriteDir, name, {}, &used);
    ASSERT_TRUE(State->Channel(index).WriteModeStreams);
    ASSERT_EQ(used, name);
    State->Channel(index).WriteModeActive = true;
    State->Channel(index).WriteModeFileNames = name;
  }
  std::string Content(const std::string& name) const {
    std::string content;
    return ReadWholeFile(WriteDir + name, content) ? content : std::string("<fehlt>");
  }
  // The monitor wraps long lines (a path makes one): searched as one text.
  bool MonitorSays(const std::string& part) const {
    std::string all;
    for (const auto& l : Monitor()) all += l;
    return all.find(part) != std::string::npos;
  }
  bool Exists(const std::string& name) const {
    struct stat st {};
    return ::lstat((WriteDir + name).c_str(), &st) == 0;
  }
  // Where in what the driver got the station's notice stands, and where
  // the first command on channel 0 after it (the deinit).
  std::pair<size_t, size_t> NoticeAndDeinit(int32_t channel) const {
    size_t notice = Sent.size(), deinit = Sent.size();
    for (size_t k = 0; k < Sent.size(); ++k) {
      if (notice == Sent.size() && Sent[k].Kind == 'I' && Sent[k].Channel == channel &&
          Sent[k].Data.find("Schreibmodus beendet") != std::string::npos)
        notice = k;
      if (notice < k && deinit == Sent.size() && Sent[k].Kind == 'C' && Sent[k].Channel == 0) deinit = k;
    }
    return {notice, deinit};
  }
};

TEST_F(TncSessionUpload, ADisconnectOrTheTncsCloseKeepsThePartAsIncomplete) {
  OpenLink();
  Start(1, "bericht.txt");
  Start(2, "zwei.txt");
  int disconnects = 0;
  Session->OnDisconnect = [&](int32_t ch) { disconnects += ch; };
  Driver().OnProcess = [](TTerminalDriverEvents& ev) {
    ev.OnData(2, "Zeile eins\r");
    ev.OnData(3, "Zeile zwei\r");
    ev.OnDisconnect(2);
    ev.OnData(2, "//help\r");  // the next station: shown, not captured
  };
  Session->PollTimerTick();
  EXPECT_EQ(disconnects, 2);
  EXPECT_FALSE(State->Channel(1).WriteModeActive);
  EXPECT_FALSE(State->Channel(1).WriteModeStreams);
  EXPECT_EQ(State->Channel(1).ChannelBuffers, (TTextLines{"//help"}));
  EXPECT_TRUE(MonitorHas("[Schreibmodus Kanal 2] Verbindung getrennt, Datei \"bericht.txt\" geschlossen."));
  EXPECT_TRUE(MonitorSays("[Schreibmodus Kanal 2] Upload \"bericht.txt\" unvollst\xC3\xA4ndig: 11 Bytes als " + WriteDir +
                         "bericht.txt.unvollstaendig behalten"));
  EXPECT_FALSE(Exists("bericht.txt"));
  EXPECT_EQ(Content("bericht.txt.unvollstaendig"), "Zeile eins\r");

  Driver().OnProcess = nullptr;
  Sent.clear();
  Session->MenuTNCCloseClick();
  EXPECT_FALSE(State->Channel(2).WriteModeActive);
  EXPECT_FALSE(State->Channel(2).WriteModeStreams);
  EXPECT_TRUE(MonitorHas("[Schreibmodus Kanal 3] TNC getrennt, Datei \"zwei.txt\" geschlossen."));
  EXPECT_TRUE(MonitorSays("[Schreibmodus Kanal 3] Upload \"zwei.txt\" unvollst\xC3\xA4ndig: 11 Bytes als " + WriteDir +
                         "zwei.txt.unvollstaendig behalten"));
  EXPECT_FALSE(Exists("zwei.txt"));
  EXPECT_EQ(Content("zwei.txt.unvollstaendig"), "Zeile zwei\r");
  const auto [notice, deinit] = NoticeAndDeinit(3);
  ASSERT_LT(notice, Sent.size());
  EXPECT_EQ(Sent[notice].Data, "Fehler: TNC wird geschlossen \xE2\x80\x93 Schreibmodus beendet, Datei \"zwei.txt\" "
                               "unvollst\xC3\xA4ndig (11 Bytes).\r\n");
  EXPECT_LT(deinit, Sent.size());
}

TEST_F(TncSessionUpload, TheProgramsEndKeepsThePartTellsTheStationFirstAndNamesItInTheChannel) {
  OpenLink();
  // One there already from an earlier cut: the new part does not replace it.
  ::mkdir(WriteDir.c_str(), 0755);
  ASSERT_TRUE(WriteFileAtomic(WriteDir + "up.txt.unvollstaendig", "alt", 0644));
  Start(0, "up.txt");
  Driver().OnProcess = [](TTerminalDriverEvents& ev) { ev.OnData(1, std::string(791, 'x')); };
  Session->PollTimerTick();
  Driver().OnProcess = nullptr;
  Sent.clear();
  Session->FormClose();
  Session->WaitForCloses();
  EXPECT_FALSE(State->Channel(0).WriteModeActive);
  EXPECT_FALSE(Exists("up.txt"));
  EXPECT_FALSE(Exists(".up.txt.upload"));
  EXPECT_EQ(Content("up.txt.unvollstaendig"), "alt");
  EXPECT_EQ(Content("up.txt_1.unvollstaendig"), std::string(791, 'x'));
  const auto [notice, deinit] = NoticeAndDeinit(1);
  ASSERT_LT(notice, Sent.size());
  EXPECT_EQ(Sent[notice].Data, "Fehler: Programm wird beendet \xE2\x80\x93 Schreibmodus beendet, Datei \"up.txt\" "
                               "unvollst\xC3\xA4ndig (791 Bytes).\r\n");
  EXPECT_LT(deinit, Sent.size());
  EXPECT_TRUE(MonitorHas("[Schreibmodus Kanal 1] Programm beendet, Datei \"up.txt\" geschlossen."));
  std::string channel;
  for (const auto& l : State->Channel(0).ChannelBuffers) channel += l;
  EXPECT_TRUE(channel.ends_with("*** Upload \"up.txt\" abgebrochen (Programm beendet): 791 Bytes als " + WriteDir +
                                "up.txt_1.unvollstaendig behalten ***"))
      << channel;
}

TEST_F(TncSessionTest, FormCloseSendsDeinitOnlyInHostmode) {
  OpenLink();
  Session->FormClose();
  Session->WaitForCloses();
  EXPECT_EQ(Commands(0).front(), "M N");
  EXPECT_EQ(Sent.back(), (TSentBlock{'X', 0, "Close"}));
  EXPECT_FALSE(State->Driver);

  Build(4);
  Configure = [](TScriptedDriver& d) { d.OpenResult = false; };
  Session->MenuTNCOpenClick();
  ASSERT_TRUE(Pump->WaitForPost(10000));
  Pump->Pump();
  Sent.clear();
  Session->FormClose();
  Session->WaitForCloses();
  EXPECT_EQ(Sent, (std::vector<TSentBlock>{{'X', 0, "Close"}}));
}

// The window goes at once: the deinit is queued on the GUI thread, the
// close of the link (which waits for the TNC) runs on another one, and the
// program's end waits for it.
TEST_F(TncSessionTest, TheWindowCloseHandsTheLinkCloseToAnotherThread) {
  OpenLink();
  TScriptedDriver* d = &Driver();
  // Both before the close's thread exists; the driver is freed by the time
  // the close has been waited for.
  d->HoldClose = true;
  std::thread::id closedOn;
  d->OnClose = [&closedOn] { closedOn = std::this_thread::get_id(); };
  Session->FormClose();
  EXPECT_FALSE(State->Driver);
  EXPECT_EQ(Commands(0).front(), "M N");
  EXPECT_EQ(Session->ClosesRunning(), 1);
  d->ReleaseClose();
  Session->WaitForCloses();
  EXPECT_EQ(Session->ClosesRunning(), 0);
  EXPECT_EQ(Sent.back(), (TSentBlock{'X', 0, "Close"}));
  EXPECT_NE(closedOn, std::thread::id());
  EXPECT_NE(closedOn, std::this_thread::get_id());
}

TEST_F(TncSessionTest, AtCloseTheOperatorsWaitingLinesGoOutOrAreNamed) {
  for (const bool window : {false, true}) {
    Build(4);
    OpenLink();
    std::set<int32_t> owned = {1, 2};
    State->Outgoing.RunningSend = [&](int32_t c) { return owned.count(c) ? "AutoBin-Versand von x.bin" : ""; };
    State->Outgoing.SendTyped(1, "tschuess\r");
    State->Outgoing.SendTyped(2, "hinter der Datei\r");
    State->Outgoing.SendTextChunked(2, "Antwort\r");
    owned = {2};  // channel 1's file went through; channel 2's still runs
    Sent.clear();
    if (window)
      Session->FormClose();
    else
      Session->MenuTNCCloseClick();
    Session->WaitForCloses();  // the window's close hands the link's close to a thread
    const std::string why = window ? "Programm beendet" : "TNC geschlossen";
    // Channel 1's line goes before the deinit and the close.
    ASSERT_FALSE(Sent.empty()) << why;
    EXPECT_EQ(Sent.front(), (TSentBlock{'T', 1, "tschuess\r"})) << why;
    EXPECT_EQ(Sent.back(), (TSentBlock{'X', 0, "Close"})) << why;
    for (const auto& b : Sent) EXPECT_NE(b.Channel, 2) << why;  // nothing lands inside the file
    const auto& lines = State->Channel(1).ChannelBuffers;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "*** Nicht gesendet (" + why + "): hinter der Datei ***"),
              lines.end())
        << why;
    EXPECT_TRUE(MonitorHas("*** Kanal 2: 8 Bytes Ausgabe an die Station nicht gesendet (" + why + ") ***")) << why;
    EXPECT_TRUE(MonitorHas("*** Kanal 2: eine getippte Zeile nicht gesendet (" + why + ") ***")) << why;
    EXPECT_FALSE(State->Outgoing.HoldingAny());
  }
}

TEST_F(TncSessionTest, WhatTheDriverTookOffItsQueueIsNamedLikeWhatTheSessionDrops) {
  enum TWhen { Resync, MenuClose, WindowClose };
  const struct {
    TWhen When;
    const char* Why;
  } cases[] = {{Resync, "Verbindung zum TNC gest\xC3\xB6rt"},
               {MenuClose, "TNC geschlossen"},
               {WindowClose, "Programm beendet"}};
  for (const auto& c : cases) {
    Build(4);
    OpenLink();
    const std::string why = c.Why;
    TTxNotSent report;
    report.Channel = 2;
    report.Typed = {"noch da?\r"};
    report.OtherBytes = 4000;
    if (c.When == WindowClose)
      Driver().Backlogs = {report};
    else
      Driver().Dropped = {report};
    if (c.When == Resync)
      Driver().Events.OnParameter(2, kParamNotSent, "");
    else if (c.When == MenuClose)
      Session->MenuTNCCloseClick();
    else
      Session->FormClose();
    Session->WaitForCloses();
    const auto& lines = State->Channel(1).ChannelBuffers;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "*** Nicht gesendet (" + why + "): noch da? ***"), lines.end())
        << why;
    EXPECT_TRUE(MonitorHas("*** Kanal 2: 4000 Bytes Ausgabe an die Station nicht gesendet (" + why + ") ***")) << why;
    EXPECT_TRUE(MonitorHas("*** Kanal 2: eine getippte Zeile nicht gesendet (" + why + ") ***")) << why;
  }
}

// The window's close runs off the GUI thread: what it could not give the
// TNC is named in its channel once it has ended, before the history is
// written, and only once.
TEST_F(TncSessionTest, WhatTheWindowsCloseCouldNotSendIsNamedOnceItHasEnded) {
  OpenLink();
  TScriptedDriver* d = &Driver();
  d->HoldClose = true;
  TTxNotSent report;
  report.Channel = 2;
  report.Typed = {"noch da?\r"};
  d->Dropped = {report};
  Session->FormClose();
  const std::string line = "*** Nicht gesendet (Programm beendet, keine Verbindung zum TNC): noch da? ***";
  auto named = [&] {
    const auto& lines = State->Channel(1).ChannelBuffers;
    return std::count(lines.begin(), lines.end(), line);
  };
  Session->TellWhatTheClosesCouldNotSend();  // still running: nothing known yet, nothing waited for
  EXPECT_EQ(named(), 0);
  EXPECT_EQ(Session->ClosesRunning(), 1);
  d->ReleaseClose();
  for (int i = 0; i < 20000 && Session->ClosesRunning() > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(Session->ClosesRunning(), 0);
  Session->TellWhatTheClosesCouldNotSend();
  EXPECT_EQ(named(), 1);
  Session->TellWhatTheClosesCouldNotSend();
  EXPECT_EQ(named(), 1);
}

TEST_F(TncSessionTest, TextForAConnectionThatEndedIsNamedWithThatReasonNotAsALinkFault) {
  Build(4);
  OpenLink();
  TTxNotSent left;
  left.Channel = 3;
  left.Typed = {"bist du noch da?\r"};
  left.ConnectionEnded = true;
  TTxNotSent lost;
  lost.Channel = 2;
  lost.Typed = {"hallo\r"};
  Driver().Dropped = {left, lost};
  Driver().Events.OnParameter(3, kParamNotSent, "");
  const auto has = [&](int32_t index, const std::string& line) {
    const auto& lines = State->Channel(index).ChannelBuffers;
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  EXPECT_TRUE(has(2, "*** Nicht gesendet (Verbindung beendet): bist du noch da? ***"));
  EXPECT_TRUE(has(1, "*** Nicht gesendet (Verbindung zum TNC gest\xC3\xB6rt): hallo ***"));
}

// On AGWPE too the status bar shows the channel on screen as the link
// stands now: a link event there, a failed connect there among them, asks
// for its state at once; another channel's does not.
TEST_F(TncSessionTest, OnAgwpeALinkEventOnTheChannelOnScreenAsksForItsStateAtOnce) {
  const struct {
    const char* Event;
    std::function<void(TTerminalDriverEvents&, int32_t)> Deliver;
  } cases[] = {
      {"connect", [](TTerminalDriverEvents& ev, int32_t ch) { ev.OnConnect(ch, "N0BBB"); }},
      {"disconnect", [](TTerminalDriverEvents& ev, int32_t ch) { ev.OnDisconnect(ch); }},
      {"no answer",
       [](TTerminalDriverEvents& ev, int32_t ch) { ev.OnStatus(ch, "*** Connect zu N0ZZZ fehlgeschlagen (RETRYOUT) ***"); }},
      {"refused",
       [](TTerminalDriverEvents& ev, int32_t ch) { ev.OnStatus(ch, "*** Connect zu N0ZZZ fehlgeschlagen (DISCONNECTED) ***"); }},
      {"given up",
       [](TTerminalDriverEvents& ev, int32_t ch) {
         ev.OnStatus(ch, "*** Keine Antwort von N0ZZZ \xE2\x80\x93 Verbindungsversuch nach 35 s abgebrochen ***");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Event);
    Configure = [](TScriptedDriver& d) { d.DriverKind = tkAGWPE; };
    Build(4);
    OpenLink();
    State->CurrentChannel = 1;
    c.Deliver(Driver().Events, 2);
    EXPECT_EQ(Commands(2), (std::vector<std::string>{"L"}));
    Sent.clear();
    c.Deliver(Driver().Events, 3);
    EXPECT_TRUE(Commands(3).empty());
  }
}

}  // namespace

TEST_F(TncSessionTest, EveryStageIsPresentAndNullBringsThePassThroughBack) {
  struct TEating : IRemoteCommandStage, ISevenPlusStage {
    int Calls = 0;
    bool HandleRemoteCommand(int32_t, const std::string&) override { return ++Calls > 0; }
    void ProcessText(int32_t, const std::string&, std::string& pass) override { pass.clear(); }
  };
  auto eating = std::make_shared<TEating>();
  Session->SetSevenPlusStage(eating);
  Session->SetRemoteCommandStage(eating);
  Session->Received.HandleChannelData(1, "weg\r");
  EXPECT_TRUE(State->Channel(0).ChannelBuffers.empty());  // 7PLUS took it all
  // The session keeps the stage alive; nullptr is the default again, and
  // no step of a tick or a close may trip over it.
  eating.reset();
  Session->SetSevenPlusStage(nullptr);
  Session->SetRemoteCommandStage(nullptr);
  Session->SetAutoBinStages(nullptr);
  Session->SetMHeardSink(nullptr);
  Session->SetMailboxSession(nullptr);
  OpenLink();
  // Delivered once: the close drains the driver again for the deinit answers.
  Driver().OnProcess = [delivered = false](TTerminalDriverEvents& ev) mutable {
    if (std::exchange(delivered, true)) return;
    ev.OnData(1, "da\r");
    ev.OnMonitor(0, "fm DL1ABC to CQ ctl UI pid F0");
  };
  Session->PollTimerTick();
  Session->MenuTNCCloseClick();
  EXPECT_EQ(State->Channel(0).ChannelBuffers, (TTextLines{"da"}));
  for (const auto& line : Monitor()) EXPECT_EQ(line.find("Fehler"), std::string::npos) << line;
  EXPECT_TRUE(MonitorHas("fm DL1ABC to CQ ctl UI pid F0"));
  EXPECT_FALSE(Session->DispatchStages().AutoBin->IsAutoBinBusy());
}

// The whole terminal, offscreen, against FakeTnc on a pseudo-terminal: what
// an outage makes of the links on the channels. A station that leaves while
// the line is pulled and another that takes its channel; a bridge whose
// connect is still in link setup while the TNC stalls. Real time; every
// wait is for a condition, with generous bounds.
#include "remote/core/uBBS.h"
#include "tests/terminal/session/FakeTncProgramTest.h"

#include <algorithm>
#include <cstdio>

// Tells LeakSanitizer to ignore leaks reported inside libfontconfig.so, so those reports do not
// fail this offscreen run.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

// Runs the terminal with three channels and remote commands on, against a fake TNC whose passes
// are slowed to kPassMs. The helpers read what the fake TNC received on each channel and play the
// stations from its side.
class OutageLinkChange : public TFakeTncProgramTest {
protected:
  // The pass time goes to Tnc before the base SetUp runs and the config changes come after it.
  // WaitMs is raised to 90 s for waits that must outlast outages and slow passes.
  void SetUp() override {
    Tnc.SetPassTime(kPassMs);
    TFakeTncProgramTest::SetUp();
    AppConfig.Terminal.MaxChannels = 3;
    AppConfig.Terminal.RemoteEnabled = true;
    WaitMs = 90000;
  }
  std::string MonitorText() const {
    std::string all;
    // Each line ends with a newline, so a search cannot join the end of one line to the start of
    // the next.
    for (const auto& l : Monitor()) all += l + "\n";
    return all;
  }
  // index is the state's 0-based index. Channel(0) holds TNC channel 1, as the checks of
  // ChannelRemoteCalls after a link on channel 1 show.
  std::string ChannelText(int index) const {
    std::string all;
    for (const auto& l : Form->State().Channel(index).ChannelBuffers) all += l + "\n";
    return all;
  }
  std::vector<std::string> Infos(int ch) {
    // A copy of every info frame the fake TNC got on channel ch, taken inside With. Tests keep its
    // size as a baseline.
    return Tnc.With([&](TFakeTncEngine& e) { return e.Infos(ch); });
  }
  // Joins the frames from index from onward into one string. With a baseline of 12 and 15 frames
  // now, it returns frames 12 to 14. With from at or past the end, it returns an empty string.
  std::string InfosSince(int ch, size_t from) {
    const auto all = Infos(ch);
    std::string out;
    for (size_t i = from; i < all.size(); ++i) out += all[i];
    return out;
  }
  // The station on ch sends line with a CR. The result is true once want appears in what the
  // terminal wrote to that channel afterwards, and false if the wait runs out. Frames from before
  // the call never count, so an older identical answer cannot satisfy it.
  bool Ask(int ch, const std::string& line, const std::string& want) {
    const size_t before = Infos(ch).size();
    Tnc.With([&](TFakeTncEngine& e) { e.QueueData(ch, line + "\r"); });
    return Until([&] { return InfosSince(ch, before).find(want) != std::string::npos; });
  }
  // Starts the terminal and waits until the monitor shows the TNC as connected.
  void Open() {
    Start();
    ASSERT_TRUE(Until([&] { return MonitorHas("*** TNC verbunden"); }));
  }
  void StationConnects(int ch, const std::string& call) {
    const size_t before = Infos(ch).size();
    Tnc.With([&](TFakeTncEngine& e) { e.RemoteConnect(ch, call); });
    // The greeting "<call> de DL9TST>>" on the channel is the sign that the terminal took the
    // connect.
    ASSERT_TRUE(Until([&] { return InfosSince(ch, before).find(call + " de DL9TST>>") != std::string::npos; }));
  }
  // True only when the driver is in host mode with an empty transmit queue and the fake TNC has no
  // backlog and no queued frames on any channel. Tests wait on it before judging that nothing more
  // will follow.
  bool Settled() {
    return Form->State().Driver->InHostmode() && Form->State().Driver->TxQueueCount() == 0 &&
           Tnc.With([](TFakeTncEngine& e) {
             for (int ch = 0; ch < TFakeTncEngine::kChannels; ++ch)
               if (e.QueuedFrames(ch) > 0) return false;
             return e.Backlog() == 0;
           });
  }

  void StationChangeBehindAPulledLine(const std::string& first, const std::string& second);

  // A TNC whose main loop is busy: the station's answer takes seconds.
  static constexpr uint32_t kPassMs = 20;
};

// A long mailbox message for the first station is being read when the line
// is pulled; meanwhile it leaves and the second takes its channel.
void OutageLinkChange::StationChangeBehindAPulledLine(const std::string& first, const std::string& second) {
  // A long message for the first station in the mailbox: its reading is
  // under way when the line is pulled.
  std::string body;
  for (int i = 0; i < 400; ++i) body += "Bericht-Zeile " + std::to_string(1000 + i) + " fuer " + first + "\r";
  {
    // The manager lives only in this block, so it is gone before the terminal starts on the same
    // BBSDir.
    TBBSManager bbs(TBBSSettings{BBSDir, [] { return std::string("DL9TST"); }, nullptr});
    bbs.PostPrivate("DL2BBB", first, "Bericht", body);
  }
  Open();
  StationConnects(1, first);
  ASSERT_TRUE(Ask(1, "//BBS", "*** Willkommen im BBS, " + first + " ***"));
  const size_t beforeRead = Infos(1).size();
  // R 1 reads the message just posted. The wait after it sees the message's second line on the air
  // before the pull.
  Tnc.With([](TFakeTncEngine& e) { e.QueueData(1, "R 1\r"); });
  ASSERT_TRUE(Until([&] { return InfosSince(1, beforeRead).find("Bericht-Zeile 1001") != std::string::npos; }));
  Tnc.PullLine();
  const auto pulled = TSteady::now();
  // Lines are typed only after the driver has left host mode, so they meet a terminal that has
  // lost its TNC.
  ASSERT_TRUE(Until([&] { return !Form->State().Driver->InHostmode(); }, 30000));
  // What the TNC read before the pull it still hands to the first station.
  ASSERT_TRUE(Until([&] { return Tnc.With([](TFakeTncEngine& e) { return e.Backlog() == 0; }); }));
  // Baseline: every frame after this one on channel 1 is judged as going to the second station.
  const size_t atPull = Infos(1).size();
  const size_t readBeforePull = CountOf(InfosSince(1, beforeRead), "Bericht-Zeile");
  const std::vector<std::string> typed = {"Zeile eins an " + first, "Zeile zwei an " + first,
                                          "Zeile drei an " + first};
  for (const auto& t : typed) TypeLine(t);
  // Meanwhile, in the TNC: the first station leaves, the second takes
  // channel 1.
  Tnc.With([&](TFakeTncEngine& e) {
    // Both events happen in the same With call, one right after the other, while the terminal
    // cannot see the TNC.
    e.RemoteDisconnect(1);
    e.RemoteConnect(1, second);
  });
  // Runs out the rest of 15 s after the pull. min caps the elapsed time, so the argument never
  // drops below zero: 3200 ms since the pull runs 11800 ms more, and 16000 ms runs 0.
  RunFor(15000 - static_cast<int>(std::min<int64_t>(MsSince(pulled), 15000)));
  const int64_t outageMs = MsSince(pulled);
  // PlugLine reports whether the line came back. After it, the second station's connect must show
  // on the monitor and the station must be greeted on channel 1.
  ASSERT_TRUE(Tnc.PlugLine());
  ASSERT_TRUE(Until([&] { return MonitorHas("*** Kanal 1 verbunden mit " + second + " ***"); }));
  ASSERT_TRUE(Until([&] { return InfosSince(1, atPull).find(second + " de DL9TST>>") != std::string::npos; }));
  ASSERT_TRUE(Until([&] { return Settled(); }));
  RunFor(2000);  // a few more polls: nothing else follows

  const std::string toNew = InfosSince(1, atPull);
  const std::string monitor = MonitorText(), channel = ChannelText(0);
  // Counts the typed lines named as not sent in channel 1's pane, which is Channel(0).
  const size_t namedLines = CountOf(channel, "*** Nicht gesendet (Verbindung beendet): Zeile ");
  size_t namedBytes = 0;
  // Sums the byte counts the monitor gives for station output dropped with the ended link. stoul
  // reads the digits right after the first ": " in such a line and stops at the next non-digit.
  for (const auto& l : Form->State().MonitorLines)
    if (l.find("Bytes Ausgabe an die Station nicht gesendet (Verbindung beendet)") != std::string::npos)
      namedBytes += std::stoul(l.substr(l.find(": ") + 2));
  std::printf("[ figures ] line pulled %lld ms; %s had %zu of 400 message lines before the pull; "
              "%s got %zu bytes after it, %zu of them %s's message, %zu typed lines; "
              "named in channel 1: %zu of %zu typed lines, monitor: %zu bytes of station output\n",
              static_cast<long long>(outageMs), first.c_str(), readBeforePull, second.c_str(), toNew.size(),
              CountOf(toNew, "Bericht-Zeile"), first.c_str(), CountOf(toNew, " an " + first), namedLines, typed.size(),
              namedBytes);
  // The second station must get none of the first station's message and none of the lines typed
  // for it.
  EXPECT_EQ(toNew.find("Bericht-Zeile"), std::string::npos) << toNew.substr(0, 300);
  EXPECT_EQ(toNew.find(" an " + first), std::string::npos) << toNew.substr(0, 300);
  EXPECT_NE(toNew.find(second + " de DL9TST>>"), std::string::npos);
  for (const auto& t : typed) EXPECT_NE(channel.find("*** Nicht gesendet (Verbindung beendet): " + t + " ***"), std::string::npos) << t;
  EXPECT_GT(namedBytes, 0u);
  // The old station's end, then the new one's start, each once.
  const size_t left = monitor.find("*** Kanal 1 getrennt von " + first + " ***");
  ASSERT_NE(left, std::string::npos);
  EXPECT_LT(left, monitor.find("*** Kanal 1 verbunden mit " + second + " ***"));
  EXPECT_EQ(CountOf(monitor, "*** Kanal 1 getrennt"), 1u);
  EXPECT_EQ(CountOf(monitor, "*** Kanal 1 verbunden mit " + second + " ***"), 1u);
  // The mailbox session belonged to the first station and must not carry over to the second.
  EXPECT_FALSE(Form->Mailbox()->GetSessionActive());
  EXPECT_EQ(Form->State().Channel(0).ChannelRemoteCalls, second);
  // The new station is served as any other.
  ASSERT_TRUE(Ask(1, "//ECHO hallo", "\rhallo\r\n"));
  // The file name carries the second call, so the two tests that use this scenario write separate
  // screenshots.
  Form->grab().save(QString(VANTRELLE_BUILD_DIR) + "/outage_station_change_" + QString::fromStdString(second) + ".png");
}

TEST_F(OutageLinkChange, AStationThatLeftDuringAPulledLineGetsNothingOfTheOldOnesAndItIsNamed) {
  StationChangeBehindAPulledLine("DL1ABC", "DL9XYZ");
}

// Two SSIDs are two stations.
TEST_F(OutageLinkChange, AnotherSsidOfTheCallBehindAPulledLineGetsNothingOfTheOthers) {
  StationChangeBehindAPulledLine("DL1ABC-1", "DL1ABC-2");
}



// The same DL1ABC link on channel 1 serves both rounds. First the held connect to N0CCC fails,
// then a new one is completed. In each round the TNC stalls while the connect is still in link
// setup.
TEST_F(OutageLinkChange, ABridgeWhoseConnectWasInSetupDuringAStallStandsOnlyWhenTheFarStationAnswers) {
  Open();
  StationConnects(1, "DL1ABC");
  // Connects to N0CCC stay in link setup in the fake TNC until CompleteHeldConnect or
  // FailHeldConnect ends them.
  Tnc.With([](TFakeTncEngine& e) { e.HoldConnectsTo("N0CCC"); });
  for (const bool answers : {false, true}) {
    SCOPED_TRACE(answers ? "N0CCC answers" : "N0CCC never answers");
    // Baselines for each round, so the lambdas below see only lines written during this round.
    const size_t monitorBefore = Form->State().MonitorLines.size();
    const size_t channelBefore = Form->State().Channel(0).ChannelBuffers.size();
    auto monitorSince = [&] {
      std::string all;
      const auto& lines = Form->State().MonitorLines;
      for (size_t i = monitorBefore; i < lines.size(); ++i) all += lines[i] + "\n";
      return all;
    };
    auto channelSince = [&] {
      std::string all;
      const auto& lines = Form->State().Channel(0).ChannelBuffers;
      for (size_t i = channelBefore; i < lines.size(); ++i) all += lines[i] + "\n";
      return all;
    };
    // The station's //C N0CCC makes the terminal start a connect on channel 2, and its answer
    // names that channel.
    ASSERT_TRUE(Ask(1, "//C N0CCC", "Verbindung zu N0CCC auf Kanal 2 wird aufgebaut..."));
    ASSERT_TRUE(Until([&] { return Tnc.With([](TFakeTncEngine& e) { return e.InLinkSetup(2); }); }));
    // The state query after a resync.
    const auto stateQueries = [&] {
      // Counts the "C" commands the fake TNC took on channel 2. A rise after the stall shows the
      // state was asked again.
      const auto c = Tnc.With([](TFakeTncEngine& e) { return e.Commands(2); });
      return std::count(c.begin(), c.end(), "C");
    };
    const auto queriedBefore = stateQueries();
    const int attempts = Driver().ResyncAttempts();
    const auto stalled = TSteady::now();
    Tnc.StallFor(8000);
    ASSERT_TRUE(Until([&] { return Driver().ResyncAttempts() > attempts && Form->State().Driver->InHostmode(); }));
    ASSERT_TRUE(Until([&] { return stateQueries() > queriedBefore; }));
    ASSERT_TRUE(Until([&] { return Settled(); }));
    const int64_t backMs = MsSince(stalled);
    // Two more seconds give a wrongly early bridge notice time to appear before madeEarly is
    // judged.
    RunFor(2000);
    // Any of these three texts would claim the bridge or the link stood while the far station had
    // not yet answered.
    const bool madeEarly = monitorSince().find("[Bridge] Kanal 1 <-> 2 verbunden") != std::string::npos ||
                           monitorSince().find("*** Kanal 2 verbunden mit N0CCC ***") != std::string::npos ||
                           channelSince().find("Bridge zu Kanal 2 eingerichtet.") != std::string::npos;
    EXPECT_FALSE(madeEarly) << monitorSince();
    EXPECT_FALSE(Form->State().Driver->GetChannelStatus(2).Connected);

    // Ends the held connect one way or the other, depending on the round.
    Tnc.With([&](TFakeTncEngine& e) { answers ? e.CompleteHeldConnect(2) : e.FailHeldConnect(2); });
    if (answers) {
      ASSERT_TRUE(Until([&] { return channelSince().find("Bridge zu Kanal 2 eingerichtet.") != std::string::npos; }));
      EXPECT_NE(monitorSince().find("*** Kanal 2 verbunden mit N0CCC ***"), std::string::npos);
      EXPECT_NE(monitorSince().find("[Bridge] Kanal 1 <-> 2 verbunden"), std::string::npos);
    } else {
      ASSERT_TRUE(Until([&] {
        return monitorSince().find("[Bridge] Verbindungsaufbau auf Kanal 2 fehlgeschlagen") != std::string::npos;
      }));
      ASSERT_TRUE(Until([&] { return Settled(); }));
      RunFor(1000);
      EXPECT_EQ(channelSince().find("Bridge zu Kanal 2 eingerichtet."), std::string::npos);
      // The failed connect on channel 2 must not take DL1ABC's link on channel 1 down with it. The
      // second round also needs that link still standing.
      EXPECT_EQ(monitorSince().find("trenne auch Kanal 1"), std::string::npos) << monitorSince();
      EXPECT_TRUE(Form->State().Driver->GetChannelStatus(1).Connected);
    }
    std::printf("[ figures ] bridge in link setup, 8 s stall (host mode back %lld ms after it began): "
                "shown as made before the far station answered: %s; %s: bridge made %s, DL1ABC still linked %s\n",
                static_cast<long long>(backMs), madeEarly ? "yes" : "no",
                answers ? "N0CCC answered" : "link failure",
                channelSince().find("Bridge zu Kanal 2 eingerichtet.") != std::string::npos ? "yes" : "no",
                Form->State().Driver->GetChannelStatus(1).Connected ? "yes" : "no");
  }
  Form->grab().save(QString(VANTRELLE_BUILD_DIR) + "/outage_bridge_setup.png");
}

// No outage: the station leaves in the middle of reading a long message
// and another one takes the channel at once: as soon as the TNC has handed
// the end over (a new link cannot stand before the TNC's next turns; what
// is written before the end is read is in the TNC already and goes with
// the ended link).
TEST_F(OutageLinkChange, AStationThatLeavesMidListingLeavesNothingOfItForTheNextOneAndTheRestIsNamed) {
  std::string body;
  for (int i = 0; i < 400; ++i) body += "Bericht-Zeile " + std::to_string(1000 + i) + " fuer DL1ABC\r";
  {
    TBBSManager bbs(TBBSSettings{BBSDir, [] { return std::string("DL9TST"); }, nullptr});
    bbs.PostPrivate("DL2BBB", "DL1ABC", "Bericht", body);
  }
  Open();
  StationConnects(1, "DL1ABC");
  ASSERT_TRUE(Ask(1, "//BBS", "*** Willkommen im BBS, DL1ABC ***"));
  const size_t beforeRead = Infos(1).size();
  Tnc.With([](TFakeTncEngine& e) { e.QueueData(1, "R 1\r"); });
  ASSERT_TRUE(Until([&] { return InfosSince(1, beforeRead).find("Bericht-Zeile 1001") != std::string::npos; }));
  // Typed while the message is being read. The final check accepts it either as sent before the
  // end or as named, but never as going to DL9XYZ.
  TypeLine("noch fuer DL1ABC");
  size_t atEnd = 0, atConnect = 0;
  Tnc.With([&](TFakeTncEngine& e) {
    // atEnd is read in the same With call as the disconnect, so the count matches the moment the
    // link ended.
    atEnd = e.Infos(1).size();
    e.RemoteDisconnect(1);
  });
  // Waits until the fake TNC has no frames queued on channel 1, the point at which the end counts
  // as handed over. Only then does the next station connect.
  ASSERT_TRUE(Until([&] { return Tnc.With([](TFakeTncEngine& e) { return e.QueuedFrames(1) == 0; }); }));
  Tnc.With([&](TFakeTncEngine& e) {
    atConnect = e.Infos(1).size();
    e.RemoteConnect(1, "DL9XYZ");
  });
  // The message lines DL1ABC got. Fewer than 400 shows that it left mid-listing.
  const size_t readBefore = CountOf(InfosSince(1, beforeRead), "Bericht-Zeile");
  ASSERT_TRUE(Until([&] { return InfosSince(1, atConnect).find("DL9XYZ de DL9TST>>") != std::string::npos; }));
  ASSERT_TRUE(Until([&] { return Settled(); }));
  RunFor(1500);
  const std::string toNew = InfosSince(1, atConnect);
  size_t namedBytes = 0;
  for (const auto& l : Form->State().MonitorLines)
    if (l.find("Bytes Ausgabe an die Station nicht gesendet (Verbindung beendet)") != std::string::npos)
      namedBytes += std::stoul(l.substr(l.find(": ") + 2));
  const std::string channel = ChannelText(0);
  std::printf("[ figures ] no outage: DL1ABC left after %zu of 400 message lines; written into the ended link "
              "before its end was read: %zu blocks; DL9XYZ got %zu bytes, %zu of them DL1ABC's message; named: %zu "
              "bytes of station output, typed line %s\n",
              readBefore, atConnect - atEnd, toNew.size(), CountOf(toNew, "Bericht-Zeile"), namedBytes,
              channel.find("*** Nicht gesendet (Verbindung beendet): noch fuer DL1ABC ***") != std::string::npos
                  ? "named"
                  : (InfosSince(1, beforeRead).find("noch fuer DL1ABC") != std::string::npos ? "sent before the end"
                                                                                           : "lost"));
  EXPECT_LT(readBefore, 400u);
  EXPECT_EQ(toNew.find("Bericht-Zeile"), std::string::npos) << toNew.substr(0, 300);
  EXPECT_EQ(toNew.find("DL1ABC"), std::string::npos) << toNew.substr(0, 300);
  EXPECT_GT(namedBytes, 0u);
  // The typed line went before the end or is named; never to DL9XYZ.
  EXPECT_TRUE(channel.find("*** Nicht gesendet (Verbindung beendet): noch fuer DL1ABC ***") != std::string::npos ||
              InfosSince(1, beforeRead).substr(0, InfosSince(1, beforeRead).size() - toNew.size()).find(
                  "noch fuer DL1ABC") != std::string::npos);
  EXPECT_EQ(CountOf(MonitorText(), "*** Kanal 1 verbunden mit DL9XYZ ***"), 1u);
}

// A station reached through digipeaters, bridged to another: the TNC names
// it with its path when asked after the stall; it is the same link.
TEST_F(OutageLinkChange, ADigipeatedStationWithABridgeOutlastsAStallUntouched) {
  Open();
  const size_t before1 = Infos(1).size();
  // The third argument is the digipeater path. The greeting on channel 1 shows the terminal took
  // the link.
  Tnc.With([](TFakeTncEngine& e) { e.RemoteConnect(1, "DL1ABC", "DB0XYZ DB0ABC"); });
  ASSERT_TRUE(Until([&] { return InfosSince(1, before1).find("DL1ABC de DL9TST>>") != std::string::npos; }));
  ASSERT_TRUE(Ask(1, "//C N0CCC", "Verbindung zu N0CCC auf Kanal 2 wird aufgebaut..."));
  ASSERT_TRUE(Until([&] { return ChannelText(0).find("Bridge zu Kanal 2 eingerichtet.") != std::string::npos; }));
  ASSERT_TRUE(Until([&] { return Settled(); }));
  // Baselines for monitor lines, frames and commands on each channel, so only what follows the
  // stall is counted.
  const size_t monitorBefore = Form->State().MonitorLines.size();
  const size_t at1 = Infos(1).size(), at2 = Infos(2).size();
  const auto commands = [&](int ch) { return Tnc.With([&](TFakeTncEngine& e) { return e.Commands(ch); }); };
  const size_t cmds1 = commands(1).size(), cmds2 = commands(2).size();
  const int attempts = Driver().ResyncAttempts();
  const auto stalled = TSteady::now();
  Tnc.StallFor(8000);
  ASSERT_TRUE(Until([&] { return Driver().ResyncAttempts() > attempts && Form->State().Driver->InHostmode(); }));
  ASSERT_TRUE(Until([&] { return Settled(); }));
  const int64_t backMs = MsSince(stalled);
  RunFor(1500);
  // The bridge still relays.
  Tnc.With([](TFakeTncEngine& e) { e.QueueData(1, "durch die Bridge\r"); });
  const bool relayed = Until([&] { return InfosSince(2, at2).find("durch die Bridge") != std::string::npos; }, 20000);
  std::string monitor;
  for (size_t i = monitorBefore; i < Form->State().MonitorLines.size(); ++i) monitor += Form->State().MonitorLines[i] + "\n";
  const std::string to1 = InfosSince(1, at1), to2 = InfosSince(2, at2);
  size_t disconnects = 0;
  // Counts the "D" commands sent to channel 1 or 2 after the baselines, which are reported as
  // disconnects. There must be none.
  for (int ch : {1, 2}) {
    const auto c = commands(ch);
    for (size_t i = ch == 1 ? cmds1 : cmds2; i < c.size(); ++i) disconnects += c[i] == "D";
  }
  std::printf("[ figures ] digipeated DL1ABC bridged to N0CCC, 8 s stall (host mode back %lld ms after it began): "
              "lines to DL1ABC %zu bytes, to N0CCC %zu bytes (relayed: %s), \"D\" sent %zu, greetings %zu, "
              "bridge ended notices %zu\n",
              static_cast<long long>(backMs), to1.size(), to2.size(), relayed ? "yes" : "no", disconnects,
              CountOf(to1 + to2, "de DL9TST>>"), CountOf(to1 + to2 + monitor, "Bridge beendet"));
  EXPECT_TRUE(relayed) << to2;
  EXPECT_TRUE(to1.empty()) << to1;
  EXPECT_EQ(to2.find("Bridge beendet"), std::string::npos) << to2;
  EXPECT_EQ(disconnects, 0u);
  EXPECT_EQ(CountOf(to1 + to2, "de DL9TST>>"), 0u);
  EXPECT_EQ(monitor.find("getrennt"), std::string::npos) << monitor;
  EXPECT_EQ(monitor.find("verbunden mit"), std::string::npos) << monitor;
  // BridgePartner holds the partner's state index, so 1 is TNC channel 2.
  EXPECT_EQ(Form->State().Channel(0).BridgePartner, 1);
  EXPECT_EQ(Form->State().Channel(0).ChannelRemoteCalls, "DL1ABC");
}

// During an outage a station connects on channel 1 and leaves; another one
// holds the channel when the line is back.
TEST_F(OutageLinkChange, AStationThatCameAndWentDuringAnOutageIsGreetedNowhere) {
  Open();
  StationConnects(1, "DL1ABC");
  ASSERT_TRUE(Until([&] { return Settled(); }));
  const size_t at = Infos(1).size();
  const size_t monitorBefore = Form->State().MonitorLines.size();
  const int attempts = Driver().ResyncAttempts();
  Tnc.StallFor(8000);
  // All five events happen inside the stall in one With call, so the terminal learns of them only
  // after the resync. DL9XYZ and its //BBS must leave no trace on the air or on the monitor.
  Tnc.With([](TFakeTncEngine& e) {
    e.RemoteDisconnect(1);
    e.RemoteConnect(1, "DL9XYZ");
    e.QueueData(1, "//BBS\r");
    e.RemoteDisconnect(1);
    e.RemoteConnect(1, "DL7AAA");
  });
  ASSERT_TRUE(Until([&] { return Driver().ResyncAttempts() > attempts && Form->State().Driver->InHostmode(); }));
  ASSERT_TRUE(Until([&] { return InfosSince(1, at).find("DL7AAA de DL9TST>>") != std::string::npos; }));
  ASSERT_TRUE(Until([&] { return Settled(); }));
  RunFor(1500);
  const std::string to1 = InfosSince(1, at);
  std::string monitor;
  for (size_t i = monitorBefore; i < Form->State().MonitorLines.size(); ++i) monitor += Form->State().MonitorLines[i] + "\n";
  std::printf("[ figures ] DL9XYZ came and went in an 8 s stall, DL7AAA holds channel 1: greetings to DL9XYZ %zu, "
              "to DL7AAA %zu, mailbox answers %zu; shown connects of DL9XYZ %zu, of DL7AAA %zu\n",
              CountOf(to1, "DL9XYZ de DL9TST>>"), CountOf(to1, "DL7AAA de DL9TST>>"), CountOf(to1, "BBS"),
              CountOf(monitor, "verbunden mit DL9XYZ"), CountOf(monitor, "verbunden mit DL7AAA"));
  EXPECT_EQ(to1.find("DL9XYZ"), std::string::npos) << to1;
  EXPECT_EQ(to1.find("BBS"), std::string::npos) << to1;
  EXPECT_EQ(CountOf(to1, "DL7AAA de DL9TST>>"), 1u);
  EXPECT_EQ(monitor.find("verbunden mit DL9XYZ"), std::string::npos) << monitor;
  EXPECT_EQ(CountOf(monitor, "*** Kanal 1 getrennt von DL1ABC ***"), 1u);
  EXPECT_EQ(CountOf(monitor, "*** Kanal 1 verbunden mit DL7AAA ***"), 1u);
  EXPECT_EQ(Form->State().Channel(0).ChannelRemoteCalls, "DL7AAA");
  Form->grab().save(QString(VANTRELLE_BUILD_DIR) + "/outage_came_and_went.png");
}

}  // namespace

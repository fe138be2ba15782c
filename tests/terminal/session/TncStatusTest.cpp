/*
 * Tests how the session's TNC status handling sorts what the TNC answers. A number answers a
 * pending "@B" free-buffer query, mode letters fill the monitor-mode panel, six numbers become a
 * channel's link status, and anything else is echoed to the monitor. Each test sets State, Clock
 * and AppConfig directly, calls HandleStatus, ParseLinkAnswer or ShowLinkStatus, and compares the
 * view's panels, captions and monitor lines. Free functions for link state names, connect texts
 * and mode letters are checked on their own first.
 */
#include "SessionFixture.h"
#include "common/AtomicFile.h"
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Strings = std::vector<std::string>;

// Link states 0 to 15 come from a table; any other value, negatives included, gives "Unknown (n)"
// with the number.
TEST(LinkStateNameTest, TableAndUnknownStates) {
  EXPECT_EQ(LinkStateName(0), "Disconnected");
  EXPECT_EQ(LinkStateName(4), "Information Transfer");
  EXPECT_EQ(LinkStateName(10), "Waiting Ack + Device Busy");
  EXPECT_EQ(LinkStateName(15), "Reject Frame Sent + Both Busy");
  EXPECT_EQ(LinkStateName(16), "Unknown (16)");
  EXPECT_EQ(LinkStateName(-1), "Unknown (-1)");
}

// The station is its whole address, call and SSID; the path is no part.
TEST(ParseConnectTextTest, TheStationOutOfLinkTexts) {
  // The expected results show the rules: "(n) CONNECTED to" and "n:" prefixes are skipped, lower
  // case becomes upper case, an SSID of -0 is dropped, anything after the call is ignored, and
  // empty text gives an empty call.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"(1) CONNECTED to CALL-2 via DIGI", "CALL-2"},
      {"DL1ABC", "DL1ABC"},
      {"DL1ABC-5", "DL1ABC-5"},
      {"DL1ABC-0", "DL1ABC"},
      {"DL1ABC via DB0XYZ DB0ABC", "DL1ABC"},
      {"1:DB0XYZ-3 extra", "DB0XYZ-3"},
      {"(2) LINK RESET fm OE1AAA-1", "OE1AAA-1"},
      {"connected to dl2bbb", "DL2BBB"},
      {"", ""},
  };
  for (const auto& [text, call] : cases) EXPECT_EQ(ParseConnectText(text), call) << text;
}

// Only the upper-case letters in the accepted set pass, and an empty text does not.
TEST(MonitorModeTextTest, OnlyModeLetters) {
  EXPECT_TRUE(IsMonitorModeText("IUSC"));
  EXPECT_TRUE(IsMonitorModeText("N"));
  EXPECT_TRUE(IsMonitorModeText("+-CFHINSU"));
  EXPECT_FALSE(IsMonitorModeText(""));
  EXPECT_FALSE(IsMonitorModeText("IUSX"));
  EXPECT_FALSE(IsMonitorModeText("iusc"));
}

class TncStatusTest : public TSessionTest {
protected:
  TTncStatus& Status() { return Session->Status; }
};

// Status answers: where each lands. Age is the time since the "@B" query
// (none: no query pending).
TEST_F(TncStatusTest, StatusAnswerTable) {
  struct TCase {
    int32_t Channel;
    std::string Text;
    int64_t AgeMs;  // -1: no buffer query pending
    std::map<int, std::string> Panels;
    Strings MonitorLines;
    int32_t FreeBuffers;
  };
  // A number counts as free buffers only on channel 0 with a query at most 3000 ms old; at 3001 ms
  // it is echoed instead. Mode letters count only on channel 0. A link answer needs exactly six
  // numbers on a TNC channel from 1 to the channel count.
  const std::vector<TCase> cases{
      {0, "12", 100, {{2, "Puffer: 12"}}, {}, 12},
      {0, " 12\r", 3000, {{2, "Puffer: 12"}}, {}, 12},
      {0, "12", 3001, {}, {"<TNC>: 12"}, 0},
      {0, "12", 4000, {}, {"<TNC>: 12"}, 0},
      {0, "12", -1, {}, {"<TNC>: 12"}, 0},
      // Only channel 0 answers "@B".
      {2, "12", 100, {}, {"<TNC>: 12"}, 0},
      {0, "IUSC", -1, {{1, "M.Mode: IUSC"}}, {}, 0},
      {0, "IUSX", -1, {}, {"<TNC>: IUSX"}, 0},
      {1, "IUSC", -1, {}, {"<TNC>: IUSC"}, 0},
      {0, "3 4", -1, {}, {"<TNC>: 3 4"}, 0},
      {2, "0 0 1 2 3 4 5", -1, {}, {"<TNC>: 0 0 1 2 3 4 5"}, 0},
      {2, "0 0 1 2 x 4", -1, {}, {"<TNC>: 0 0 1 2 x 4"}, 0},
      {5, "0 0 1 2 3 4", -1, {}, {"<TNC>: 0 0 1 2 3 4"}, 0},  // above the channel count
      {1, "FEHLER: INVALID COMMAND", -1, {}, {"<TNC>: FEHLER: INVALID COMMAND"}, 0},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    // Each case calls Build(4) first, so TNC channel 5 lies above the four channels.
    Build(4);
    if (c.AgeMs >= 0) {
      State->BufferQueryPending = true;
      // The query tick is taken before the clock moves, so the age seen by HandleStatus is exactly
      // AgeMs.
      State->LastBufferQueryTick = Clock.NowMs();
      Clock.Advance(static_cast<uint64_t>(c.AgeMs));
    }
    Status().HandleStatus(c.Channel, c.Text);
    EXPECT_EQ(View->Panels, c.Panels) << "case " << i;
    EXPECT_EQ(Monitor(), c.MonitorLines) << "case " << i;
    EXPECT_EQ(State->FreeBuffers, c.FreeBuffers) << "case " << i;
    if (!c.MonitorLines.empty()) {
      // Echoed answers are shown in gray.
      EXPECT_EQ(View->MonitorPane.back().Fore, 0x808080u) << "case " << i;
    }
    // No case here is an accepted link answer, so no channel's status becomes valid.
    for (const auto& ch : State->AllChannels()) EXPECT_FALSE(ch.ChannelStatus.Valid) << "case " << i;
  }
}

// Mode letters leave the query pending and a number ends it. Once 3001 ms have passed, even a
// non-number answer ends it.
TEST_F(TncStatusTest, BufferQueryStaysPendingUntilANumberOrItsTimeIsUp) {
  State->BufferQueryPending = true;
  State->LastBufferQueryTick = Clock.NowMs();
  Status().HandleStatus(0, "IUSC");
  EXPECT_TRUE(State->BufferQueryPending);
  Status().HandleStatus(0, "7");
  EXPECT_FALSE(State->BufferQueryPending);
  EXPECT_EQ(State->FreeBuffers, 7);
  State->BufferQueryPending = true;
  Clock.Advance(3001);
  Status().HandleStatus(0, "IUSC");
  EXPECT_FALSE(State->BufferQueryPending);
}

TEST_F(TncStatusTest, LinkAnswerOnTheShownChannelFillsThePanels) {
  // TNC channel 2 is channel index 1. The six numbers are read as LS, RP, not sent, unacked, tries
  // and link state, so "0 0 1 2 3 4" fills panels 3 to 7.
  State->CurrentChannel = 1;
  Status().HandleStatus(2, "0 0 1 2 3 4");
  const auto& st = State->Channel(1).ChannelStatus;
  EXPECT_TRUE(st.Valid);
  EXPECT_EQ(st.TxNotSent, 1);
  EXPECT_EQ(st.Unacked, 2);
  EXPECT_EQ(st.Tries, 3);
  EXPECT_EQ(st.LinkState, 4);
  const std::map<int, std::string> panels{{3, "Not Disp LS: 0 / RP: 0"}, {4, "Not Sent PA: 1"}, {5, "Tries: 3"},
                                          {6, "Unack: 2"}, {7, "Link: Information Transfer"}};
  EXPECT_EQ(View->Panels, panels);
  EXPECT_TRUE(Monitor().empty());

  // Another channel's answer is stored but not shown.
  View->Panels.clear();
  Status().HandleStatus(3, "1 2 3 4 5 6");
  EXPECT_TRUE(State->Channel(2).ChannelStatus.Valid);
  EXPECT_TRUE(View->Panels.empty());

  // Without an answer yet: the dash forms.
  Status().ShowLinkStatus(3);
  EXPECT_EQ(View->Panels[3], "Not Disp LS: - / RP: -");
  EXPECT_EQ(View->Panels[7], "Link: -");
  const auto shown = View->Panels;
  // With four channels, -1 and 4 are already outside the range.
  for (const int outside : {-1, 4, 9}) Status().ShowLinkStatus(outside);
  EXPECT_EQ(View->Panels, shown);  // outside the channels: nothing changes
}

TEST_F(TncStatusTest, FreeLinkForgetsTheRememberedCallAndSavesIt) {
  Session->CreateDriver();
  State->Channel(0).ChannelRemoteCalls = AppConfig.RemoteCalls[0] = "DL1ABC";
  State->Channel(1).ChannelRemoteCalls = AppConfig.RemoteCalls[1] = "DL2BBB";
  // Driver channel 2 belongs to caption index 1; its connected call replaces the remembered
  // DL2BBB.
  Driver().Statuses[2] = {true, "DB0XYZ", 4};
  Status().UpdateChannelCaptions();
  EXPECT_EQ(View->Captions[0].first, "1:DL1ABC");
  EXPECT_EQ(View->Captions[1].first, "2:DB0XYZ");  // the driver's connection comes first
  State->Channel(3).ChannelUnread = 2;
  Status().UpdateChannelCaptions();
  // A channel without a call shows dots, and unread messages turn its caption color to 255.
  EXPECT_EQ(View->Captions[3], std::make_pair(std::string("4:..........."), TColor{255}));
  EXPECT_EQ(View->Captions[0].second, 0u);

  // All zeros on TNC channel 1 mean link state 0 (disconnected). The remembered call of index 0 is
  // cleared in both State and AppConfig, and settings.ini is rewritten without it while DL2BBB
  // stays.
  Status().HandleStatus(1, "0 0 0 0 0 0");
  EXPECT_TRUE(State->Channel(0).ChannelRemoteCalls.empty());
  EXPECT_TRUE(AppConfig.RemoteCalls[0].empty());
  EXPECT_EQ(View->Captions[0].first, "1:...........");
  std::string ini;
  ASSERT_TRUE(ReadWholeFile(DataDir + "settings.ini", ini));
  EXPECT_EQ(ini.find("DL1ABC"), std::string::npos);
  EXPECT_NE(ini.find("DL2BBB"), std::string::npos);
}

TEST_F(TncStatusTest, AFreeLinkWhoseSettingsCannotBeSavedSaysWhy) {
  Session->CreateDriver();
  State->Channel(0).ChannelRemoteCalls = AppConfig.RemoteCalls[0] = "DL1ABC";
  // settings.ini turned into a folder: it cannot be replaced.
  const std::string settings = DataDir + "settings.ini";
  ::unlink(settings.c_str());
  // With a folder in place of settings.ini the save fails; the call is cleared anyway and the
  // monitor explains why.
  ASSERT_EQ(::mkdir(settings.c_str(), 0755), 0);
  Status().HandleStatus(1, "0 0 0 0 0 0");
  EXPECT_TRUE(State->Channel(0).ChannelRemoteCalls.empty());
  EXPECT_TRUE(MonitorHas("*** Einstellungen konnten nicht gespeichert werden (settings.ini): sie ist nicht mehr "
                         "lesbar ***"))
      << testing::PrintToString(Monitor());
  ::rmdir(settings.c_str());
}

TEST_F(TncStatusTest, ParseLinkAnswerReportsShortAndBrokenAnswers) {
  // ParseLinkAnswer takes a zero-based index, so index 0 is reported as "Kanal1"; fewer than six
  // parts reports the count.
  Status().ParseLinkAnswer(0, "1 2");
  EXPECT_EQ(Monitor().back(), "[DEBUG] Zu wenige Teile für Kanal1: 2 Teile");
  Status().ParseLinkAnswer(1, "1 2 3 4 5 z");
  EXPECT_EQ(Monitor().back(), "[DEBUG] FEHLER beim Parsen von Kanal2: \"1 2 3 4 5 z\"");
  EXPECT_EQ(View->MonitorPane.back().Fore, ThemeColors.ColorMonitorAlert);
  // Parts after the sixth number are ignored, so the sixth value, 6, becomes the link state.
  Status().ParseLinkAnswer(1, "1 2 3 4 5 6 7");  // extra parts after six numbers
  EXPECT_TRUE(State->Channel(1).ChannelStatus.Valid);
  EXPECT_EQ(State->Channel(1).ChannelStatus.LinkState, 6);
  Status().ParseLinkAnswer(1, "1 2 3 4 5 z");
  EXPECT_EQ(State->Channel(1).ChannelStatus.LinkState, 6);  // the stored values stay
  // Answers for no channel of ours are dropped without a trace.
  const auto monitor = Monitor();
  const auto panels = View->Panels;
  Status().ParseLinkAnswer(4, "1 2 3 4 5 6");
  Status().ParseLinkAnswer(-1, "1 2 3 4 5 6");
  EXPECT_EQ(Monitor(), monitor);
  EXPECT_EQ(View->Panels, panels);
  for (const int other : {0, 2, 3}) EXPECT_FALSE(State->Channel(other).ChannelStatus.Valid) << other;
}

TEST_F(TncStatusTest, ResyncResultAndDriverLog) {
  // The local time fields give the date and time written into the failure message as 07.03.2024
  // and 09:05:04.
  Clock.SetLocal({2024, 3, 7, 9, 5, 4, 0, 4});
  Status().HandleResync(false);
  EXPECT_EQ(Monitor().back(), "*** Resync fehlgeschlagen *** am 07.03.2024 um 09:05:04 Uhr.");
  EXPECT_EQ(View->Panels[7], "Resync fehlgeschlagen – versuche weiter...");
  Status().HandleResync(true);
  EXPECT_EQ(Monitor().back(), "*** Resync erfolgreich ***");
  EXPECT_EQ(View->MonitorPane.back().Fore, ThemeColors.ColorMonitorInfo);
  EXPECT_EQ(View->Panels[7], "Hostmode OK");
  // Debug text goes to the monitor unchanged, in the log text color.
  Status().HandleDebug("Transport konnte nicht geöffnet werden");
  EXPECT_EQ(Monitor().back(), "Transport konnte nicht geöffnet werden");
  EXPECT_EQ(View->MonitorPane.back().Fore, ThemeColors.ColorLogText);
}

}  // namespace

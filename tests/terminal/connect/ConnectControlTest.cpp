#include "ConnectFixture.h"

#include "terminal/core/connect/ConnectCommand.h"
#include "terminal/core/connect/DialogColors.h"
#include "terminal/core/window/ChannelControl.h"

#include <fcntl.h>

namespace {

TEST(ConnectCommand, BothDriverFamiliesAndEveryPathForm) {
  struct TCase {
    const char* Via;
    const char* Wa8ded;
    const char* Agwpe;
  };
  const TCase cases[] = {
      {"", "C DL1ABC", "C DL1ABC"},
      {"D1,D2", "C DL1ABC D1 D2", "C DL1ABC VIA D1,D2"},
      {"D1, D2", "C DL1ABC D1  D2", "C DL1ABC VIA D1, D2"},
      {",", "C DL1ABC", "C DL1ABC VIA ,"},
      {"  ", "C DL1ABC", "C DL1ABC"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BuildConnectCommand("DL1ABC", c.Via, false), c.Wa8ded) << '"' << c.Via << '"';
    EXPECT_EQ(BuildConnectCommand("DL1ABC", c.Via, true), c.Agwpe) << '"' << c.Via << '"';
  }
}

TEST(ConnectCommand, CallFieldKeyFilter) {
  const std::pair<char, char> cases[] = {
      {'a', 'A'}, {'z', 'Z'}, {'Q', 'Q'}, {'0', '0'}, {'9', '9'}, {'-', '-'}, {':', ':'},
      {'\b', '\b'}, {'\r', '\r'}, {'/', 0}, {' ', 0}, {'.', 0}, {'\n', 0}, {'\x1b', 0},
      {'\xC3', 0}, {'_', 0}, {'=', 0},
  };
  for (const auto& [key, out] : cases) EXPECT_EQ(CallsignKeyFilter(key), out) << static_cast<int>(key);
}

TEST(ConnectCommand, BrightenColorClampsEachComponent) {
  EXPECT_EQ(BrightenColor(0x00102030, 50), 0x00425262u);
  EXPECT_EQ(BrightenColor(0x00F0E0D0, 60), 0x00FFFFFFu);
  EXPECT_EQ(BrightenColor(0x00102030, -0x20), 0x00000010u);
  EXPECT_EQ(BrightenColor(kNoColor, 0), 0x00FFFFFFu);  // the marker byte is no colour
}

using ConnectControlTest = TConnectTest;

TEST_F(ConnectControlTest, OutgoingConnectIsNotGreetedButTheNextIncomingOneIs) {
  Greeting = "Willkommen ";
  Dialogs.Call = "DL1ABC";
  Dialogs.Via = "DB0XYZ, DB0ABC";
  State->CurrentChannel = 1;
  Connect->ConnectButtonClick();
  ASSERT_EQ(Dialogs.Requests.size(), 1u);
  EXPECT_EQ(Dialogs.Requests[0].Caption, "Verbindung aufbauen");
  EXPECT_EQ(Commands(2), (std::vector<std::string>{"C DL1ABC DB0XYZ  DB0ABC"}));
  EXPECT_TRUE(State->Channel(1).ConnectPending);
  EXPECT_EQ(State->LastConnectCall, "DL1ABC");
  EXPECT_EQ(State->LastConnectVia, "DB0XYZ, DB0ABC");

  Sent.clear();
  // The station answers under its whole address, SSID and all.
  Connected(2, "DL1ABC-3");
  EXPECT_FALSE(State->Channel(1).ConnectPending);
  EXPECT_EQ(State->Channel(1).ChannelRemoteCalls, "DL1ABC-3");
  EXPECT_EQ(AppConfig.RemoteCalls[1], "DL1ABC-3");
  EXPECT_TRUE(SentOn(2).empty());  // no greeting for a station we called
  EXPECT_TRUE(MonitorHas("*** Kanal 2 verbunden mit DL1ABC-3 ***"));
  // The notice opens the pane: no empty line before it.
  ASSERT_GE(Buffer(1).size(), 1u);
  EXPECT_EQ(Buffer(1)[0], "<VN>: Kanal 2 verbunden mit DL1ABC-3 am 17.05.2024 um 13:45 Uhr.");

  Disconnected(2);
  Connected(2, "DL2XYZ");
  EXPECT_EQ(SentOn(2), (std::vector<TSentBlock>{{'T', 2, "Willkommen DL2XYZ"}}));
  EXPECT_TRUE(MonitorHas("*** Begrüßungstext an DL2XYZ gesendet ***"));
}

TEST(ConnectCommand, WhatATypedCommandCountsAsAConnect) {
  const std::pair<const char*, bool> cases[] = {
      {"C N0BBB", true}, {"c n0bbb", true}, {"  C N0BBB DB0XYZ", true}, {"C  N0BBB", true},
      {"C", false}, {"C ", false}, {"CN0BBB", false}, {"D", false}, {"CONNECT", false}, {"", false},
  };
  for (const auto& [cmd, connect] : cases) EXPECT_EQ(IsConnectCommand(cmd), connect) << '"' << cmd << '"';
}

// The operator's connect typed in command mode is ours, as one from the
// button: the station we called is not greeted as if it had called us.
TEST_F(ConnectControlTest, AConnectTypedInCommandModeIsNotGreeted) {
  Greeting = "Hallo ";
  TChannelControl control(*State, *View, *Output);
  State->CurrentChannel = 1;
  State->CommandMode = true;
  View->SetInputText("* C N0BBB", 2);
  control.InputKeyDown(TWindowKey::Enter, false);
  EXPECT_EQ(Commands(2), (std::vector<std::string>{"C N0BBB"}));
  EXPECT_TRUE(State->Channel(1).ConnectPending);
  Sent.clear();
  Connected(2, "N0BBB");
  EXPECT_TRUE(SentOn(2).empty());
  EXPECT_FALSE(MonitorHas("*** Begr\xC3\xBC\xC3\x9Fungstext an N0BBB gesendet ***"));
  // Any other typed command leaves the next caller greeted.
  Disconnected(2);
  State->CommandMode = true;
  View->SetInputText("* L", 2);
  control.InputKeyDown(TWindowKey::Enter, false);
  EXPECT_FALSE(State->Channel(1).ConnectPending);
  Connected(2, "DL2XYZ");
  EXPECT_EQ(SentOn(2), (std::vector<TSentBlock>{{'T', 2, "Hallo DL2XYZ"}}));
}

TEST_F(ConnectControlTest, ButtonsRefuseWithoutHostModeOrChannel) {
  Driver().Host = false;
  Connect->ConnectButtonClick();
  Connect->DisconnectButtonClick();
  Driver().Host = true;
  State->CurrentChannel = 7;
  Connect->ConnectButtonClick();
  Connect->ConnectFromMHeard("DL1ABC");
  EXPECT_EQ(Dialogs.Messages,
            (std::vector<std::string>{"TNC nicht verbunden oder Hostmode nicht aktiv.",
                                      "TNC nicht verbunden oder Hostmode nicht aktiv.",
                                      "Bitte zuerst einen Kanal auswählen.", "Bitte zuerst einen Kanal auswählen."}));
  EXPECT_TRUE(Dialogs.Requests.empty());
  EXPECT_TRUE(Commands().empty());

  State->CurrentChannel = 0;
  Dialogs.Answer = false;
  Connect->ConnectButtonClick();
  EXPECT_TRUE(Commands().empty());
  EXPECT_FALSE(State->Channel(0).ConnectPending);
  EXPECT_GE(View->Focused, 1);

  Connect->ConnectFromMHeard("DL3MH-2");
  EXPECT_TRUE(State->Channel(0).ConnectPending);
  Connect->DisconnectButtonClick();
  EXPECT_FALSE(State->Channel(0).ConnectPending);
  EXPECT_EQ(Commands(1), (std::vector<std::string>{"C DL3MH-2", "D"}));
}

TEST_F(ConnectControlTest, ConnectOnABusyChannelLeavesItsStationUnmarked) {
  // A pending mark silences the remote commands of the station on the
  // channel; no connect event ever clears it when the channel is taken.
  Connected(1, "DL1ABC");
  State->CurrentChannel = 0;
  Dialogs.Call = "DL2XYZ";
  Connect->ConnectButtonClick();
  Connect->ConnectFromMHeard("DL1ABC");  // the same station again
  EXPECT_EQ(SentOn(1), (std::vector<TSentBlock>{{'C', 1, "C DL2XYZ"}, {'C', 1, "C DL1ABC"}}));
  EXPECT_FALSE(State->Channel(0).ConnectPending);

  // Host mode gone while the dialog was open: nothing sent, nothing marked.
  State->CurrentChannel = 1;
  Sent.clear();
  Dialogs.WhileOpen = [this] { Driver().Host = false; };
  Connect->ConnectButtonClick();
  EXPECT_TRUE(SentOn(2).empty());
  EXPECT_FALSE(State->Channel(1).ConnectPending);
  EXPECT_EQ(Dialogs.Messages, std::vector<std::string>{"TNC nicht verbunden oder Hostmode nicht aktiv."});
}

TEST_F(ConnectControlTest, RefusedOrFailedConnectIsNoLongerPending) {
  Greeting = "Hallo ";
  State->CurrentChannel = 0;
  Dialogs.Call = "DL1ABC";
  // What the TNC says on the channel when the attempt ends without a link.
  for (const char* failure : {"(1) LINK FAILURE with DL1ABC", "(1) BUSY fm DL1ABC via DB0XYZ",
                              "FEHLER: INVALID CALLSIGN", "FEHLER: STATION ALREADY CONNECTED",
                              "(1) DISCONNECTED fm DL1ABC"}) {
    SCOPED_TRACE(failure);
    Connect->ConnectButtonClick();
    ASSERT_TRUE(State->Channel(0).ConnectPending);
    // Other channels' texts and texts that end nothing leave it (a
    // resync's probes are answered with errors on channel 1).
    Deliver([&](TTerminalDriverEvents& ev) {
      ev.OnStatus(2, "(2) LINK FAILURE with DL9ZZZ");
      ev.OnStatus(1, "0 0 0 0 0 1");
      ev.OnStatus(1, "(1) LINK RESET fm DL1ABC");
      ev.OnStatus(1, "FEHLER: INVALID COMMAND: ^A");
    });
    ASSERT_TRUE(State->Channel(0).ConnectPending);
    Deliver([&](TTerminalDriverEvents& ev) { ev.OnStatus(1, failure); });
    EXPECT_FALSE(State->Channel(0).ConnectPending);
  }
  // So the next caller there is greeted.
  Sent.clear();
  Connected(1, "DL3NEW");
  EXPECT_EQ(SentOn(1), (std::vector<TSentBlock>{{'T', 1, "Hallo DL3NEW"}}));
}

// The TNC tells a failed connect in English in the monitor; the channel
// the operator called from is told in German, once, and only for a
// connect of its own.
TEST_F(ConnectControlTest, AFailedConnectIsToldInTheChannelInGerman) {
  const struct {
    const char* Tnc;
    const char* Channel;
  } cases[] = {
      {"(1) LINK FAILURE with DL1ABC", "<VN>: Connect zu DL1ABC fehlgeschlagen (keine Antwort)"},
      {"(1) BUSY fm DL1ABC via DB0XYZ", "<VN>: Connect zu DL1ABC fehlgeschlagen (Station belegt)"},
      {"(1) DISCONNECTED fm DL1ABC-7", "<VN>: Connect zu DL1ABC-7 fehlgeschlagen (abgelehnt)"},
      {"FEHLER: INVALID CALLSIGN",
       "<VN>: Connect fehlgeschlagen (vom TNC abgelehnt: FEHLER: INVALID CALLSIGN)"},
  };
  State->CurrentChannel = 0;
  Dialogs.Call = "DL1ABC";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Tnc);
    const std::string want = std::string(c.Channel) + " am 17.05.2024 um 13:45 Uhr.";
    // The pane wraps long lines: the text is looked for across them.
    auto told = [&] {
      std::string all;
      for (const auto& line : Buffer(0)) all += line;
      size_t n = 0;
      for (size_t at = all.find(want); at != std::string::npos; at = all.find(want, at + 1)) ++n;
      return n;
    };
    const size_t earlier = told();
    Connect->ConnectButtonClick();
    Deliver([&](TTerminalDriverEvents& ev) { ev.OnStatus(1, c.Tnc); });
    EXPECT_EQ(told(), earlier + 1) << ::testing::PrintToString(Buffer(0));
    // Nothing of ours was pending: a second text tells the channel nothing.
    const size_t before = Buffer(0).size();
    Deliver([&](TTerminalDriverEvents& ev) { ev.OnStatus(1, c.Tnc); });
    EXPECT_EQ(Buffer(0).size(), before);
  }
}

TEST_F(ConnectControlTest, IncomingGreetingUnreadMailAndSound) {
  Greeting = "Hallo ";
  AppConfig.Terminal.RemoteEnabled = true;
  AppConfig.Terminal.SoundEnabled = true;
  Unread = 2;
  Connected(1, "DL1ABC");
  EXPECT_EQ(UnreadAskedFor, "DL1ABC");
  EXPECT_EQ(SentOn(1),
            (std::vector<TSentBlock>{
                {'T', 1, "Hallo DL1ABC"},
                {'I', 1, "\r\n*** Du hast 2 ungelesene BBS-Nachrichten. Gebe //BBS ein. ***\r\n"}}));
  ASSERT_EQ(Sounds.size(), 1u);
  EXPECT_NE(Sounds[0].find("sounds/connect.wav"), std::string::npos);

  // Out of host mode: notices and sound, no greeting; the notice about
  // mail is still handed to the driver, which drops it.
  Sent.clear();
  Driver().Host = false;
  Unread = 0;
  Connected(3, "DL4NEW");
  EXPECT_TRUE(MonitorHas("*** Kanal 3 verbunden mit DL4NEW ***"));
  EXPECT_TRUE(SentOn(3).empty());
  EXPECT_EQ(Sounds.size(), 2u);

  // A mailbox that fails is told, the connect goes on.
  Driver().Host = true;
  Connect->UnreadPersonalCount = [](const std::string&) -> int32_t { throw std::runtime_error("kaputt"); };
  Connected(4, "DL5ERR");
  EXPECT_TRUE(MonitorHas("*** BBS: kaputt ***"));
  EXPECT_EQ(State->Channel(3).ChannelRemoteCalls, "DL5ERR");
}

TEST_F(ConnectControlTest, ImplausibleOrMissingCallsAreNeitherShownNorStored) {
  Greeting = "Hallo ";
  for (const char* text : {"(1) CONNECTED to ", "(1) CONNECTED to DL1\x01" "ABC", "(1) CONNECTED to A=B"}) {
    Deliver([&](TTerminalDriverEvents& ev) { ev.OnConnect(1, text); });
  }
  EXPECT_TRUE(State->Channel(0).ChannelRemoteCalls.empty());
  EXPECT_TRUE(AppConfig.RemoteCalls[0].empty());
  for (const auto& line : Buffer(0)) EXPECT_EQ(line.find("verbunden"), std::string::npos) << line;
  EXPECT_TRUE(SentOn(1).empty());
  EXPECT_TRUE(Sounds.empty());
}

TEST_F(ConnectControlTest, ChannelAboveTheCountGivesMonitorNoticesOnly) {
  Greeting = "Hallo ";
  Deliver([&](TTerminalDriverEvents& ev) {
    ev.OnConnect(7, "(7) CONNECTED to DL7AGW");
    ev.OnDisconnect(7);
  });
  EXPECT_TRUE(MonitorHas("*** Kanal 7 verbunden mit DL7AGW ***"));
  EXPECT_TRUE(MonitorHas("*** Kanal 7 getrennt ***"));
  EXPECT_EQ(SentOn(7), (std::vector<TSentBlock>{{'T', 7, "Hallo DL7AGW"}}));
  EXPECT_TRUE(Dialogs.Messages.empty());
  for (const auto& l : Monitor()) EXPECT_EQ(l.find("Kanalindex"), std::string::npos) << l;
}

// A link answer may find the channel free before the driver's disconnect
// comes, and forget the call then: the notice of the end still names it,
// once; a later connect has its own.
TEST_F(ConnectControlTest, AnEndSeenFirstByALinkAnswerStillNamesTheStation) {
  Connected(1, "DL1ABC");
  Session->Status.HandleStatus(1, "0 0 0 0 0 0");
  EXPECT_TRUE(State->Channel(0).ChannelRemoteCalls.empty());
  Disconnected(1);
  EXPECT_TRUE(MonitorHas("*** Kanal 1 getrennt von DL1ABC ***"));
  EXPECT_EQ(Buffer(0)[Buffer(0).size() - 2], "<VN>: Verbindung mit DL1ABC beendet am 17.05.2024 um 13:45 Uhr.");
  Disconnected(1);
  EXPECT_EQ(Monitor().back(), "*** Kanal 1 getrennt ***");
  // The channel found free at start: its remembered call is not the next
  // station's.
  State->Channel(0).ChannelRemoteCalls = "DL9OLD";
  Session->Status.HandleStatus(1, "0 0 0 0 0 0");
  Connected(1, "DL2NEW");
  Disconnected(1);
  EXPECT_EQ(Monitor().back(), "*** Kanal 1 getrennt von DL2NEW ***");
  State->Channel(0).ChannelRemoteCalls = "DL9OLD";
  Session->Status.HandleStatus(1, "0 0 0 0 0 0");
  Deliver([](TTerminalDriverEvents& ev) { ev.OnConnect(1, "(1) CONNECTED"); });  // no call to be read from it
  Disconnected(1);
  EXPECT_EQ(Monitor().back(), "*** Kanal 1 getrennt ***");
}

// After a restart the link answer finds the remembered station gone. A
// connect this station then makes to another call, by any way, ends in
// its own failure: that end names nobody who was never linked, least of
// all the station from before the restart.
TEST_F(ConnectControlTest, AConnectAttemptForgetsTheStationThatLeftBeforeIt) {
  TChannelControl control(*State, *View, *Output);
  const std::vector<std::pair<const char*, std::function<void()>>> attempts = {
      {"button", [&] { Dialogs.Call = "N0ZZZ"; Connect->ConnectButtonClick(); }},
      {"MHeard", [&] { Connect->ConnectFromMHeard("N0ZZZ"); }},
      {"typed", [&] {
         State->CommandMode = true;
         View->SetInputText("* C N0ZZZ", 2);
         control.InputKeyDown(TWindowKey::Enter, false);
       }},
      {"bridge", [&] { Connect->SetBridgePending(0, 1); }},
  };
  for (const auto& [way, attempt] : attempts) {
    SCOPED_TRACE(way);
    State->CurrentChannel = 0;
    State->Channel(0).ChannelRemoteCalls = "N0BBB";
    AppConfig.RemoteCalls[0] = "N0BBB";
    Session->Status.HandleStatus(1, "0 0 0 0 0 0");
    attempt();
    Deliver([](TTerminalDriverEvents& ev) { ev.OnStatus(1, "(1) LINK FAILURE with N0ZZZ"); });
    Disconnected(1);
    EXPECT_EQ(Monitor().back(), "*** Kanal 1 getrennt ***");
    EXPECT_FALSE(MonitorHas("*** Kanal 1 getrennt von N0BBB ***"));
    EXPECT_EQ(Buffer(0)[Buffer(0).size() - 2], "<VN>: Verbindung beendet am 17.05.2024 um 13:45 Uhr.");
  }
}

TEST_F(ConnectControlTest, DisconnectTextsWithAndWithoutAStoredCall) {
  Connected(1, "DL1ABC");
  const size_t before = Buffer(0).size();
  Disconnected(1);
  EXPECT_TRUE(MonitorHas("*** Kanal 1 getrennt von DL1ABC ***"));
  const TTextLines tail(Buffer(0).begin() + static_cast<std::ptrdiff_t>(before), Buffer(0).end());
  EXPECT_EQ(tail, (TTextLines{"", "", "<VN>: Verbindung mit DL1ABC beendet am 17.05.2024 um 13:45 Uhr.", ""}));
  EXPECT_TRUE(State->Channel(0).ChannelRemoteCalls.empty());
  EXPECT_TRUE(AppConfig.RemoteCalls[0].empty());

  Disconnected(2);
  EXPECT_TRUE(MonitorHas("*** Kanal 2 getrennt ***"));
  EXPECT_EQ(Buffer(1), (TTextLines{"", "", "<VN>: Verbindung beendet am 17.05.2024 um 13:45 Uhr.", ""}));
}

TEST_F(ConnectControlTest, BridgeFormsAndTheOtherSideIsDisconnectedWithIt) {
  Connected(1, "DL1REQ");
  Connect->SetBridgePending(1, 0);
  Connected(2, "DL2TGT");
  EXPECT_EQ(State->Channel(0).BridgePartner, 1);
  EXPECT_EQ(State->Channel(1).BridgePartner, 0);
  EXPECT_EQ(State->Channel(1).BridgePending, -1);
  EXPECT_TRUE(MonitorHas("[Bridge] Kanal 1 <-> 2 verbunden"));
  EXPECT_EQ(Buffer(0).back(), "Bridge zu Kanal 2 eingerichtet.");
  EXPECT_EQ(Buffer(1).back(), "Bridge zu Kanal 1 eingerichtet.");
  // The station that asked is not greeted twice: the connect was ours.
  EXPECT_TRUE(SentOn(2).empty());

  // Traffic is relayed under the recorded calls.
  Deliver([&](TTerminalDriverEvents& ev) { ev.OnData(2, "hallo\r"); });
  EXPECT_EQ(SentOn(1).back(), (TSentBlock{'D', 1, "hallo\r"}));

  Sent.clear();
  Driver().Statuses[2] = TChannelStatus{};
  Deliver([&](TTerminalDriverEvents& ev) { ev.OnDisconnect(2); });
  EXPECT_EQ(Commands(1), (std::vector<std::string>{"D"}));
  EXPECT_EQ(State->Channel(0).BridgePartner, -1);
  EXPECT_EQ(State->Channel(1).BridgePartner, -1);
  const auto m = Monitor();
  const auto bridge = std::find(m.begin(), m.end(), "[Bridge] Kanal 2 getrennt, trenne auch Kanal 1");
  const auto gone = std::find(m.begin(), m.end(), "*** Kanal 2 getrennt von DL2TGT ***");
  ASSERT_NE(bridge, m.end());
  ASSERT_NE(gone, m.end());
  EXPECT_LT(bridge, gone);
}

TEST_F(ConnectControlTest, PendingBridgeDiesWithTheStationThatAskedForIt) {
  Connected(1, "DL1REQ");
  Connect->SetBridgePending(1, 0);
  EXPECT_EQ(State->Channel(1).BridgePendingCall, "DL1REQ");
  Disconnected(1);
  EXPECT_TRUE(MonitorHas("[Bridge] Quellkanal 1 getrennt – anstehende Bridge auf Kanal 2 verworfen"));
  EXPECT_EQ(State->Channel(1).BridgePending, -1);

  // Another station takes channel 1; the connect on channel 2 completes:
  // no bridge to a station that never asked for one.
  Connected(1, "DL9NEW");
  Connected(2, "DL2TGT");
  EXPECT_EQ(State->Channel(0).BridgePartner, -1);
  EXPECT_EQ(State->Channel(1).BridgePartner, -1);

  // Even a pending entry that survived (set without the teardown) needs
  // the very same station on the requesting channel.
  Disconnected(2);
  State->Channel(1).BridgePending = 0;
  State->Channel(1).BridgePendingCall = "DL1REQ";
  Connected(2, "DL2TGT");
  EXPECT_TRUE(MonitorHas("[Bridge] Quellkanal 1 nicht mehr verbunden – Bridge nicht möglich"));
  EXPECT_EQ(State->Channel(1).BridgePartner, -1);
  EXPECT_EQ(State->Channel(1).BridgePending, -1);
}

TEST_F(ConnectControlTest, PendingBridgeOnTheDisconnectedChannelIsCancelled) {
  Connected(1, "DL1REQ");
  Connect->SetBridgePending(1, 0);
  Disconnected(2);  // the connect attempt on channel 2 failed
  EXPECT_TRUE(MonitorHas("[Bridge] Anstehende Verbindung auf Kanal 2 abgebrochen"));
  EXPECT_EQ(State->Channel(1).BridgePending, -1);
}

// Every bridge record of every channel is -1: nothing points anywhere.
void ExpectNoBridgeRecords(const TVantrelleState& state) {
  for (int32_t i = 0; i < state.ChannelCount; ++i) {
    EXPECT_EQ(state.Channel(i).BridgePartner, -1) << "channel " << i + 1;
    EXPECT_EQ(state.Channel(i).BridgePending, -1) << "channel " << i + 1;
  }
}

TEST_F(ConnectControlTest, ASecondConnectForTheSameStationNeverReplacesItsBridge) {
  // Two connects made for the station on channel 1 (a second //C before
  // the first connect completed): the first to complete is its bridge.
  Connected(1, "DL1REQ");
  Connect->SetBridgePending(1, 0);
  Connect->SetBridgePending(2, 0);
  Connected(2, "DL2XYZ");
  Sent.clear();
  Connected(3, "DL3XYZ");
  EXPECT_EQ(State->Channel(0).BridgePartner, 1);
  EXPECT_EQ(State->Channel(1).BridgePartner, 0);
  EXPECT_EQ(State->Channel(2).BridgePartner, -1);
  EXPECT_EQ(State->Channel(2).BridgePending, -1);
  // The second connection was made for the station and has no use: it ends.
  EXPECT_EQ(Commands(3), (std::vector<std::string>{"D"}));
  EXPECT_TRUE(MonitorHas("[Bridge] Kanal 1 hat bereits eine Bridge zu Kanal 2 – trenne Kanal 3"));
  Deliver([&](TTerminalDriverEvents& ev) { ev.OnData(2, "nur zu Kanal 1\r"); });
  EXPECT_EQ(SentOn(1).back(), (TSentBlock{'D', 1, "nur zu Kanal 1\r"}));
}

TEST_F(ConnectControlTest, CallerDisconnectEndsEveryConnectionMadeForIt) {
  struct Case {
    const char* Name;
    bool Established;  // channel 2 is the bridge; otherwise its connect is still under way
    bool StrayRecord;  // channel 3 points at channel 1 without being pointed at
  };
  for (const Case c : {Case{"pending", false, false}, Case{"established", true, false},
                       Case{"established and a stray record", true, true}}) {
    SCOPED_TRACE(c.Name);
    Connected(1, "DL1REQ");
    Connect->SetBridgePending(1, 0);
    if (c.Established) Connected(2, "DL2XYZ");
    if (c.StrayRecord) {
      Driver().Statuses[3] = TChannelStatus{true, "DL3XYZ", 4};
      State->Channel(2).BridgePartner = 0;
    }
    Sent.clear();
    Disconnected(1);
    // "D" on every channel made for the station, whether its connect has
    // completed or not.
    EXPECT_EQ(Commands(2), (std::vector<std::string>{"D"}));
    EXPECT_EQ(Commands(3), c.StrayRecord ? std::vector<std::string>{"D"} : std::vector<std::string>{});
    ExpectNoBridgeRecords(*State);
    // A connect that completes after all forms no bridge to whoever is on
    // channel 1 now.
    Connected(1, "DL9NEW");
    if (!c.Established) Connected(2, "DL2XYZ");
    ExpectNoBridgeRecords(*State);
    for (int ch = 1; ch <= 3; ++ch) Disconnected(ch);
  }
}

TEST_F(ConnectControlTest, AFailedBridgeConnectLetsTheStationGo) {
  // The TNC gives a connect that never stood up with a link message only:
  // no disconnect event follows, the waiting bridge must go all the same.
  for (const char* text : {"(2) LINK FAILURE with DL2XYZ", "(2) BUSY fm DL2XYZ", "(2) DISCONNECTED fm DL2XYZ"}) {
    SCOPED_TRACE(text);
    Connected(1, "DL1REQ");
    Connect->SetBridgePending(1, 0);
    Deliver([&](TTerminalDriverEvents& ev) { ev.OnStatus(2, text); });
    ExpectNoBridgeRecords(*State);
    EXPECT_TRUE(MonitorHas("[Bridge] Verbindungsaufbau auf Kanal 2 fehlgeschlagen – Bridge nicht möglich"));
    // The next station on channel 2 is greeted and heard like any other.
    EXPECT_FALSE(State->Channel(1).ConnectPending);
    EXPECT_FALSE(State->Channel(1).ConnectMadeByBridge);
    Disconnected(1);
  }
  // Other texts on the channel leave a waiting bridge alone.
  Connected(1, "DL1REQ");
  Connect->SetBridgePending(1, 0);
  Deliver([&](TTerminalDriverEvents& ev) { ev.OnStatus(2, "(2) LINK RESET to DL2XYZ"); });
  Deliver([&](TTerminalDriverEvents& ev) { ev.OnStatus(2, "CHANNEL NOT CONNECTED"); });
  EXPECT_EQ(State->Channel(1).BridgePending, 0);
  EXPECT_TRUE(State->Channel(1).ConnectMadeByBridge);
}
TEST_F(ConnectControlTest, TheStationThatAskedForABridgeIsToldWhyItFailed) {
  // nullptr: the channel of the attempt is disconnected instead.
  const std::pair<const char*, const char*> cases[] = {
      {"(2) LINK FAILURE with N0CCC", "keine Antwort von N0CCC"},
      {"(2) BUSY fm N0CCC", "N0CCC ist besetzt"},
      {"(2) DISCONNECTED fm N0CCC", "N0CCC hat die Verbindung abgelehnt"},
      {"INVALID CALLSIGN", "der TNC nimmt das Rufzeichen nicht an"},
      {"STATION ALREADY CONNECTED", "N0CCC ist bereits auf einem anderen Kanal verbunden"},
      {"CHANNEL ALREADY CONNECTED", "der Kanal ist belegt"},
      // An AGWPE server's attempt that never linked, as its driver tells it.
      {"*** Connect zu N0CCC fehlgeschlagen (RETRYOUT) ***", "keine Antwort von N0CCC"},
      {"*** Keine Antwort von N0CCC \xE2\x80\x93 Verbindungsversuch nach 35 s abgebrochen ***",
       "keine Antwort von N0CCC"},
      {"*** Connect zu N0CCC fehlgeschlagen (DISCONNECTED) ***", "N0CCC hat die Verbindung abgelehnt"},
      {"*** Connect zu N0CCC fehlgeschlagen (TNC-Verbindung verloren) ***", "die Verbindung zum TNC ging verloren"},
      {nullptr, "Verbindungsaufbau abgebrochen"},
  };
  for (const auto& [text, why] : cases) {
    SCOPED_TRACE(text ? text : "disconnect");
    Connected(1, "DL1REQ");
    Connect->SetBridgePending(1, 0);
    State->Channel(1).BridgeTarget = "N0CCC VIA DB0XYZ";
    Sent.clear();
    if (text) {
      Deliver([&, text = text](TTerminalDriverEvents& ev) { ev.OnStatus(2, text); });
    } else {
      Disconnected(2);
    }
    const std::string line = std::string("*** Bridge zu N0CCC auf Kanal 2 fehlgeschlagen: ") + why + " ***";
    // One line, on the asking station's channel only, and shown there.
    EXPECT_EQ(SentOn(1), (std::vector<TSentBlock>{{'T', 1, "\r" + line + "\r"}}));
    // The pane breaks long lines: the last ones together are the notice.
    std::string shown;
    for (const auto& l : Buffer(0)) shown += l;
    EXPECT_EQ(shown.substr(shown.size() - std::min(shown.size(), line.size())), line);
    ExpectNoBridgeRecords(*State);
    Disconnected(1);
  }
}

TEST_F(ConnectControlTest, AFailedBridgeIsToldOnlyToTheStationThatAsked) {
  // Another station holds the asking channel now (no disconnect came
  // between): the bridge was never its business.
  Connected(1, "DL1REQ");
  Connect->SetBridgePending(1, 0);
  State->Channel(1).BridgeTarget = "N0CCC";
  Driver().Statuses[1] = TChannelStatus{true, "DL9NEW", 4};
  Sent.clear();
  Deliver([&](TTerminalDriverEvents& ev) { ev.OnStatus(2, "(2) LINK FAILURE with N0CCC"); });
  EXPECT_TRUE(SentOn(1).empty());
  EXPECT_TRUE(MonitorHas("[Bridge] Verbindungsaufbau auf Kanal 2 fehlgeschlagen – Bridge nicht möglich"));
  ExpectNoBridgeRecords(*State);
}

TEST_F(ConnectControlTest, ABridgedStationIsToldBeforeItsLinkIsEnded) {
  struct Case {
    const char* Name;
    int32_t Gone;      // the channel whose link ends
    int32_t Other;     // the channel ended with it
    const char* Line;  // what the station on Other gets first
  };
  for (const Case c : {Case{"far side ends", 2, 1, "\r*** Bridge beendet: Verbindung zu DL2TGT auf Kanal 2 getrennt ***\r"},
                       Case{"asking side ends", 1, 2,
                            "\r*** Bridge beendet: Verbindung zu DL1REQ auf Kanal 1 getrennt ***\r"}}) {
    SCOPED_TRACE(c.Name);
    Connected(1, "DL1REQ");
    Connect->SetBridgePending(1, 0);
    Connected(2, "DL2TGT");
    ASSERT_EQ(State->Channel(0).BridgePartner, 1);
    Sent.clear();
    Disconnected(c.Gone);
    EXPECT_EQ(SentOn(c.Other), (std::vector<TSentBlock>{{'T', c.Other, c.Line}, {'C', c.Other, "D"}}));
    ExpectNoBridgeRecords(*State);
    Disconnected(c.Other);
  }
}


TEST_F(ConnectControlTest, DisconnectEndsEverythingThatBelongedToTheConnection) {
  std::vector<std::string> ended;
  Session->ConnectionEnd.Add("Probe", [&](int32_t index) { ended.push_back("probe " + std::to_string(index)); });
  Session->ConnectionEnd.Add("Kaputt", [](int32_t) { throw std::runtime_error("geht nicht"); });
  Session->ConnectionEnd.Add("Danach", [&](int32_t index) { ended.push_back("after " + std::to_string(index)); });
  auto& ch = State->Channel(1);
  ch.RttTokens = ch.RttSentTokens = "RTT#1";
  ch.RttStartTicks = 42;
  ch.WriteModeActive = true;
  ch.WriteModeFileNames = "notiz.txt";
  ch.WriteModeStreams = TUniqueFd(::open(Home.File("notiz.txt").c_str(), O_WRONLY | O_CREAT, 0644));
  Connected(2, "DL2ABC");
  Disconnected(2);
  EXPECT_EQ(ended, (std::vector<std::string>{"probe 1", "after 1"}));
  EXPECT_TRUE(MonitorHas("*** Fehler: Kaputt: geht nicht ***"));
  EXPECT_TRUE(ch.RttTokens.empty());
  EXPECT_TRUE(ch.RttSentTokens.empty());
  EXPECT_EQ(ch.RttStartTicks, 0u);
  EXPECT_FALSE(ch.WriteModeActive);
  EXPECT_FALSE(ch.WriteModeStreams);
  EXPECT_TRUE(MonitorHas("*** Kanal 2 getrennt von DL2ABC ***"));
  // The next station's text is shown, not captured or measured.
  Deliver([&](TTerminalDriverEvents& ev) { ev.OnData(2, "RTT#1\r"); });
  EXPECT_EQ(Buffer(1).back(), "RTT#1");
}

TEST_F(ConnectControlTest, FailingSettingsSaveIsReported) {
  // settings.ini turned into a folder: it cannot be replaced.
  const std::string settings = DataDir + "settings.ini";
  ::unlink(settings.c_str());
  ASSERT_EQ(::mkdir(settings.c_str(), 0755), 0);
  Connected(1, "DL1ABC");
  // What failed and why.
  EXPECT_TRUE(MonitorHas("*** Einstellungen konnten nicht gespeichert werden (settings.ini): sie ist nicht mehr "
                         "lesbar ***"));
  EXPECT_EQ(State->Channel(0).ChannelRemoteCalls, "DL1ABC");
  ::rmdir(settings.c_str());
}

// An AGWPE driver tells a connect that never linked in a notice of its
// own (the server's retries ran out, the station refused, the driver gave
// up waiting, the server link went, a "D" ended it): the channel is told the whole call
// and the reason as for a TNC's link text, once, and the attempt is over.
TEST_F(ConnectControlTest, AnAgwpeConnectThatNeverLinkedIsToldWithTheCallAndTheReason) {
  Driver().DriverKind = tkAGWPE;
  const struct {
    const char* Call;
    const char* Notice;
    const char* Channel;
  } cases[] = {
      {"N0ZZZ-3", "*** Connect zu N0ZZZ-3 fehlgeschlagen (RETRYOUT) ***",
       "<VN>: Connect zu N0ZZZ-3 fehlgeschlagen (keine Antwort)"},
      {"N0ZZZ", "*** Keine Antwort von N0ZZZ \xE2\x80\x93 Verbindungsversuch nach 35 s abgebrochen ***",
       "<VN>: Connect zu N0ZZZ fehlgeschlagen (keine Antwort)"},
      {"N0BBB", "*** Connect zu N0BBB fehlgeschlagen (DISCONNECTED) ***",
       "<VN>: Connect zu N0BBB fehlgeschlagen (abgelehnt)"},
      {"N0BBB", "*** Connect zu N0BBB fehlgeschlagen (TNC-Verbindung verloren) ***",
       "<VN>: Connect zu N0BBB fehlgeschlagen (Verbindung zum TNC verloren)"},
      {"N0YYY", "*** Connect zu N0YYY fehlgeschlagen (abgebrochen) ***",
       "<VN>: Connect zu N0YYY fehlgeschlagen (abgebrochen)"},
      {"N0BBB", "NO SOURCE CALLSIGN", "<VN>: Connect fehlgeschlagen (vom TNC abgelehnt: NO SOURCE CALLSIGN)"},
  };
  State->CurrentChannel = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Notice);
    Dialogs.Call = c.Call;
    const std::string want = std::string(c.Channel) + " am 17.05.2024 um 13:45 Uhr.";
    auto told = [&] {
      std::string all;
      for (const auto& line : Buffer(0)) all += line;
      size_t n = 0;
      for (size_t at = all.find(want); at != std::string::npos; at = all.find(want, at + 1)) ++n;
      return n;
    };
    const size_t earlier = told();
    Connect->ConnectButtonClick();
    ASSERT_TRUE(State->Channel(0).ConnectPending);
    Deliver([&](TTerminalDriverEvents& ev) { ev.OnStatus(1, c.Notice); });
    EXPECT_EQ(told(), earlier + 1) << ::testing::PrintToString(Buffer(0));
    EXPECT_FALSE(State->Channel(0).ConnectPending);
  }
  for (const auto& line : Buffer(0)) EXPECT_EQ(line.find("Verbindung beendet"), std::string::npos) << line;
}

}  // namespace

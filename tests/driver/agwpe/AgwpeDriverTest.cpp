// The AGWPE driver against a FakeAgwpeServer on loopback: opening, the
// host-mode commands and the frames they produce, and what received
// frames become.
#include "common/AtomicFile.h"
#include "driver/uHostmodeFactory.h"
#include "tests/driver/agwpe/AgwpeTestLink.h"

#include <gtest/gtest.h>

namespace {

std::string Field(const std::string& call) {
  std::string f = call;
  f.resize(10, '\0');
  return f;
}


}  // namespace

TEST(AgwpeDriver, OpenAsksVersionAndPortsAndReportsTheAnswers) {
  TAgwLink l;
  ASSERT_TRUE(l.Drv->Open());
  ASSERT_TRUE(l.WaitEvent("status 0 *** AGWPE Version 2005.127 ***"));
  ASSERT_TRUE(l.WaitEvent("status 0 *** AGWPE: 1 Port(s) erkannt ***"));
  ASSERT_TRUE(l.WaitEvent("status 0 *** Port 1: Port1 Fake AGWPE Baud=0, MaxFrame=7, Conns=0 ***"));
  EXPECT_EQ(l.Drv->GetVersionText(), "2005.127");
  EXPECT_EQ(l.Drv->GetPortName(0), "Port1 Fake AGWPE");
  EXPECT_EQ(l.Drv->GetPortName(1), "Port2 INVALID CHANNEL");  // listed, but beyond the count
  // No own call yet: no registration; no login unless asked for.
  l.SyncServer();
  const std::string kinds = l.Kinds();
  EXPECT_EQ(kinds.substr(0, 2), "RG");
  EXPECT_EQ(kinds.find_first_of("PX"), std::string::npos);
  ASSERT_EQ(l.Server.CountKind('g'), 1u);
  EXPECT_EQ(l.Server.FramesOfKind('g').at(0).Port, 0);
}

TEST(AgwpeDriver, FactoryCreatesItForAgwpeAndColonPorts) {
  TAgwLink l;
  auto d = CreateHostmodeDriver(tkAuto, "127.0.0.1:8001", 0);
  ASSERT_NE(dynamic_cast<TTNC3HostmodeAGWPE*>(d.get()), nullptr);
  EXPECT_EQ(d->Kind(), tkAGWPE);
  EXPECT_NE(dynamic_cast<TTNC3HostmodeAGWPE*>(CreateHostmodeDriver(tkAGWPE, "", 0).get()), nullptr);
}

TEST(AgwpeDriver, EndpointFromThePortText) {
  struct {
    std::string text, host;
    int port;
  } rows[] = {{"", "127.0.0.1", 8000},       {":8001", "127.0.0.1", 8001}, {"10.0.0.2", "10.0.0.2", 8000},
              {"10.0.0.2:abc", "10.0.0.2", 8000}, {"10.0.0.2:8010", "10.0.0.2", 8010}, {"1.2.3.4:99999", "1.2.3.4", 8000}};
  for (const auto& r : rows) {
    TTNC3HostmodeAGWPE d(r.text, 0);
    EXPECT_EQ(d.GetHost(), r.host) << r.text;
    EXPECT_EQ(d.GetTcpPort(), r.port) << r.text;
  }
  EXPECT_EQ(AgwpeCallFromText(" 1:N0CALL-2 rest"), "N0CALL-2");
  EXPECT_EQ(AgwpeCallFromText("DB0ABC"), "DB0ABC");
}

TEST(AgwpeDriver, LoginGoesFirstAndThePasswordIsNeverLogged) {
  TAgwLink l;
  l.Drv->SetLogin(true, "op", "s3cret-pw");
  ASSERT_TRUE(l.Drv->Open());
  ASSERT_TRUE(l.Server.WaitForKind('G'));
  l.Server.Inject('P', 0, "", "", "");
  ASSERT_TRUE(l.Until([&] { return l.Drv->LoginAnswered(); }));
  const auto fs = l.Server.Frames();
  ASSERT_EQ(fs.at(0).Kind, 'P');
  EXPECT_EQ(fs[0].Data.size(), 510u);
  EXPECT_EQ(fs[0].Data.substr(0, 3), std::string("op\0", 3));
  EXPECT_EQ(fs[0].Data.substr(255, 10), std::string("s3cret-pw\0", 10));
  l.Drv->Close();
  l.Pump->Pump();
  for (const auto& line : l.Logs) EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
}

TEST(AgwpeDriver, RegistrationFramesAndAnswers) {
  TAgwLink l;
  l.OpenAs("n0call");
  auto xs = l.Server.FramesOfKind('X');
  ASSERT_EQ(xs.size(), 1u);
  EXPECT_EQ(xs[0].Header, std::string("\0\0\0\0X\0\xF0\0", 8) + Field("N0CALL") + std::string(18, '\0'));
  EXPECT_TRUE(l.Drv->IsRegistered());
  // The same call in another case: only "X" again.
  l.Command(0, "I N0CALL");
  l.SyncServer();
  EXPECT_EQ(l.Server.CountKind('x'), 0u);
  // A new call: the old one is released first.
  l.Server.SetRegisterOk(false);
  l.Command(0, "I DL1XYZ");
  l.SyncServer();
  const std::string kinds = l.Kinds();
  EXPECT_NE(kinds.find("xX"), std::string::npos) << kinds;
  EXPECT_EQ(l.Server.FramesOfKind('x').at(0).From, "N0CALL");
  ASSERT_TRUE(l.WaitEvent("status 0 *** Registrierung fehlgeschlagen: DL1XYZ ***"));
  EXPECT_FALSE(l.Drv->IsRegistered());
}

// The own call is registered and used as its whole address; one that is
// no AX.25 address is refused (the server would register any text, and
// then never link under it) and the call before stays.
TEST(AgwpeDriver, TheOwnCallIsItsWholeAddressAndOneThatIsNoneIsRefused) {
  TAgwLink l;
  l.OpenAs("N0AAA-1");
  EXPECT_EQ(l.Server.FramesOfKind('X').at(0).From, "N0AAA-1");
  l.Command(1, "C N0BBB");
  l.SyncServer();
  EXPECT_EQ(l.Server.FramesOfKind('C').at(0).From, "N0AAA-1");
  for (const char* bad : {"N0AAA-", "K1AB-16", "DL1ABCD-1", "DL1ABC-123"}) {
    l.Command(0, std::string("I ") + bad);
    ASSERT_TRUE(l.WaitEvent(std::string("status 0 *** Registrierung fehlgeschlagen: ") + bad +
                            " ist keine AX.25-Adresse (Rufzeichen mit SSID, z. B. DL1ABC-2) ***"));
  }
  l.SyncServer();
  EXPECT_EQ(l.Server.CountKind('X'), 1u);
  EXPECT_EQ(l.Server.CountKind('x'), 0u);
  EXPECT_TRUE(l.Drv->IsRegistered());
  l.Command(2, "C N0BBB");
  l.SyncServer();
  EXPECT_EQ(l.Server.FramesOfKind('C').at(1).From, "N0AAA-1");
  // Another address: the old one is released; "-0" is no SSID.
  l.Command(0, "I k1ab-12");
  ASSERT_TRUE(l.WaitEvent("status 0 *** Rufzeichen K1AB-12 registriert ***"));
  l.Command(0, "I N0CCC-0");
  ASSERT_TRUE(l.WaitEvent("status 0 *** Rufzeichen N0CCC registriert ***"));
  l.SyncServer();
  const auto xs = l.Server.FramesOfKind('x');
  ASSERT_EQ(xs.size(), 2u);
  EXPECT_EQ(xs[0].From, "N0AAA-1");
  EXPECT_EQ(xs[1].From, "K1AB-12");
}

// Without an own call a connect cannot go out: the driver answers as a
// WA8DED TNC does, instead of dropping it unseen.
TEST(AgwpeDriver, AConnectWithoutAnOwnCallIsAnsweredAsTheFirmwareAnswersIt) {
  TAgwLink l;
  ASSERT_TRUE(l.Drv->Open());
  l.Command(1, "C N0BBB");
  EXPECT_TRUE(l.HasEvent("status 1 NO SOURCE CALLSIGN"));
  l.SyncServer();
  EXPECT_EQ(l.Server.CountKind('C'), 0u);
}

TEST(AgwpeDriver, CommandsAndTheFramesTheyProduce) {
  TAgwLink l;
  l.OpenAs();
  struct {
    int ch;
    std::string cmd;
    std::string kinds;  // frames written for it
  } rows[] = {
      {0, "M", "m"},  {0, "m on", ""},  // monitoring is switched on once
      {0, "K", "k"},  {0, "K", "k"},    // raw frames toggle each time
      {0, "Y 7", ""}, {0, "G", ""},    {0, "XYZ", ""}, {0, "C", ""},
      {0, "@R", "R"}, {0, "@G", "G"}, {0, "@H 2", "H"},
      {4, "@P 3", ""}, {4, "@B", "y"}, {4, "@P 11", ""}, {5, "@B", "y"},
      {2, "D", ""},  // a free channel ignores "D"
      {3, "C N0CALL", ""},  // not to the own call
  };
  for (const auto& r : rows) {
    l.Server.ClearFrames();
    l.Command(r.ch, r.cmd);
    l.SyncServer();
    std::string want = r.kinds;
    want.erase(std::remove(want.begin(), want.end(), 'y'), want.end());  // the periodic query may cut in
    std::string got = l.Kinds();
    got.erase(std::remove(got.begin(), got.end(), 'g'), got.end());  // asked after the "G" answer
    EXPECT_EQ(got, want) << r.ch << " " << r.cmd;
    if (r.kinds == "y") {
      EXPECT_EQ(l.Server.CountKind('y'), 1u) << r.ch << " " << r.cmd;
    }
  }
  EXPECT_TRUE(l.Server.MonitorOn());
  EXPECT_FALSE(l.Server.RawOn());
  // "@P 3" on channel 4 took effect, "@P 11" did not.
  l.Server.ClearFrames();
  l.Command(4, "@B");
  ASSERT_TRUE(l.Server.WaitForKind('y'));
  EXPECT_EQ(l.Server.FramesOfKind('y').back().Port, 3);
  l.Command(4, "C DB0ABC");
  ASSERT_TRUE(l.Server.WaitForKind('C'));
  EXPECT_EQ(l.Server.FramesOfKind('C').back().Port, 3);
  l.Server.ClearFrames();
  l.Command(5, "@B");
  ASSERT_TRUE(l.Server.WaitForKind('y'));
  EXPECT_EQ(l.Server.FramesOfKind('y').back().Port, 0);  // channel 5 kept port 0
}

TEST(AgwpeDriver, ConnectFramesWithAndWithoutDigipeaters) {
  TAgwLink l;
  l.OpenAs();
  l.Command(2, "C db0abc via dig1, dig2");
  ASSERT_TRUE(l.WaitEvent("status 2 *** Verbindungsaufbau mit DB0ABC VIA dig1, dig2 läuft... ***"));
  // The notice can be delivered before the frame has reached the server.
  ASSERT_TRUE(l.Server.WaitForKind('v'));
  auto vs = l.Server.FramesOfKind('v');
  ASSERT_EQ(vs.size(), 1u);
  EXPECT_EQ(vs[0].Header, std::string("\0\0\0\0v\0\xF0\0", 8) + Field("N0CALL") + Field("DB0ABC") +
                              std::string("\x15\0\0\0\0\0\0\0", 8));
  EXPECT_EQ(vs[0].Data, std::string(1, 2) + Field("DIG1") + Field("DIG2"));
  EXPECT_EQ(l.LinkState(2), 1);

  l.Command(3, "C DL1XYZ");
  ASSERT_TRUE(l.WaitEvent("status 3 *** Verbindungsaufbau mit DL1XYZ läuft... ***"));
  l.SyncServer();
  auto cs = l.Server.FramesOfKind('C');
  ASSERT_EQ(cs.size(), 1u);
  EXPECT_EQ(cs[0].Header, std::string("\0\0\0\0C\0\xF0\0", 8) + Field("N0CALL") + Field("DL1XYZ") + std::string(8, '\0'));
  // Data queued while the connect still runs waits for the link: a connect
  // that fails would leave it sent to nobody.
  l.Drv->SendInfo(3, "early\r");
  l.SyncServer();
  EXPECT_TRUE(l.Server.FramesOfKind('D').empty());
  l.Server.Inject('C', 0, "DL1XYZ", "N0CALL", "*** CONNECTED With DL1XYZ\r" + std::string(1, '\0'));
  ASSERT_TRUE(l.WaitEvent("connect 3 DL1XYZ"));
  ASSERT_TRUE(l.Server.WaitForKind('D'));
  EXPECT_EQ(l.Server.FramesOfKind('D')[0].Data, "early\r");
}

TEST(AgwpeDriver, ConnectedSessionDataInPiecesAndDisconnectByServer) {
  TAgwLink l;
  l.OpenAs();
  l.Connect(1, "DB0ABC");
  EXPECT_EQ(l.EventsAfter("status 1 *** Verbindungsaufbau mit DB0ABC läuft... ***", 1),
            (std::vector<std::string>{"chstatus 1 1 DB0ABC 4", "connect 1 DB0ABC"}));
  EXPECT_EQ(l.LinkState(1), 4);
  EXPECT_EQ(l.Drv->GetChannelStatus(1), (TChannelStatus{true, "DB0ABC", 4}));

  // Longer data goes out in frames of at most 256 bytes, all bytes intact.
  std::string all;
  for (int i = 0; i < 600; ++i) all.push_back(static_cast<char>(i & 0xFF));
  l.Drv->SendBinaryString(1, all);
  ASSERT_TRUE(l.Server.WaitForFrames([&](const std::vector<TAgwFrame>& fs) {
    size_t n = 0;
    for (const auto& f : fs) n += f.Kind == 'D' ? f.Data.size() : 0;
    return n >= all.size();
  }));
  std::string sent;
  for (const auto& f : l.Server.FramesOfKind('D')) {
    EXPECT_LE(f.Data.size(), 256u);
    EXPECT_EQ(f.From, "N0CALL");
    EXPECT_EQ(f.To, "DB0ABC");
    EXPECT_EQ(f.PID, 0xF0);
    sent += f.Data;
  }
  EXPECT_EQ(sent, all);

  // Received data, either call order, unchanged; unknown pairs are dropped.
  l.Server.Inject('D', 0, "DB0ABC", "N0CALL", std::string("hi\0\xFF\r", 5), 0xF0);
  ASSERT_TRUE(l.WaitEvent(std::string("data 1 hi\0\xFF\r", 12)));
  l.Server.Inject('D', 0, "OTHER", "N0CALL", "lost");
  ASSERT_TRUE(l.Until([&] { return l.HasLog("Daten von unbekannter Verbindung OTHER->N0CALL"); }));

  // A second "C" for the pair changes nothing; a "C" command on the busy
  // channel is refused instead of orphaning the connection.
  const size_t before = l.Events.Lines.size();
  l.Server.Inject('C', 0, "DB0ABC", "N0CALL", "again");
  l.Server.ClearFrames();
  l.Command(1, "C DL1XYZ");
  EXPECT_EQ(l.Server.CountKind('C'), 0u);
  EXPECT_TRUE(l.Until([&] { return l.HasLog("Kanal 1 ist belegt (DB0ABC) – Connect zu DL1XYZ abgelehnt"); }));
  for (size_t i = before; i < l.Events.Lines.size(); ++i) EXPECT_EQ(l.Events.Lines[i].rfind("status 1 0 0 0 0 0", 0), 0u);

  l.Server.Inject('d', 0, "DB0ABC", "N0CALL", std::string("*** DISCONNECTED From DB0ABC\r\0", 30));
  ASSERT_TRUE(l.WaitEvent("disconnect 1"));
  EXPECT_TRUE(l.HasEvent("chstatus 1 0  0"));
  EXPECT_EQ(l.LinkState(1), 0);
  // What is given for the ended connection is named, not dropped unseen.
  std::vector<int> notSent;
  l.Drv->OnParameter = [&](TTNC3HostmodeBase*, int ch, const std::string& p, const std::string&) {
    if (p == kParamNotSent) notSent.push_back(ch);
  };
  l.Drv->SendInfo(1, "late");
  l.Drv->SendTyped(1, "zu spaet\r");
  ASSERT_TRUE(l.Until([&] { return l.HasLog("Daten auf unbenutztem Kanal 1 verworfen") && !notSent.empty(); }));
  ASSERT_TRUE(l.Until([&] { return l.Drv->TxQueueCount() == 0; }));
  std::vector<std::string> typed;
  size_t other = 0;
  for (const auto& r : l.Drv->TakeNotSent()) {
    EXPECT_EQ(r.Channel, 1);
    EXPECT_TRUE(r.ConnectionEnded);  // the station left; the server link is fine
    typed.insert(typed.end(), r.Typed.begin(), r.Typed.end());
    other += r.OtherBytes;
  }
  EXPECT_EQ(typed, std::vector<std::string>{"zu spaet\r"});
  EXPECT_EQ(other, 4u);
  EXPECT_EQ(notSent.front(), 1);
}

TEST(AgwpeDriver, IncomingConnectTakesTheFirstFreeChannel) {
  TAgwLink l;
  l.OpenAs();
  l.Command(1, "C DB0AAA");
  l.Command(2, "C DB0BBB");
  l.Server.Inject('C', 0, "DL1XYZ", "N0CALL-7", "*** CONNECTED To Station DL1XYZ\r");
  ASSERT_TRUE(l.WaitEvent("connect 3 DL1XYZ"));
  l.Drv->SendInfo(3, "hello");
  ASSERT_TRUE(l.Server.WaitForKind('D'));
  const auto d = l.Server.FramesOfKind('D')[0];
  EXPECT_EQ(d.From, "N0CALL-7");
  EXPECT_EQ(d.To, "DL1XYZ");
  // Ten busy channels: an eleventh connection is ignored.
  for (int i = 0; i < 7; ++i) l.Server.Inject('C', 0, "ST" + std::to_string(i), "N0CALL", "");
  ASSERT_TRUE(l.WaitEvent("connect 10 ST6"));
  l.Server.Inject('C', 0, "ST9", "N0CALL", "");
  l.Command(0, "@R");  // a round trip later nothing was queued for it
  ASSERT_TRUE(l.WaitEvent("status 0 *** AGWPE Version 2005.127 ***"));
  EXPECT_EQ(std::count_if(l.Events.Lines.begin(), l.Events.Lines.end(),
                          [](const std::string& e) { return e.find("ST9") != std::string::npos; }),
            0);
}

TEST(AgwpeDriver, RetryoutNoticeInAnyCase) {
  TAgwLink l;
  l.OpenAs();
  l.Command(1, "C DB0ABC");
  l.Server.Inject('d', 0, "DB0ABC", "N0CALL", "*** disconnected retryout With DB0ABC\r");
  ASSERT_TRUE(l.WaitEvent("chstatus 1 0  0"));
  l.Command(1, "L");
  // No link stood: the channel is told the failure, not a link's end.
  EXPECT_EQ(l.EventsAfter("status 1 *** Verbindungsaufbau mit DB0ABC läuft... ***", 1),
            (std::vector<std::string>{"status 1 *** Connect zu DB0ABC fehlgeschlagen (RETRYOUT) ***",
                                      "chstatus 1 0  0"}));
}

// A connect ends without a link as direwolf tells it (its frames, captured):
// the channel gets the failure with the call and the reason, never the end
// of a link; a link that stood and then runs out of retries is an end.
TEST(AgwpeDriver, AConnectThatNeverLinkedIsAFailureNotALinkEnd) {
  auto load = [](const std::string& name) {
    std::string bytes;
    EXPECT_TRUE(ReadWholeFile(std::string(AGWPE_FIXTURE_DIR) + "/" + name, bytes)) << name;
    return bytes;
  };
  TAgwLink l;
  l.OpenAs("N0AAA-1");
  const struct {
    int Channel;
    const char* Call;
    const char* Fixture;
    const char* Notice;
  } rows[] = {
      {1, "N0ZZZ", "retryout_d.agw", "*** Connect zu N0ZZZ fehlgeschlagen (RETRYOUT) ***"},
      {2, "N0BBB", "refused_d.agw", "*** Connect zu N0BBB fehlgeschlagen (DISCONNECTED) ***"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.Fixture);
    const std::string ch = std::to_string(r.Channel);
    l.Command(r.Channel, std::string("C ") + r.Call);
    ASSERT_TRUE(l.Server.InjectRaw(load(r.Fixture)));
    ASSERT_TRUE(l.WaitEvent("chstatus " + ch + " 0  0"));
    EXPECT_EQ(l.LinkState(r.Channel), 0);
    EXPECT_EQ(l.EventsAfter("status " + ch + " *** Verbindungsaufbau mit " + r.Call + " läuft... ***", r.Channel),
              (std::vector<std::string>{"status " + ch + " " + r.Notice, "chstatus " + ch + " 0  0"}));
  }
  // The attempt ended by "D": over at once, and the server's UA ends no link.
  l.Command(4, "C N0YYY");
  l.Command(4, "D");
  l.Server.Inject('S', 0, "N0YYY", "N0AAA-1", "1:Fm N0YYY To N0AAA-1 <UA F >[10:00:00]\r");
  ASSERT_TRUE(l.WaitEvent("chstatus 4 0  0"));
  EXPECT_EQ(l.EventsAfter("status 4 *** Verbindungsaufbau mit N0YYY läuft... ***", 4),
            (std::vector<std::string>{"status 4 *** Verbindung mit N0YYY wird beendet... ***",
                                      "status 4 *** Connect zu N0YYY fehlgeschlagen (abgebrochen) ***",
                                      "chstatus 4 0  0"}));
  // Linked first, then the retries run out: the end of that link.
  l.Connect(3, "N0ZZZ", "N0AAA-1");
  ASSERT_TRUE(l.Server.InjectRaw(load("retryout_d.agw")));
  ASSERT_TRUE(l.WaitEvent("disconnect 3"));
  EXPECT_EQ(l.EventsAfter("connect 3 N0ZZZ", 3), (std::vector<std::string>{"chstatus 3 0  0", "disconnect 3"}));
}

// Against a server that answers as direwolf: the station linked, refused
// and silent, and the own call's whole address on every frame.
TEST(AgwpeDriver, ConnectsAnsweredAsDirewolfAnswersThem) {
  TAgwLink l;
  l.Server.SetStation("N0BBB-2", TFakeAgwpeServer::TStation::Accepts);
  l.Server.SetStation("N0CCC", TFakeAgwpeServer::TStation::Refuses);
  l.Server.SetStation("N0ZZZ", TFakeAgwpeServer::TStation::Silent);
  l.OpenAs("K1AB-12");
  l.Command(1, "C n0bbb-2");
  ASSERT_TRUE(l.WaitEvent("connect 1 N0BBB-2"));
  EXPECT_EQ(l.LinkState(1), 4);
  l.Command(2, "C N0CCC");
  ASSERT_TRUE(l.WaitEvent("status 2 *** Connect zu N0CCC fehlgeschlagen (DISCONNECTED) ***"));
  l.Command(3, "C N0ZZZ VIA DIGI1");
  ASSERT_TRUE(l.WaitEvent("status 3 *** Connect zu N0ZZZ fehlgeschlagen (RETRYOUT) ***"));
  l.Command(1, "D");
  ASSERT_TRUE(l.WaitEvent("disconnect 1"));
  for (const auto& e : l.Events.Lines) {
    EXPECT_NE(e, "disconnect 2");
    EXPECT_NE(e, "disconnect 3");
  }
  l.SyncServer();
  for (char kind : {'C', 'v', 'd'})
    for (const auto& f : l.Server.FramesOfKind(kind)) EXPECT_EQ(f.From, "K1AB-12") << kind;
}

TEST(AgwpeDriver, UnprotoTextsNeedADestinationEachTime) {
  TAgwLink l;
  l.OpenAs();
  l.Command(0, "C CQ");
  l.Drv->SendInfo(0, "first\r");
  l.Drv->SendInfo(0, "second\r");
  ASSERT_TRUE(l.Until([&] { return l.HasLog("X_DATA auf Kanal 0 ohne vorheriges C – ignoriert"); }));
  // The log line says the driver has sent; the server's reader may not
  // have the frame yet. A later frame that has arrived means it has.
  l.SyncServer();
  auto ms = l.Server.FramesOfKind('M');
  ASSERT_EQ(ms.size(), 1u);
  EXPECT_EQ(ms[0].Header, std::string("\0\0\0\0M\0\xF0\0", 8) + Field("N0CALL") + Field("CQ") +
                              std::string("\x06\0\0\0\0\0\0\0", 8));
  EXPECT_EQ(ms[0].Data, "first\r");

  l.Command(0, "C beacon via wide1-1,wide2-2");
  l.Drv->SendInfo(0, "via\r");
  ASSERT_TRUE(l.Server.WaitForKind('V'));
  const auto v = l.Server.FramesOfKind('V')[0];
  EXPECT_EQ(v.To, "BEACON");
  EXPECT_EQ(v.Data, std::string(1, 2) + Field("WIDE1-1") + Field("WIDE2-2") + "via\r");
}

TEST(AgwpeDriver, ConnectIsNotGivenUpWhenTheClockMovesBetweenReadings) {
  // The worker's turn reads the clock before the connect stores its start:
  // the start is later than that turn's `now`.
  TAgwLink l;
  l.Clock->MoveOnEachReading(1);
  l.OpenAs();
  l.Command(1, "C DB0ABC");
  l.Command(1, "L");
  EXPECT_TRUE(l.HasEvent("status 1 *** Verbindungsaufbau mit DB0ABC läuft... ***"));
  for (const auto& e : l.Events.Lines) EXPECT_EQ(e.find("Keine Antwort"), std::string::npos) << e;
}

TEST(AgwpeDriver, UnprotoTextLongerThanAFrameGoesOutWhole) {
  TAgwLink l;
  l.OpenAs();
  l.Command(0, "C CQ");
  std::string text;
  for (int i = 0; i < 600; ++i) text.push_back(static_cast<char>('a' + i % 26));
  l.Drv->SendInfo(0, text);
  l.Drv->SendInfo(0, "no destination\r");  // the next text needs its own C again
  ASSERT_TRUE(l.Until([&] { return l.HasLog("X_DATA auf Kanal 0 ohne vorheriges C \xE2\x80\x93 ignoriert"); }));
  l.SyncServer();
  const auto ms = l.Server.FramesOfKind('M');
  std::string got;
  for (const auto& m : ms) {
    EXPECT_EQ(m.To, "CQ");
    EXPECT_LE(m.Data.size(), 256u);
    got += m.Data;
  }
  EXPECT_EQ(got, text);
}

TEST(AgwpeDriver, MonitorFramesAndTxEcho) {
  TAgwLink l;
  l.OpenAs();
  l.Command(0, "M");
  l.Server.Inject('U', 1, "N0CALL", "CQ", " 2:Fm N0CALL To CQ Via WIDE1 <UI pid=F0 Len=4 >[10:00:00]\rtest\r", 0xF0);
  ASSERT_TRUE(l.WaitEvent("mon 2 2:Fm N0CALL To CQ Via WIDE1 <UI pid=F0 Len=4 >[10:00:00] » test"));
  l.Server.Inject('I', 0, "A", "B", "1:Fm A To B <XID >\r");
  l.Server.Inject('S', 0, "A", "B", "1:Fm A To B <RR R3 >\r");
  ASSERT_TRUE(l.WaitEvent("mon 1 1:Fm A To B <RR R3 >"));
  EXPECT_EQ(std::count_if(l.Events.Lines.begin(), l.Events.Lines.end(),
                          [](const std::string& e) { return e.find("XID") != std::string::npos; }),
            0);
  std::string raw;
  for (char c : std::string("CQ    ")) raw.push_back(static_cast<char>(c << 1));
  raw.push_back(0x60);
  for (char c : std::string("N0CALL")) raw.push_back(static_cast<char>(c << 1));
  raw += "\x63\x03\xF0hi";
  l.Server.Inject('K', 0, "", "", std::string(1, '\0') + raw);
  ASSERT_TRUE(l.WaitEvent("mon 1 CQ>N0CALL-1:(UI)"));
  // Other kinds with data are shown as they are, on the radio port.
  l.Server.Inject('Q', 2, "", "", "odd");
  ASSERT_TRUE(l.WaitEvent("mon 2 odd"));

  l.Connect(1, "DB0ABC");
  l.Drv->SendInfo(1, "hello\r");
  ASSERT_TRUE(l.WaitEvent("mon 1 1:Fm N0CALL To DB0ABC <I TX pid=F0 Len=6 >[09:05:07] » hello"));
}

TEST(AgwpeDriver, OutstandingFramesAndHeardList) {
  TAgwLink l;
  l.OpenAs();
  l.Connect(1, "DB0ABC");
  l.Server.Inject('y', 0, "", "", std::string(4, '\0'));
  l.Server.Inject('y', 0, "", "", std::string("\x05\0\0\0", 4));
  ASSERT_TRUE(l.WaitEvent("status 0 Outstanding: 5"));
  EXPECT_FALSE(l.HasEvent("status 0 Outstanding: 0"));
  l.Server.Inject('Y', 0, "N0CALL", "DB0ABC", std::string(4, '\0'));
  ASSERT_TRUE(l.WaitEvent("status 1 Outstanding: 0"));
  l.Server.Inject('Y', 0, "N0CALL", "DB0ABC", "\x01");  // too short
  l.Server.Inject('R', 0, "", "", "short");
  // Heard-list lines are taken only after a request, for about 5 s.
  l.Server.Inject('H', 0, "", "", "DL1AAA before");
  l.ServerMark("before");
  l.Command(0, "@H 0");
  l.Server.Inject('H', 0, "", "", std::string("DL1XYZ  2024-05-17 10:00:00\0junk", 32));
  ASSERT_TRUE(l.WaitEvent("mon 0 [Heard] DL1XYZ (last: 10:00:00)"));
  l.Clock->Advance(5001);
  l.Command(0, "@R");  // a turn with the advanced time has passed
  l.Command(0, "@R");
  l.Server.Inject('H', 0, "", "", "DL1BBB late");
  l.ServerMark("late");
  for (const auto& e : l.Events.Lines) {
    EXPECT_EQ(e.find("DL1AAA"), std::string::npos);
    EXPECT_EQ(e.find("DL1BBB"), std::string::npos);
  }
}

TEST(AgwpeDriver, PortListFillsElevenPortsAtMost) {
  TAgwLink l;
  std::string list = "13";
  for (int i = 1; i <= 13; ++i) list += ";Port" + std::to_string(i) + " x";
  l.Server.SetPortList(list + ";");
  ASSERT_TRUE(l.Drv->Open());
  ASSERT_TRUE(l.WaitEvent("status 0 *** AGWPE: 13 Port(s) erkannt ***"));
  ASSERT_TRUE(l.WaitEvent("status 10 *** Port 11: Port11 x Baud=0, MaxFrame=7, Conns=0 ***"));
  EXPECT_EQ(l.Server.CountKind('g'), 11u);
  EXPECT_EQ(l.Drv->GetPortName(10), "Port11 x");
  EXPECT_EQ(l.Drv->GetPortCount(), 13);
}

// A server names more ports than it counts (direwolf lists six, five of
// them "INVALID CHANNEL"): only the counted ones are asked for their
// settings, so no notice about a port that is not there appears.
TEST(AgwpeDriver, PortListAsksOnlyThePortsItCounts) {
  const struct {
    const char* List;
    std::vector<int> Asked;
  } cases[] = {
      {"1;Port1 first soundcard mono;Port2 INVALID CHANNEL;Port3 INVALID CHANNEL;Port4 INVALID CHANNEL;"
       "Port5 INVALID CHANNEL;Port6 INVALID CHANNEL;",
       {0}},
      {"2;Port1 a;;Port3 c;Port4 d;", {0}},  // an empty item still uses up its number
      {"3;Port1 a;Port2 b;", {0, 1}},
      {"x;Port1 a;Port2 b;", {}},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.List);
    TAgwLink l;
    l.Server.SetPortList(tc.List);
    ASSERT_TRUE(l.Drv->Open());
    ASSERT_TRUE(l.Until([&] {
      for (const auto& e : l.Events.Lines)
        if (e.find(" Port(s) erkannt ***") != std::string::npos) return true;
      return false;
    }));
    l.SyncServer();
    std::vector<int> asked;
    for (const auto& f : l.Server.FramesOfKind('g')) asked.push_back(f.Port);
    EXPECT_EQ(asked, tc.Asked);
    l.ServerMark("end");
    for (const auto& e : l.Events.Lines) EXPECT_EQ(e.find("INVALID"), std::string::npos) << e;
  }
}

TEST(AgwpeDriver, AStrayByteBreaksTheStreamAndTheNewConnectionReadsFramesByteByByte) {
  TAgwLink l;
  // A silent server: no answer of its own can land between the bytes.
  l.Server.SetAnswering(false);
  ASSERT_TRUE(l.Drv->Open());
  std::string v(240, '\0');
  v[0] = 1;
  v[4] = 7;
  // A stray byte: read from it, the header's length is 240 * 256, too long.
  // The driver hangs up after the 36th byte, so the rest finds no client.
  l.Server.InjectByteByByte("\xFF" + TFakeAgwpeServer::Frame('R', 0, "", "", v));
  ASSERT_TRUE(l.WaitEvent("status 0 *** AGWPE-Datenstrom gestört (Länge 61440) – Verbindung wird neu aufgebaut ***"));
  EXPECT_FALSE(l.HasEvent("status 0 *** AGWPE Version 1.7 ***"));
  ASSERT_TRUE(l.WaitEvent("status 0 *** TNC-Verbindung verloren ***"));
  l.Clock->Advance(5000);
  ASSERT_TRUE(l.WaitEvent("status 0 *** TNC wiederverbunden ***"));
  ASSERT_TRUE(l.Server.WaitForAccepts(2));
  ASSERT_TRUE(l.Server.InjectByteByByte(TFakeAgwpeServer::Frame('R', 0, "", "", v)));
  ASSERT_TRUE(l.WaitEvent("status 0 *** AGWPE Version 1.7 ***"));
}

TEST(AgwpeDriver, FramesCapturedFromDirewolf) {
  auto load = [](const std::string& name) {
    std::string bytes;
    EXPECT_TRUE(ReadWholeFile(std::string(AGWPE_FIXTURE_DIR) + "/" + name, bytes)) << name;
    return bytes;
  };
  TAgwLink l;
  l.OpenAs("N0BBB");
  l.Command(0, "M");
  // Its port list names six ports, five of them unusable, ended by a NUL.
  ASSERT_TRUE(l.Server.InjectRaw(load("portlist_G.agw")));
  ASSERT_TRUE(l.Until([&] { return l.Drv->GetPortName(0) == "Port1 first soundcard mono"; }));
  EXPECT_EQ(l.Drv->GetPortName(5), "Port6 INVALID CHANNEL");
  EXPECT_EQ(l.Drv->GetPortName(6), "");
  // An incoming connection, its monitor frames and its end.
  ASSERT_TRUE(l.Server.InjectRaw(load("connected_C.agw") + load("xid_S.agw") + load("ui_via_digi_U.agw")));
  ASSERT_TRUE(l.WaitEvent("connect 1 N0AAA"));
  ASSERT_TRUE(l.WaitEvent("mon 1 1:Fm N0AAA To CQ Via WIDE1-1 <UI pid=F0 Len=14 PF=0 >[13:23:03] » hello unproto"));
  ASSERT_TRUE(l.Server.InjectRaw(load("disconnected_d.agw")));
  ASSERT_TRUE(l.WaitEvent("disconnect 1"));
  for (const auto& e : l.Events.Lines) EXPECT_EQ(e.find("XID"), std::string::npos) << e;
}

TEST(AgwpeDriver, FramesNotSentFollowTheServersCountForAConnection) {
  TAgwLink l;
  l.OpenAs();
  l.Connect(1, "DB0ABC");
  l.Server.ClearFrames();
  l.Drv->SendBinaryString(1, "block");
  // Each block sent is followed by the question how many frames of the
  // connection the server still holds.
  ASSERT_TRUE(l.Server.WaitForKind('Y'));
  const TAgwFrame ask = l.Server.FramesOfKind('Y').at(0);
  EXPECT_EQ(ask.From, "N0CALL");
  EXPECT_EQ(ask.To, "DB0ABC");
  l.Server.Inject('Y', 0, "N0CALL", "DB0ABC", std::string("\x03\0\0\0", 4));
  ASSERT_TRUE(l.Until([&] { return l.Drv->FramesNotSent(1) == 3; }));
  EXPECT_EQ(l.Drv->FramesNotSent(2), 0);
  // While frames wait there, the driver asks again; the answers are its
  // own business, not status lines.
  l.Server.ClearFrames();
  l.Clock->Advance(1001);
  l.Command(0, "@R");
  ASSERT_TRUE(l.Server.WaitForKind('Y'));
  l.Server.Inject('Y', 0, "N0CALL", "DB0ABC", std::string(4, '\0'));
  ASSERT_TRUE(l.Until([&] { return l.Drv->FramesNotSent(1) == 0; }));
  EXPECT_FALSE(l.HasEvent("status 1 Outstanding: 3"));
}

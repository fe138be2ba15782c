// The AGWPE driver's timing and link side against a FakeAgwpeServer: the
// connect and disconnect time-outs, the periodic outstanding query, loss
// of the server, reconnect, resync and close.
#include "tests/driver/agwpe/AgwpeTestLink.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

namespace {

// Lets the worker take at least one turn at the current clock time.
void Turn(TAgwLink& l) { l.Command(0, "Y"); }

}  // namespace

TEST(AgwpeLink, UnansweredConnectReportsAt20sAndGivesUpAfter35s) {
  TAgwLink l;
  l.OpenAs();
  l.Command(1, "C DB0ABC");
  l.Clock->Advance(19999);
  Turn(l);
  l.Clock->Advance(1);
  ASSERT_TRUE(l.WaitEvent("status 1 *** Verbindungsaufbau mit DB0ABC läuft (20 s)... ***"));
  l.Clock->Advance(15000);
  Turn(l);
  EXPECT_EQ(l.Server.CountKind('d'), 0u);
  l.Clock->Advance(1);
  ASSERT_TRUE(l.WaitEvent("status 1 *** Keine Antwort von DB0ABC – Verbindungsversuch nach 35 s abgebrochen ***"));
  ASSERT_TRUE(l.Server.WaitForKind('d'));
  const auto d = l.Server.FramesOfKind('d')[0];
  EXPECT_EQ(d.From, "N0CALL");
  EXPECT_EQ(d.To, "DB0ABC");
  EXPECT_EQ(std::count_if(l.Events.Lines.begin(), l.Events.Lines.end(),
                          [](const std::string& e) { return e.find("läuft (") != std::string::npos; }),
            1);
  // The slot waits for the server's answer, at most 5 s.
  EXPECT_EQ(l.LinkState(1), 3);
  l.Server.Inject('d', 0, "DB0ABC", "N0CALL", "*** DISCONNECTED From DB0ABC\r");
  ASSERT_TRUE(l.WaitEvent("chstatus 1 0  0"));
  EXPECT_EQ(l.LinkState(1), 0);
  l.Command(2, "C DL1XYZ");
  l.Clock->Advance(35001);
  ASSERT_TRUE(l.WaitEvent("status 2 *** Keine Antwort von DL1XYZ – Verbindungsversuch nach 35 s abgebrochen ***"));
  l.Clock->Advance(5001);
  ASSERT_TRUE(l.WaitEvent("status 2 *** Kanal 2 getrennt ***"));
  EXPECT_EQ(l.LinkState(2), 0);
  // Neither attempt linked: the give-up notice told their end, and no end
  // of a link follows, nor a second notice.
  for (int ch : {1, 2}) {
    EXPECT_FALSE(l.HasEvent("disconnect " + std::to_string(ch))) << ch;
    EXPECT_EQ(std::count_if(l.Events.Lines.begin(), l.Events.Lines.end(),
                            [&](const std::string& e) { return e.rfind("status " + std::to_string(ch) + " *** Connect zu", 0) == 0; }),
              0) << ch;
  }
}

TEST(AgwpeLink, DisconnectCompletesOnUaOrAfterFiveSeconds) {
  TAgwLink l;
  l.OpenAs();
  l.Connect(1, "DB0ABC");
  l.Connect(2, "DL1XYZ");
  l.Command(1, "D");
  ASSERT_TRUE(l.WaitEvent("status 1 *** Verbindung mit DB0ABC wird beendet... ***"));
  ASSERT_TRUE(l.Server.WaitForKind('d'));
  EXPECT_EQ(l.LinkState(1), 3);
  // The server's monitor shows the UA of the pair: free at once.
  l.Server.Inject('S', 0, "DB0ABC", "N0CALL", "1:Fm DB0ABC To N0CALL <UA F >[10:00:00]\r");
  ASSERT_TRUE(l.WaitEvent("disconnect 1"));
  EXPECT_EQ(l.EventsAfter("status 1 *** Verbindung mit DB0ABC wird beendet... ***").at(0), "chstatus 1 0  0");
  // The monitor line may be queued just after the disconnect.
  EXPECT_TRUE(l.WaitEvent("mon 1 1:Fm DB0ABC To N0CALL <UA F >[10:00:00]"));

  // Without an answer the slot is freed 5 s later.
  l.Command(2, "D");
  l.Clock->Advance(5000);
  Turn(l);
  EXPECT_FALSE(l.HasEvent("disconnect 2"));
  l.Clock->Advance(1);
  ASSERT_TRUE(l.WaitEvent("status 2 *** Kanal 2 getrennt ***"));
  EXPECT_EQ(l.EventsAfter("status 2 *** Verbindung mit DL1XYZ wird beendet... ***"),
            (std::vector<std::string>{"chstatus 2 0  0", "disconnect 2", "status 2 *** Kanal 2 getrennt ***"}));
}

TEST(AgwpeLink, OutstandingFramesAreAskedEvery30s) {
  TAgwLink l;
  l.OpenAs();
  ASSERT_TRUE(l.Server.WaitForKind('y'));
  Turn(l);
  EXPECT_EQ(l.Server.CountKind('y'), 1u);
  l.Clock->Advance(30000);
  ASSERT_TRUE(l.Server.WaitForKind('y', 2));
  EXPECT_EQ(l.Server.FramesOfKind('y')[1].Port, 0);
}

TEST(AgwpeLink, LostServerFreesChannelsAndReconnectRestoresRegistrationAndMonitor) {
  TAgwLink l;
  l.OpenAs();
  l.Command(0, "M");
  l.Connect(1, "DB0ABC");
  l.Command(2, "C DL1XYZ");
  l.Server.ClearFrames();
  l.Server.DropClient();
  // The attempt on channel 2 went with the server link: a failure, no
  // end of a link.
  ASSERT_TRUE(l.WaitEvent("status 2 *** Connect zu DL1XYZ fehlgeschlagen (TNC-Verbindung verloren) ***"));
  ASSERT_TRUE(l.WaitEvent("chstatus 2 0  0"));
  EXPECT_FALSE(l.HasEvent("disconnect 2"));
  EXPECT_TRUE(l.HasLog("TCP-Verbindung zu AGWPE verloren"));
  EXPECT_EQ(l.EventsAfter("connect 1 DB0ABC").size() >= 5, true);
  EXPECT_TRUE(l.HasEvent("status 0 *** TNC-Verbindung verloren ***"));
  EXPECT_TRUE(l.HasEvent("chstatus 1 0  0"));
  EXPECT_TRUE(l.HasEvent("disconnect 1"));
  EXPECT_FALSE(l.Drv->InHostmode());
  EXPECT_EQ(l.Drv->GetChannelStatus(1), TChannelStatus{});

  l.Clock->Advance(4999);
  l.Until([&] { return false; }, 50);
  EXPECT_EQ(l.Server.Accepts(), 1);
  l.Clock->Advance(1);
  ASSERT_TRUE(l.WaitEvent("status 0 *** TNC wiederverbunden ***"));
  EXPECT_TRUE(l.HasLog("AGWPE: Reconnect-Versuch..."));
  EXPECT_TRUE(l.HasLog("AGWPE: Reconnect erfolgreich"));
  EXPECT_EQ(l.Server.Accepts(), 2);
  ASSERT_TRUE(l.WaitEvent("status 0 *** Rufzeichen N0CALL registriert ***"));
  ASSERT_TRUE(l.Server.WaitForKind('m'));
  EXPECT_TRUE(l.Server.MonitorOn());
  EXPECT_EQ(l.Server.CountKind('X'), 1u);
  // The old connection is gone: data for it is not sent to the server.
  l.Drv->SendInfo(1, "stale");
  ASSERT_TRUE(l.Until([&] { return l.HasLog("Daten auf unbenutztem Kanal 1 verworfen"); }));
  EXPECT_EQ(l.Server.CountKind('D'), 0u);
}

TEST(AgwpeLink, WhatWaitedForTheConnectionsOfALostLinkIsNamedPerChannel) {
  enum TLoss { Dropped, BadHeader, Resync };
  const std::vector<std::string> lines1 = {"eins\r", "zwei\r", "drei\r"}, lines2 = {"an zwei\r", "noch\r"};
  for (TLoss loss : {Dropped, BadHeader, Resync}) {
    SCOPED_TRACE(loss);
    TAgwLink l;
    l.Drv->OnParameter = [&](TTNC3HostmodeBase*, int ch, const std::string& p, const std::string&) {
      l.Events.Add("param", ch, p);
    };
    l.OpenAs();
    l.Connect(1, "DB0ABC");
    l.Connect(2, "DL1XYZ");
    l.SyncServer();
    l.Server.ClearFrames();
    // The worker stands still while the lines are queued, as a backlog
    // waits when the link goes.
    ASSERT_TRUE(l.Clock->HoldSleeper());
    for (const auto& s : lines1) ASSERT_TRUE(l.Drv->SendTyped(1, s));
    ASSERT_TRUE(l.Drv->SendInfo(1, "Ausgabe"));
    for (const auto& s : lines2) ASSERT_TRUE(l.Drv->SendTyped(2, s));
    if (loss == Dropped) l.Server.DropClient();
    if (loss == BadHeader) {
      std::string header = TFakeAgwpeServer::Frame('U', 0, "N0AAA", "CQ", "");
      for (int i = 0; i < 4; ++i) header[28 + i] = '\xFF';
      ASSERT_TRUE(l.Server.InjectRaw(header));
    }
    if (loss == Resync) l.Drv->RequestResync();
    l.Clock->Release();
    ASSERT_TRUE(l.WaitEvent("disconnect 1"));
    ASSERT_TRUE(l.WaitEvent("disconnect 2"));

    std::map<int, TTxNotSent> named;
    for (auto& r : l.Drv->TakeNotSent()) {
      EXPECT_EQ(named.count(r.Channel), 0u) << r.Channel;
      named[r.Channel] = std::move(r);
    }
    ASSERT_EQ(named.size(), 2u);
    // Before its channel ends, each named once, the rest of its lines in
    // order; the station output of channel 1 counted.
    for (int ch : {1, 2}) {
      const auto at = [&](const std::string& e) {
        return std::find(l.Events.Lines.begin(), l.Events.Lines.end(), e) - l.Events.Lines.begin();
      };
      EXPECT_LT(at("param " + std::to_string(ch) + " NOTSENT"), at("disconnect " + std::to_string(ch))) << ch;
    }
    EXPECT_EQ(named[1].OtherBytes, 7u);
    EXPECT_EQ(named[2].OtherBytes, 0u);
    // A turn of the worker sends one block before it reads of the loss:
    // what went to the server and what is named together are every line
    // (a block written to a closed connection is gone with it).
    // The server has read all it got once it has seen the end of the old
    // connection.
    ASSERT_TRUE(l.Until([&] { return !l.Server.HasClient(); }));
    std::vector<std::string> sent[3];
    for (const auto& f : l.Server.FramesOfKind('D')) sent[f.To == "DB0ABC" ? 1 : 2].push_back(f.Data);
    size_t missing = 0;
    for (int ch : {1, 2}) {
      const auto& all = ch == 1 ? lines1 : lines2;
      std::vector<std::string> both = sent[ch];
      both.insert(both.end(), named[ch].Typed.begin(), named[ch].Typed.end());
      ASSERT_LE(both.size(), all.size()) << ch;
      EXPECT_TRUE(std::equal(both.begin(), both.end(), all.end() - static_cast<long>(both.size()))) << ch;
      EXPECT_FALSE(named[ch].Typed.empty()) << ch;
      missing += all.size() - both.size();
    }
    EXPECT_LE(missing, loss == Dropped ? 1u : 0u);
    EXPECT_EQ(l.Drv->TxQueueClears(1), 1u);
    EXPECT_EQ(l.Drv->TxQueueClears(2), 1u);

    // The next connection registers the call again, and a station on the
    // channel gets nothing of what waited for the old one.
    l.Clock->Advance(5000);
    ASSERT_TRUE(l.WaitEvent("status 0 *** TNC wiederverbunden ***"));
    ASSERT_TRUE(l.WaitEvent("status 0 *** Rufzeichen N0CALL registriert ***"));
    l.Connect(1, "DB0ABC");
    l.SyncServer();
    for (const auto& f : l.Server.FramesOfKind('D'))
      EXPECT_TRUE(std::find(sent[1].begin(), sent[1].end(), f.Data) != sent[1].end() ||
                  std::find(sent[2].begin(), sent[2].end(), f.Data) != sent[2].end())
          << f.Data;
    EXPECT_TRUE(l.Drv->TakeNotSent().empty());
  }
}

TEST(AgwpeLink, ReconnectRetriesEveryFiveSecondsWhileTheServerIsAway) {
  TAgwLink l;
  l.OpenAs();
  l.Server.StopListening();
  ASSERT_TRUE(l.WaitEvent("status 0 *** TNC-Verbindung verloren ***"));
  for (int i = 1; i <= 3; ++i) {
    l.Clock->Advance(5000);
    ASSERT_TRUE(l.Until([&] { return l.CountLog("AGWPE: Reconnect-Versuch...") == i; })) << i;
    l.Until([&] { return false; }, 30);
    EXPECT_EQ(l.CountLog("AGWPE: Reconnect-Versuch..."), i);
  }
  ASSERT_TRUE(l.Server.StartListening());
  l.Clock->Advance(5000);
  ASSERT_TRUE(l.WaitEvent("status 0 *** TNC wiederverbunden ***"));
  EXPECT_EQ(l.CountLog("AGWPE: Reconnect erfolgreich"), 1);
  EXPECT_TRUE(l.Drv->InHostmode());
}

TEST(AgwpeLink, WithoutAutoReconnectTheLinkStaysDown) {
  TAgwLink l;
  l.Drv->SetAutoReconnect(false);
  l.OpenAs();
  l.Server.DropClient();
  ASSERT_TRUE(l.WaitEvent("status 0 *** TNC-Verbindung verloren ***"));
  l.Clock->Advance(60000);
  l.Until([&] { return false; }, 100);
  EXPECT_EQ(l.Server.Accepts(), 1);
  EXPECT_FALSE(l.HasLog("AGWPE: Reconnect-Versuch..."));
  // Close after the loss writes nothing and stops the worker.
  l.Drv->Close();
  l.Clock->Advance(60000);
  l.Until([&] { return false; }, 50);
  EXPECT_EQ(l.Server.Accepts(), 1);
}

TEST(AgwpeLink, ResyncReportsTheOutcomeOfTheReconnect) {
  for (bool autoReconnect : {true, false}) {
    TAgwLink l;
    l.Drv->SetAutoReconnect(autoReconnect);
    l.OpenAs();
    l.Connect(1, "DB0ABC");
    l.Drv->RequestResync();
    ASSERT_TRUE(l.WaitEvent("disconnect 1")) << autoReconnect << ::testing::PrintToString(l.Logs) << ::testing::PrintToString(l.Events.Lines);
    EXPECT_TRUE(l.HasLog("=== AGWPE Resync: TCP-Reconnect ==="));
    l.Until([&] { return false; }, 30);
    EXPECT_TRUE(l.Resyncs.empty()) << "success reported before the link is back";
    l.Clock->Advance(5000);
    ASSERT_TRUE(l.Until([&] { return !l.Resyncs.empty(); })) << autoReconnect << ::testing::PrintToString(l.Logs);
    EXPECT_EQ(l.Resyncs, std::vector<bool>{true});
    EXPECT_TRUE(l.Drv->InHostmode());
    EXPECT_EQ(l.Server.Accepts(), 2);
  }
}

TEST(AgwpeLink, FailedResyncReportsFailureAndStaysDownWithoutAutoReconnect) {
  TAgwLink l;
  l.Drv->SetAutoReconnect(false);
  l.OpenAs();
  l.Drv->RequestResync();
  ASSERT_TRUE(l.Until([&] { return l.HasLog("=== AGWPE Resync: TCP-Reconnect ==="); }));
  // The server goes away while the driver waits to reconnect.
  l.Server.StopListening();
  l.Clock->Advance(5000);
  ASSERT_TRUE(l.Until([&] { return !l.Resyncs.empty(); }));
  EXPECT_EQ(l.Resyncs, std::vector<bool>{false});
  l.Clock->Advance(20000);
  l.Until([&] { return false; }, 50);
  EXPECT_EQ(l.CountLog("AGWPE: Reconnect-Versuch..."), 1);
}

TEST(AgwpeLink, CloseSaysGoodbyeAfterTheWorkerHasStopped) {
  TAgwLink l;
  l.OpenAs();
  l.Command(0, "M");
  l.Command(0, "K");
  l.Connect(1, "DB0ABC");
  l.Command(2, "C DL1XYZ");
  l.Command(2, "D");
  l.SyncServer();
  l.Server.ClearFrames();
  l.Drv->Close();
  ASSERT_TRUE(l.Server.WaitForFrames([](const std::vector<TAgwFrame>& fs) { return fs.size() >= 4; }));
  l.Until([&] { return !l.Server.HasClient(); });
  std::string kinds;
  for (const auto& f : l.Server.Frames())
    if (f.Kind != 'y' && f.Kind != 'H') kinds.push_back(f.Kind);
  // Only the live connection gets "d" (channel 2 is already ending).
  EXPECT_EQ(kinds, "dkmx");
  EXPECT_EQ(l.Server.FramesOfKind('d')[0].To, "DB0ABC");
  EXPECT_EQ(l.Server.FramesOfKind('x')[0].From, "N0CALL");
  EXPECT_FALSE(l.Server.HasClient());
  EXPECT_FALSE(l.Drv->Active());
  // Nothing arrives after Close.
  const size_t n = l.Events.Lines.size();
  l.Drv->ProcessEvents();
  EXPECT_EQ(l.Events.Lines.size(), n);
}

TEST(AgwpeLink, AHeaderWithAnImpossibleLengthDropsTheConnectionAndTheNextOneServes) {
  for (int32_t bad : {-1, 0x7FFFFFFF, -256, 60001}) {
    TAgwLink l;
    l.OpenAs();
    std::string header = TFakeAgwpeServer::Frame('U', 0, "N0AAA", "CQ", "");
    for (int i = 0; i < 4; ++i) header[28 + i] = static_cast<char>((static_cast<uint32_t>(bad) >> (8 * i)) & 0xFF);
    std::string stream = TFakeAgwpeServer::Frame('Q', 3, "", "", "before") + header;
    for (int i = 0; i < 200; ++i) stream += TFakeAgwpeServer::Frame('Q', 3, "", "", "after " + std::to_string(i));
    ASSERT_TRUE(l.Server.InjectRaw(stream));
    const std::string notice = "status 0 *** AGWPE-Datenstrom gestört (Länge " + std::to_string(bad) +
                               ") – Verbindung wird neu aufgebaut ***";
    ASSERT_TRUE(l.WaitEvent(notice)) << bad;
    ASSERT_TRUE(l.WaitEvent("status 0 *** TNC-Verbindung verloren ***"));
    EXPECT_TRUE(l.HasEvent("mon 3 before"));
    // Nothing read past the broken header is taken for a frame.
    EXPECT_EQ(l.EventsAfter("mon 3 before", 3), std::vector<std::string>{}) << bad;
    EXPECT_FALSE(l.Drv->InHostmode());

    // The lost-link path brings it back, and the next station is served.
    l.Clock->Advance(5000);
    ASSERT_TRUE(l.WaitEvent("status 0 *** TNC wiederverbunden ***")) << bad;
    ASSERT_TRUE(l.Server.WaitForAccepts(2));
    ASSERT_TRUE(l.WaitEvent("status 0 *** Rufzeichen N0CALL registriert ***"));
    ASSERT_TRUE(l.Server.Inject('C', 0, "DB0ABC", "N0CALL", "*** CONNECTED With DB0ABC\r"));
    ASSERT_TRUE(l.WaitEvent("connect 1 DB0ABC")) << bad;
    ASSERT_TRUE(l.Server.Inject('D', 0, "DB0ABC", "N0CALL", "//TIME\r", 0xF0));
    ASSERT_TRUE(l.WaitEvent("data 1 //TIME\r")) << bad;
  }
}

TEST(AgwpeLink, AServerFasterThanTheWindowIsHeldAtTheQueuesMarksAndLosesNothing) {
  struct TCase {
    const char* Name;
    size_t Frames;
    size_t DataBytes;  // 0: monitor frames
  };
  for (const TCase c : {TCase{"monitor", 3 * kEventQueueLimit, 0}, TCase{"data", 60, 60000}}) {
    TAgwLink l;
    l.OpenAs();
    if (c.DataBytes) l.Connect(1, "DB0ABC");
    std::vector<std::string> sent;
    std::string stream;
    for (size_t i = 0; i < c.Frames; ++i) {
      std::string text = "f" + std::to_string(i);
      if (c.DataBytes) text.resize(c.DataBytes, static_cast<char>('a' + i % 26));
      stream += c.DataBytes ? TFakeAgwpeServer::Frame('D', 0, "DB0ABC", "N0CALL", text, 0xF0)
                            : TFakeAgwpeServer::Frame('Q', 3, "", "", text);
      sent.push_back(std::move(text));
    }
    std::vector<std::string> got;
    l.Drv->OnMonitor = [&](TTNC3HostmodeBase*, int ch, const std::string& s) {
      if (ch == 3) got.push_back(s);
    };
    l.Drv->OnData = [&](TTNC3HostmodeBase*, int ch, const std::string& s) {
      if (ch == 1) got.push_back(s);
    };
    // The server writes as fast as TCP takes it; the window takes nothing.
    std::thread flood([&] { l.Server.InjectRaw(stream); });
    struct TJoin {
      std::thread& T;
      TAgwLink& L;
      // A failed check leaves early: the driver's end ends the write.
      ~TJoin() {
        if (!T.joinable()) return;
        L.Drv->Close();
        T.join();
      }
    } join{flood, l};
    ASSERT_TRUE(WaitFor([&] { return l.Drv->EventLoad().Holds > 0; }, 30000)) << c.Name;
    const TEventQueueLoad held = l.Drv->EventLoad();
    // At most one read's frames (or one frame) beyond the marks.
    EXPECT_LE(held.PeakEvents, kEventQueueLimit + 1024 / kAGWHeaderSize + 1) << c.Name;
    EXPECT_LE(held.PeakBytes, kEventQueueByteLimit + kAGWMaxDataLen) << c.Name;
    EXPECT_TRUE(l.Drv->InHostmode());

    ASSERT_TRUE(l.Until([&] { return got.size() >= sent.size(); }, 60000)) << c.Name << " " << got.size();
    flood.join();
    EXPECT_TRUE(got == sent) << c.Name;
    const TEventQueueLoad after = l.Drv->EventLoad();
    EXPECT_LE(after.PeakEvents, kEventQueueLimit + 1024 / kAGWHeaderSize + 1) << c.Name;
    EXPECT_LE(after.PeakBytes, kEventQueueByteLimit + kAGWMaxDataLen) << c.Name;
  }
}

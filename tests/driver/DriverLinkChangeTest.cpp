// What the state answers after a resync make of a channel's link: a link
// that ended or changed station while the TNC was out of reach, and a
// connect that was still in link setup. FakeTnc firmware on an in-memory
// line, the fake clock.
#include "tests/driver/TestDrivers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <string>

namespace {

struct TLink {
  std::shared_ptr<TPosterPump> Pump = std::make_shared<TPosterPump>();
  std::shared_ptr<TFakeClock> Clock = std::make_shared<TFakeClock>();
  std::shared_ptr<TFakeTncTransport> Line;
  std::unique_ptr<TFakeLinkDriver> Drv;
  TEventLog Events;
  std::vector<bool> Resyncs;

  // paced: the firmware's passes run on the driver's clock (SetPassTime).
  explicit TLink(bool paced = false)
      : Line(paced ? std::make_shared<TFakeTncTransport>(false, Clock) : std::make_shared<TFakeTncTransport>()) {
    Drv = std::make_unique<TFakeLinkDriver>(Line, TDriverEnv{Clock, Pump});
    Events.Attach(*Drv);
    Drv->OnResync = [this](TTNC3HostmodeBase*, bool ok) { Resyncs.push_back(ok); };
    Drv->OnParameter = [this](TTNC3HostmodeBase*, int ch, const std::string& p, const std::string&) {
      if (p == kParamNotSent) Events.Add("notsent", ch, "");
    };
  }
  bool Until(const std::function<bool()>& pred, int ms = 10000) {
    return WaitFor([&] {
      Pump->Pump();
      Drv->ProcessEvents();
      return pred();
    }, ms);
  }
  bool HasEvent(const std::string& e) const {
    return std::find(Events.Lines.begin(), Events.Lines.end(), e) != Events.Lines.end();
  }
  void Open() {
    ASSERT_TRUE(Drv->Open());
    Drv->EnablePolling(500);
  }
  void Connect(int ch, const std::string& call) {
    Line->With([&](TFakeTncEngine& e) { e.RemoteConnect(ch, call); });
    ASSERT_TRUE(Until([&] { return HasEvent("connect " + std::to_string(ch) + " " + call); }));
  }
  // The host away while fn changes the TNC: nothing is polled, so the TNC
  // keeps its link messages; then the resync and its state answers, and
  // every message the TNC held, in the lock-step order.
  void Outage(const std::function<void(TFakeTncEngine&)>& fn) {
    Drv->SetPollingPaused(true);
    Line->With(fn);
    Events.Lines.clear();
    const size_t resyncs = Resyncs.size();
    Drv->RequestResync();
    ASSERT_TRUE(Until([&] { return Resyncs.size() > resyncs; }));
    ASSERT_TRUE(Resyncs.back());
    // The state queries go before any block that waited.
    Drv->HoldSending.store(false);
    Drv->SetPollingPaused(false);
    ASSERT_TRUE(Until([&] {
      return Line->With([](TFakeTncEngine& e) {
        for (int ch = 1; ch < TFakeTncEngine::kChannels; ++ch)
          if (e.QueuedFrames(ch) > 0) return false;
        return true;
      });
    }));
    RoundTrip("danach");
  }
  // Everything before it in the lock-step has been handled.
  void RoundTrip(const std::string& text) {
    Line->With([&](TFakeTncEngine& e) { e.QueueData(3, text); });
    ASSERT_TRUE(Until([&] { return HasEvent("data 3 " + text); }));
  }
  // The link events, without the data and texts around them.
  std::vector<std::string> LinkEvents() const {
    std::vector<std::string> out;
    for (const auto& e : Events.Lines)
      if (e.rfind("connect", 0) == 0 || e.rfind("disconnect", 0) == 0 || e.rfind("notsent", 0) == 0)
        out.push_back(e);
    return out;
  }
};

using TEvents = std::vector<std::string>;

TEST(DriverLinkChange, TheStateAnswersAfterAnOutageReportWhatBecameOfTheLink) {
  struct TCase {
    const char* Name;
    std::function<void(TFakeTncEngine&)> During;
    TEvents Expected;
    TChannelStatus After;
  };
  const std::vector<TCase> cases = {
      {"the station stayed", [](TFakeTncEngine&) {}, {}, {true, "DL1ABC", 4}},
      {"the station left", [](TFakeTncEngine& e) { e.RemoteDisconnect(1); }, {"disconnect 1"}, {}},
      {"another station came",
       [](TFakeTncEngine& e) {
         e.RemoteDisconnect(1);
         e.RemoteConnect(1, "DL9XYZ");
       },
       {"disconnect 1", "connect 1 DL9XYZ"},
       {true, "DL9XYZ", 4}},
      // The TNC's own messages of the change: the old link's end after the
      // new link was found is about the old one. The station keeps its SSID.
      {"another station came, with an SSID",
       [](TFakeTncEngine& e) {
         e.RemoteDisconnect(1);
         e.RemoteConnect(1, "DL9XYZ-3");
       },
       {"disconnect 1", "connect 1 DL9XYZ-3"},
       {true, "DL9XYZ-3", 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TLink l;
    l.Open();
    l.Connect(1, "DL1ABC");
    l.Outage(c.During);
    EXPECT_EQ(l.LinkEvents(), c.Expected);
    EXPECT_EQ(l.Drv->GetChannelStatus(1), c.After);
  }
}

TEST(DriverLinkChange, WhatWaitedForAStationThatLeftIsNamedAndNeverReachesTheNextOne) {
  TLink l;
  l.Open();
  l.Connect(1, "DL1ABC");
  l.Connect(2, "DL2BBB");
  l.Drv->HoldSending.store(true);
  ASSERT_TRUE(l.Drv->SendTyped(1, "fuer DL1ABC\r"));
  ASSERT_TRUE(l.Drv->SendTextChunked(1, "Msg 12 von DL9TST\r"));   // a mailbox answer
  ASSERT_TRUE(l.Drv->SendBinaryString(1, std::string(600, 'B')));  // a transfer's blocks
  ASSERT_TRUE(l.Drv->SendTyped(2, "fuer DL2BBB\r"));
  l.Outage([](TFakeTncEngine& e) {
    e.RemoteDisconnect(1);
    e.RemoteConnect(1, "DL9XYZ");
  });
  // Named before the old station's end is run, the end before the new link.
  EXPECT_EQ(l.LinkEvents(), (TEvents{"notsent 1", "disconnect 1", "connect 1 DL9XYZ"}));
  ASSERT_TRUE(l.Until([&] { return l.Drv->TxQueueCount() == 0; }));
  const auto reports = l.Drv->TakeNotSent();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].Channel, 1);
  EXPECT_TRUE(reports[0].ConnectionEnded);
  EXPECT_EQ(reports[0].Typed, (std::vector<std::string>{"fuer DL1ABC\r"}));
  EXPECT_EQ(reports[0].OtherBytes, 18u + 600u);
  EXPECT_EQ(l.Drv->TxQueueClears(1), 1u);

  ASSERT_TRUE(l.Drv->SendTyped(1, "fuer DL9XYZ\r"));
  ASSERT_TRUE(l.Until([&] {
    return l.Line->With([](TFakeTncEngine& e) { return e.Infos(2).size() == 1 && !e.Infos(1).empty(); });
  }));
  // The other channel's station kept its link and got its line.
  EXPECT_EQ(l.Line->With([](TFakeTncEngine& e) { return e.Infos(2); }), (std::vector<std::string>{"fuer DL2BBB\r"}));
  EXPECT_EQ(l.Line->With([](TFakeTncEngine& e) { return e.Infos(1); }), (std::vector<std::string>{"fuer DL9XYZ\r"}));
  // The new link is the channel's: its end is its own.
  l.Events.Lines.clear();
  l.Line->With([](TFakeTncEngine& e) { e.RemoteDisconnect(1); });
  EXPECT_TRUE(l.Until([&] { return l.HasEvent("disconnect 1"); }));
}

TEST(DriverLinkChange, WhatTheWindowGivesBeforeItHasRunTheOldStationsEndIsNamedNotSent) {
  TLink l;
  l.Open();
  l.Connect(1, "DL1ABC");
  // The window's end of the old station gives a farewell; its connect of
  // the new one a greeting.
  l.Drv->OnDisconnect = [&](TTNC3HostmodeBase*, int ch) {
    l.Events.Add("disconnect", ch, "");
    EXPECT_TRUE(l.Drv->SendTextChunked(ch, "73 DL1ABC\r"));
  };
  l.Drv->OnConnect = [&](TTNC3HostmodeBase*, int ch, const std::string& call) {
    l.Events.Add("connect", ch, call);
    EXPECT_TRUE(l.Drv->SendTextChunked(ch, "Hallo " + call + "\r"));
  };
  l.Drv->SetPollingPaused(true);
  l.Line->With([](TFakeTncEngine& e) {
    e.RemoteDisconnect(1);
    e.RemoteConnect(1, "DL9XYZ");
  });
  l.Events.Lines.clear();
  l.Drv->RequestResync();
  ASSERT_TRUE(WaitFor([&] {
    l.Pump->Pump();
    return !l.Resyncs.empty();
  }));
  // The events are not taken in: the driver knows of the change once it
  // has read what the TNC held, the window does not yet.
  l.Drv->SetPollingPaused(false);
  // Asked off the owner thread, the status is the driver's latest.
  auto latest = [&] { return std::async(std::launch::async, [&] { return l.Drv->GetChannelStatus(1); }).get(); };
  ASSERT_TRUE(WaitFor([&] { return latest().RemoteCall == "DL9XYZ"; }));
  EXPECT_EQ(l.Drv->GetChannelStatus(1).RemoteCall, "DL1ABC");  // as the window knows it
  EXPECT_TRUE(l.Drv->SendTyped(1, "noch fuer DL1ABC\r"));
  EXPECT_TRUE(l.Drv->SendInfo(1, "BBS-Ausgabe"));
  ASSERT_TRUE(l.Until([&] { return l.HasEvent("connect 1 DL9XYZ"); }));
  ASSERT_TRUE(l.Until([&] { return l.Drv->TxQueueCount() == 0; }));
  EXPECT_TRUE(l.Drv->SendTyped(1, "fuer DL9XYZ\r"));
  ASSERT_TRUE(l.Until([&] { return l.Line->With([](TFakeTncEngine& e) { return e.Infos(1).size() >= 2; }); }));
  l.RoundTrip("danach");
  EXPECT_EQ(l.Line->With([](TFakeTncEngine& e) { return e.Infos(1); }),
            (std::vector<std::string>{"Hallo DL9XYZ\r", "fuer DL9XYZ\r"}));
  size_t typed = 0, other = 0;
  for (const auto& r : l.Drv->TakeNotSent()) {
    EXPECT_EQ(r.Channel, 1);
    EXPECT_TRUE(r.ConnectionEnded);
    for (const auto& t : r.Typed) EXPECT_EQ(t, "noch fuer DL1ABC\r");
    typed += r.Typed.size();
    other += r.OtherBytes;
  }
  EXPECT_EQ(typed, 1u);
  EXPECT_EQ(other, std::string("BBS-Ausgabe73 DL1ABC\r").size());
}

TEST(DriverLinkChange, AConnectStillInLinkSetupAfterAnOutageIsNoLinkUntilTheStationAnswers) {
  for (const bool answers : {true, false}) {
    SCOPED_TRACE(answers ? "the station answers" : "the tries run out");
    TLink l;
    l.Open();
    l.Line->With([](TFakeTncEngine& e) { e.HoldConnectsTo("N0CCC"); });
    l.Drv->SendCommand(2, "C N0CCC");
    ASSERT_TRUE(l.Until([&] { return l.Line->With([](TFakeTncEngine& e) { return e.InLinkSetup(2); }); }));
    l.Outage([](TFakeTncEngine&) {});
    EXPECT_EQ(l.LinkEvents(), TEvents{});
    EXPECT_FALSE(l.Drv->GetChannelStatus(2).Connected);
    // Asked both: "C" names the call during the setup already.
    const auto asked = l.Line->With([](TFakeTncEngine& e) { return e.Commands(2); });
    EXPECT_NE(std::find(asked.begin(), asked.end(), "L"), asked.end());

    l.Line->With([&](TFakeTncEngine& e) { answers ? e.CompleteHeldConnect(2) : e.FailHeldConnect(2); });
    ASSERT_TRUE(l.Until([&] { return l.Line->With([](TFakeTncEngine& e) { return e.QueuedFrames(2) == 0; }); }));
    l.RoundTrip("spaeter");
    EXPECT_EQ(l.LinkEvents(), answers ? TEvents{"connect 2 N0CCC"} : TEvents{});
    EXPECT_EQ(l.Drv->GetChannelStatus(2).Connected, answers);
    if (!answers) {
      EXPECT_TRUE(l.HasEvent("status 2 (2) LINK FAILURE with N0CCC"));
    }
  }
}

TEST(DriverLinkChange, ALinkStateAnswerIsReadAsTheTncGivesIt) {
  // The sixth number is the link state; a TNC that does not give it is
  // taken at its "C" answer.
  struct TCase {
    const char* Answer;
    bool Linked;
  };
  for (const auto& c : std::vector<TCase>{{"0 0 0 0 0 4", true},
                                          {"0 0 0 0 0 7", true},
                                          {"2 0 0 1 3 1", false},
                                          {"0 0 0 0 0 3", false},
                                          {"0 0 0 0 0 0", false},
                                          {"0 0", true},
                                          {"INVALID", true}}) {
    SCOPED_TRACE(c.Answer);
    TLink l;
    l.Open();
    l.Connect(1, "DL1ABC");
    l.Line->With([&](TFakeTncEngine& e) { e.SetLinkAnswer(1, c.Answer); });
    l.Outage([](TFakeTncEngine&) {});
    EXPECT_EQ(l.Drv->GetChannelStatus(1).Connected, c.Linked);
    EXPECT_EQ(l.LinkEvents(), c.Linked ? TEvents{} : (TEvents{"disconnect 1"}));
  }
}


// What the channel's link texts do to what waits for its station, with no
// outage: every end takes it off and names it, a link reset is no end.
TEST(DriverLinkChange, EveryEndOfALinkTakesOffWhatWaitedForItsStationAndTheNextOneGetsNoneOfIt) {
  struct TCase {
    const char* Name;
    const char* Text;  // the TNC's text for channel 1
    bool Ends;
  };
  for (const auto& c : std::vector<TCase>{{"disconnected", "(1) DISCONNECTED fm DL1ABC", true},
                                          {"link failure", "(1) LINK FAILURE with DL1ABC", true},
                                          {"busy", "(1) BUSY fm DL1ABC", true},
                                          {"with its path", "(1) DISCONNECTED fm DL1ABC via DB0XYZ", true},
                                          {"link reset", "(1) LINK RESET fm DL1ABC", false}}) {
    SCOPED_TRACE(c.Name);
    TLink l(true);
    l.Open();
    l.Connect(1, "DL1ABC");
    // A busy TNC: each block takes a pass, the polls come between them.
    l.Line->With([](TFakeTncEngine& e) { e.SetPassTime(50); });
    std::vector<std::string> lines;
    for (int i = 0; i < 40; ++i) lines.push_back("Zeile " + std::to_string(i) + " fuer DL1ABC\r");
    // A mailbox message being read, and a line the operator typed, when
    // the TNC tells of the link's end.
    l.Events.Lines.clear();
    for (const auto& line : lines) ASSERT_TRUE(l.Drv->SendTextChunked(1, line));
    ASSERT_TRUE(l.Drv->SendTyped(1, "auch fuer DL1ABC\r"));
    l.Line->With([&](TFakeTncEngine& e) { e.QueueLinkMessage(1, c.Text); });
    if (!c.Ends) {
      ASSERT_TRUE(l.Until([&] { return l.Drv->TxQueueCount() == 0; }, 30000));
      l.RoundTrip("danach");
      EXPECT_EQ(l.LinkEvents(), TEvents{});
      EXPECT_EQ(l.Line->With([](TFakeTncEngine& e) { return e.Infos(1).size(); }), 41u);
      EXPECT_TRUE(l.Drv->TakeNotSent().empty());
      continue;
    }
    ASSERT_TRUE(l.Until([&] { return l.HasEvent("disconnect 1"); }, 30000));
    const size_t written = l.Line->With([](TFakeTncEngine& e) { return e.Infos(1).size(); });
    l.Line->With([](TFakeTncEngine& e) { e.RemoteConnect(1, "DL9XYZ"); });
    ASSERT_TRUE(l.Until([&] { return l.HasEvent("connect 1 DL9XYZ"); }));
    ASSERT_TRUE(l.Until([&] { return l.Drv->TxQueueCount() == 0; }));
    l.RoundTrip("danach");
    EXPECT_EQ(l.LinkEvents(), (TEvents{"notsent 1", "disconnect 1", "connect 1 DL9XYZ"}));
    // Nothing more went once the end was read; the rest is named.
    EXPECT_EQ(l.Line->With([](TFakeTncEngine& e) { return e.Infos(1).size(); }), written);
    ASSERT_LT(written, lines.size());
    const auto reports = l.Drv->TakeNotSent();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].ConnectionEnded);
    EXPECT_FALSE(reports[0].SetupFailed);
    EXPECT_EQ(reports[0].Station, "DL1ABC");
    EXPECT_EQ(reports[0].Typed, (std::vector<std::string>{"auch fuer DL1ABC\r"}));
    size_t rest = 0;
    for (size_t i = written; i < lines.size(); ++i) rest += lines[i].size();
    EXPECT_EQ(reports[0].OtherBytes, rest);
    // The next station's link is its own.
    EXPECT_TRUE(l.Drv->SendTyped(1, "fuer DL9XYZ\r"));
    ASSERT_TRUE(l.Until([&] {
      return l.Line->With([&](TFakeTncEngine& e) { return e.Infos(1).size() == written + 1; });
    }));
    EXPECT_EQ(l.Line->With([](TFakeTncEngine& e) { return e.Infos(1).back(); }), "fuer DL9XYZ\r");
  }
}

TEST(DriverLinkChange, TwoSsidsAreTwoStationsAndACallIsItsWholeAddress) {
  struct TCase {
    const char* Before;
    const char* After;  // empty: the same station stays
    const char* Reported;
  };
  for (const auto& c : std::vector<TCase>{{"DL1ABC-1", "DL1ABC-2", "DL1ABC-2"},
                                          {"DL1ABC-1", "DL1ABC", "DL1ABC"},
                                          {"DL1ABC", "DL1ABC-15", "DL1ABC-15"},
                                          {"dl1abc-0", "", ""}}) {
    SCOPED_TRACE(std::string(c.Before) + " -> " + c.After);
    TLink l;
    l.Open();
    const std::string before = c.Before, after = c.After;
    l.Line->With([&](TFakeTncEngine& e) { e.RemoteConnect(1, before); });
    // The status comes just before the connect event: wait for both.
    ASSERT_TRUE(l.Until([&] { return !l.LinkEvents().empty() && l.Drv->GetChannelStatus(1).Connected; }));
    l.Drv->HoldSending.store(true);
    ASSERT_TRUE(l.Drv->SendTyped(1, "fuer " + before + "\r"));
    l.Outage([&](TFakeTncEngine& e) {
      if (after.empty()) return;
      e.RemoteDisconnect(1);
      e.RemoteConnect(1, after);
    });
    ASSERT_TRUE(l.Until([&] { return l.Drv->TxQueueCount() == 0; }));
    l.RoundTrip("danach");
    const auto written = l.Line->With([](TFakeTncEngine& e) { return e.Infos(1); });
    if (after.empty()) {
      // "-0" is no SSID: the same station, the same link.
      EXPECT_EQ(l.LinkEvents(), TEvents{});
      EXPECT_EQ(l.Drv->GetChannelStatus(1).RemoteCall, "DL1ABC");
      EXPECT_EQ(written, std::vector<std::string>{"fuer " + before + "\r"});
      continue;
    }
    EXPECT_EQ(l.LinkEvents(), (TEvents{"notsent 1", "disconnect 1", "connect 1 " + std::string(c.Reported)}));
    EXPECT_EQ(l.Drv->GetChannelStatus(1).RemoteCall, c.Reported);
    EXPECT_TRUE(written.empty());
  }
}

TEST(DriverLinkChange, ADigipeatedStationIsTheSameLinkAfterAResync) {
  TLink l;
  l.Open();
  l.Line->With([](TFakeTncEngine& e) { e.RemoteConnect(1, "DL1ABC", "DB0XYZ DB0ABC"); });
  ASSERT_TRUE(l.Until([&] { return l.HasEvent("connect 1 DL1ABC"); }));
  l.Drv->HoldSending.store(true);
  ASSERT_TRUE(l.Drv->SendTyped(1, "fuer DL1ABC\r"));
  l.Outage([](TFakeTncEngine&) {});
  ASSERT_TRUE(l.Until([&] { return l.Drv->TxQueueCount() == 0; }));
  l.RoundTrip("danach");
  // The firmware named the path with the station: asked, it answered so.
  const auto asked = l.Line->With([](TFakeTncEngine& e) { return e.Commands(1); });
  EXPECT_NE(std::find(asked.begin(), asked.end(), "C"), asked.end());
  EXPECT_EQ(l.LinkEvents(), TEvents{});
  EXPECT_EQ(l.Drv->GetChannelStatus(1), (TChannelStatus{true, "DL1ABC", 4}));
  EXPECT_EQ(l.Line->With([](TFakeTncEngine& e) { return e.Infos(1); }), std::vector<std::string>{"fuer DL1ABC\r"});
  EXPECT_TRUE(l.Drv->TakeNotSent().empty());
}

TEST(DriverLinkChange, AStationThatCameAndWentDuringAnOutageIsNoNewsAndIsGreetedNowhere) {
  struct TCase {
    const char* Name;
    const char* Holds;  // the station on the channel when the line is back
  };
  for (const auto& c : std::vector<TCase>{{"another station holds the channel", "DL7AAA"},
                                          {"the first station is back", "DL1ABC"},
                                          {"nobody holds it", ""}}) {
    SCOPED_TRACE(c.Name);
    TLink l;
    l.Open();
    l.Connect(1, "DL1ABC");
    // The window greets every station that connects.
    l.Drv->OnConnect = [&](TTNC3HostmodeBase*, int ch, const std::string& call) {
      l.Events.Add("connect", ch, call);
      EXPECT_TRUE(l.Drv->SendTextChunked(ch, "Hallo " + call + "\r"));
    };
    const std::string holds = c.Holds;
    l.Outage([&](TFakeTncEngine& e) {
      e.RemoteDisconnect(1);
      e.RemoteConnect(1, "DL9XYZ");
      e.QueueData(1, "//BBS\r");
      e.RemoteDisconnect(1);
      if (!holds.empty()) e.RemoteConnect(1, holds);
    });
    ASSERT_TRUE(l.Until([&] { return l.Drv->TxQueueCount() == 0; }));
    l.RoundTrip("danach");
    TEvents expected{"disconnect 1"};
    if (!holds.empty()) expected.push_back("connect 1 " + holds);
    EXPECT_EQ(l.LinkEvents(), expected);
    EXPECT_FALSE(l.HasEvent("data 1 //BBS\r"));
    const auto written = l.Line->With([](TFakeTncEngine& e) { return e.Infos(1); });
    EXPECT_EQ(written, holds.empty() ? std::vector<std::string>{} : std::vector<std::string>{"Hallo " + holds + "\r"});
    EXPECT_EQ(l.Drv->GetChannelStatus(1).RemoteCall, holds);
  }
}

TEST(DriverLinkChange, WhatTheStationThatLeftSentIsItsOwnAndComesBeforeTheNextStationsConnect) {
  TLink l;
  l.Open();
  l.Connect(1, "DL1ABC");
  // The window answers a "//DISC" as a remote command: a farewell and a
  // disconnect, for the station that sent it.
  l.Drv->OnData = [&](TTNC3HostmodeBase*, int ch, const std::string& d) {
    l.Events.Add("data", ch, d);
    if (d != "//DISC\r") return;
    EXPECT_TRUE(l.Drv->SendTextChunked(ch, "73 de DL9TST\r"));
    l.Drv->SendCommand(ch, "D");
  };
  l.Outage([](TFakeTncEngine& e) {
    e.QueueData(1, "//DISC\r");
    e.RemoteDisconnect(1);
    e.RemoteConnect(1, "DL9XYZ");
  });
  ASSERT_TRUE(l.Until([&] { return l.Drv->TxQueueCount() == 0; }));
  l.RoundTrip("danach");
  std::vector<std::string> seen;
  for (const auto& e : l.Events.Lines)
    if (e.rfind("data 1", 0) == 0 || e.rfind("connect", 0) == 0 || e.rfind("disconnect", 0) == 0) seen.push_back(e);
  EXPECT_EQ(seen, (std::vector<std::string>{"data 1 //DISC\r", "disconnect 1", "connect 1 DL9XYZ"}));
  // Neither the farewell nor the disconnect reached DL9XYZ's link.
  EXPECT_TRUE(l.Line->With([](TFakeTncEngine& e) { return e.Infos(1); }).empty());
  const auto cmds = l.Line->With([](TFakeTncEngine& e) { return e.Commands(1); });
  EXPECT_EQ(std::find(cmds.begin(), cmds.end(), "D"), cmds.end());
  EXPECT_TRUE(l.Line->With([](TFakeTncEngine& e) { return e.Connected(1); }));
  size_t named = 0;
  for (const auto& r : l.Drv->TakeNotSent()) named += r.OtherBytes;
  EXPECT_EQ(named, std::string("73 de DL9TST\r").size());
}

TEST(DriverLinkChange, InformationForAConnectInSetupWaitsForTheLinkAndIsNamedWhenItFails) {
  enum TEnd { Answers, LinkFailure, Busy, GivenUp };
  struct TCase {
    const char* Name;
    TEnd End;
  };
  for (const auto& c : std::vector<TCase>{{"the station answers", Answers},
                                          {"link failure", LinkFailure},
                                          {"busy", Busy},
                                          {"the operator gives it up", GivenUp}}) {
    SCOPED_TRACE(c.Name);
    TLink l;
    l.Open();
    std::vector<std::string> heard;
    l.Line->With([&](TFakeTncEngine& e) {
      e.HoldConnectsTo("N0CCC");
      e.SetRemoteStation([&heard](int, const std::string& info) {
        heard.push_back(info);
        return std::vector<std::string>{};
      });
    });
    l.Drv->SendCommand(2, "C N0CCC");
    ASSERT_TRUE(l.Drv->SendTyped(2, "hallo N0CCC\r"));
    ASSERT_TRUE(l.Until([&] { return l.Line->With([](TFakeTncEngine& e) { return e.InLinkSetup(2); }); }));
    l.RoundTrip("waehrend");
    // Not written to the TNC: it would throw it away with a failed setup.
    EXPECT_TRUE(l.Line->With([](TFakeTncEngine& e) { return e.Infos(2); }).empty());
    EXPECT_EQ(l.Drv->FramesNotSent(2), 1);
    l.Line->With([&](TFakeTncEngine& e) {
      if (c.End == Answers) e.CompleteHeldConnect(2);
      if (c.End == LinkFailure) e.FailHeldConnect(2);
      if (c.End == Busy) e.BusyHeldConnect(2);
    });
    if (c.End == GivenUp) l.Drv->SendCommand(2, "D");
    ASSERT_TRUE(l.Until([&] { return l.Drv->TxQueueCount() == 0; }));
    l.RoundTrip("danach");
    const auto written = l.Line->With([](TFakeTncEngine& e) { return e.Infos(2); });
    const auto reports = l.Drv->TakeNotSent();
    if (c.End == Answers) {
      EXPECT_EQ(written, std::vector<std::string>{"hallo N0CCC\r"});
      EXPECT_EQ(heard, std::vector<std::string>{"hallo N0CCC\r"});
      EXPECT_TRUE(reports.empty());
      EXPECT_EQ(l.LinkEvents(), TEvents{"connect 2 N0CCC"});
      continue;
    }
    EXPECT_TRUE(written.empty());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].SetupFailed);
    EXPECT_EQ(reports[0].Station, "N0CCC");
    EXPECT_EQ(reports[0].Typed, std::vector<std::string>{"hallo N0CCC\r"});
    // No link stood: nothing ended.
    EXPECT_EQ(l.LinkEvents(), TEvents{"notsent 2"});
  }
}

TEST(DriverLinkChange, AConnectTheTncRefusesEndsItsSetupAndNamesWhatWaitedForIt) {
  TLink l;
  l.Open();
  l.Drv->SendCommand(2, "C N0CCC!");  // INVALID CALLSIGN
  ASSERT_TRUE(l.Drv->SendTyped(2, "hallo\r"));
  ASSERT_TRUE(l.Until([&] { return l.HasEvent("notsent 2"); }));
  const auto reports = l.Drv->TakeNotSent();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_TRUE(reports[0].SetupFailed);
  EXPECT_TRUE(l.HasEvent("status 2 FEHLER: INVALID CALLSIGN"));
  l.RoundTrip("danach");
  EXPECT_TRUE(l.Line->With([](TFakeTncEngine& e) { return e.Infos(2); }).empty());
}

TEST(DriverLinkChange, TheRestOfATypedLineWhoseFirstPieceWasCutIsNamedNotSent) {
  TLink l;
  l.Open();
  l.Connect(1, "DL1ABC");
  std::vector<std::string> params;
  l.Drv->OnParameter = [&](TTNC3HostmodeBase*, int, const std::string& p, const std::string&) { params.push_back(p); };
  // The window hands a long line over as room frees: its first 250 bytes,
  // then the rest.
  l.Line->CutWriteWhen([](const std::string& w) { return w.find(std::string(250, 'x')) != std::string::npos; });
  ASSERT_TRUE(l.Drv->SendTyped(1, std::string(250, 'x')));
  ASSERT_TRUE(l.Until([&] { return !l.Resyncs.empty() && !params.empty(); }, 20000));
  ASSERT_TRUE(l.Drv->SendTyped(1, std::string(149, 'y') + "\r"));
  ASSERT_TRUE(l.Drv->SendTyped(1, "danach\r"));
  ASSERT_TRUE(l.Until([&] { return l.Drv->TxQueueCount() == 0; }));
  l.RoundTrip("sync");
  EXPECT_EQ(l.Line->With([](TFakeTncEngine& e) { return e.Infos(1); }), std::vector<std::string>{"danach\r"});
  std::string named;
  for (const auto& r : l.Drv->TakeNotSent()) {
    EXPECT_TRUE(r.WriteCut);
    for (const auto& t : r.Typed) named += t;
  }
  EXPECT_EQ(named, std::string(250, 'x') + std::string(149, 'y') + "\r");
}

}  // namespace

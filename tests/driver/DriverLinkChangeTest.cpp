// What the state answers after a resync make of a channel's link: a link
// that ended or changed station while the TNC was out of reach, and a
// connect that was still in link setup. FakeTnc firmware on an in-memory
// line, the fake clock.
#include "tests/driver/TestDrivers.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

struct TLink {
  std::shared_ptr<TPosterPump> Pump = std::make_shared<TPosterPump>();
  std::shared_ptr<TFakeTncTransport> Line = std::make_shared<TFakeTncTransport>();
  std::unique_ptr<TFakeLinkDriver> Drv;
  TEventLog Events;
  std::vector<bool> Resyncs;

  TLink() {
    Drv = std::make_unique<TFakeLinkDriver>(Line, TDriverEnv{std::make_shared<TFakeClock>(), Pump});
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
      // new link was found is about the old one.
      {"another station came, with an SSID",
       [](TFakeTncEngine& e) {
         e.RemoteDisconnect(1);
         e.RemoteConnect(1, "DL9XYZ-3");
       },
       {"disconnect 1", "connect 1 DL9XYZ"},
       {true, "DL9XYZ", 4}},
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
  // The events are not taken in: the driver knows of the change, the
  // window does not yet.
  ASSERT_TRUE(WaitFor([&] { return l.Drv->GetChannelStatus(1).RemoteCall == "DL9XYZ"; }));
  EXPECT_TRUE(l.Drv->SendTyped(1, "noch fuer DL1ABC\r"));
  EXPECT_TRUE(l.Drv->SendInfo(1, "BBS-Ausgabe"));
  l.Drv->SetPollingPaused(false);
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

}  // namespace

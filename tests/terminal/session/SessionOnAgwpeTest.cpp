// The session on the real AGWPE driver and a FakeAgwpeServer on loopback:
// what the operator typed for a connection the server takes with it when
// its link goes is named in that channel.
#include "SessionOnRealDriver.h"
#include "driver/uDireWolfAGWPE.h"
#include "terminal/core/session/TerminalDriverAdapter.h"
#include "tests/driver/agwpe/AgwpeTestLink.h"

namespace {

class SessionOnAgwpeTest : public TSessionOnRealDriver {
protected:
  std::unique_ptr<ITerminalDriver> MakeDriver() override {
    return std::make_unique<TTerminalDriverAdapter>(
        std::make_unique<TTNC3HostmodeAGWPE>(Server.Endpoint(), 0, TDriverEnv{AgwClock, Pump}));
  }
  void TearDown() override {
    AgwClock->Release();
    TSessionOnRealDriver::TearDown();
  }
  bool Has(const TTextLines& lines, const std::string& s) const {
    return std::find(lines.begin(), lines.end(), s) != lines.end();
  }

  std::shared_ptr<TManualClock> AgwClock = std::make_shared<TManualClock>();
  TFakeAgwpeServer Server;
};

TEST_F(SessionOnAgwpeTest, LinesTypedForAConnectionTheLostServerLinkTookAreNamedInItsChannel) {
  Session->MenuTNCOpenClick();
  ASSERT_TRUE(TurnUntil([&] { return !Session->OpenRunning(); }));
  ASSERT_TRUE(State.Driver);
  ASSERT_TRUE(Server.WaitForKind('X'));
  ASSERT_TRUE(Server.Inject('C', 0, "DL1ABC", "MYCALL", "*** CONNECTED With DL1ABC\r"));
  ASSERT_TRUE(TurnUntil([&] { return State.Driver->GetChannelStatus(1).Connected; }));
  // The driver's worker stands still while the lines wait with it.
  ASSERT_TRUE(AgwClock->HoldSleeper());
  State.Outgoing.SendTyped(1, "erste\r");
  State.Outgoing.SendTyped(1, "zweite\r");
  Server.DropClient();
  AgwClock->Release();
  const std::string why = "Verbindung zum TNC gest\xC3\xB6rt";
  // The worker sends one block before it reads of the loss; the next is
  // named.
  const std::string named = "*** Nicht gesendet (" + why + "): zweite ***";
  ASSERT_TRUE(TurnUntil([&] { return Has(State.Channel(0).ChannelBuffers, named); }))
      << ::testing::PrintToString(View.MonitorTexts());
  const auto mon = View.MonitorTexts();
  EXPECT_NE(std::find(mon.begin(), mon.end(), "*** Kanal 1: eine getippte Zeile nicht gesendet (" + why + ") ***"),
            mon.end());
  ASSERT_TRUE(TurnUntil([&] { return !State.Driver->GetChannelStatus(1).Connected; }));
}

}  // namespace

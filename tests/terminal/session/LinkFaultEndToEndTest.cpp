// The whole terminal, offscreen, against FakeTnc on a pseudo-terminal when
// the link fails: a TNC that stalls and a line that is pulled and plugged
// in again. Real time; every wait is for a condition, with generous bounds.
#include "tests/terminal/session/FakeTncProgramTest.h"

#include <algorithm>
#include <cstdio>

extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

class LinkFaultEndToEnd : public TFakeTncProgramTest {
protected:
  void SetUp() override {
    TFakeTncProgramTest::SetUp();
    Tnc.With([](TFakeTncEngine& e) { e.SetLinkAnswer(1, "0 0 0 0 0 4"); });
  }
  bool StationGot(const std::string& text) {
    return Tnc.With([&](TFakeTncEngine& e) {
      const auto& i = e.Infos(1);
      return std::find(i.begin(), i.end(), text) != i.end();
    });
  }
  bool NamedUnsent() const {
    for (const auto& l : Form->State().Channel(0).ChannelBuffers)
      if (l.find("Nicht gesendet") != std::string::npos) return true;
    return false;
  }
};

TEST_F(LinkFaultEndToEnd, ALineTypedDuringATncStallReachesTheStation) {
  OpenWithStation();
  for (const int stallMs : {8000, 20000}) {
    SCOPED_TRACE(stallMs);
    const std::string line = "getippt waehrend " + std::to_string(stallMs) + " ms";
    const auto start = TSteady::now();
    Tnc.StallFor(stallMs);
    RunFor(3000);  // typed 3 s into the stall
    TypeLine(line);
    ASSERT_TRUE(Until([&] { return StationGot(line + "\r"); }, stallMs + 60000));
    const int64_t reached = MsSince(start);
    std::printf("[ figures ] stall %d ms: typed line reached the station %lld ms after the stall began, "
                "%lld ms after it ended; resync attempts so far %d\n",
                stallMs, static_cast<long long>(reached), static_cast<long long>(reached - stallMs),
                Driver().ResyncAttempts());
    EXPECT_FALSE(NamedUnsent());
    ASSERT_TRUE(Until([&] { return Form->State().Driver->InHostmode(); }));
    EXPECT_TRUE(Form->State().Driver->GetChannelStatus(1).Connected);
  }
}

TEST_F(LinkFaultEndToEnd, APulledLineIsRetriedEveryFiveSecondsToldOnceAndComesBackByItself) {
  OpenWithStation();
  const size_t monitorBefore = Form->State().MonitorLines.size();
  const int attemptsBefore = Driver().ResyncAttempts();
  const size_t initsBefore = Tnc.With([](TFakeTncEngine& e) {
    const auto& c = e.Commands(0);
    return static_cast<size_t>(std::count(c.begin(), c.end(), "I DL9TST"));
  });
  Tnc.PullLine();
  const auto pulled = TSteady::now();
  ASSERT_TRUE(Until([&] { return !Form->State().Driver->InHostmode(); }, 30000));
  RunFor(15000 - static_cast<int>(std::min<int64_t>(MsSince(pulled), 15000)));
  const int attempts = Driver().ResyncAttempts() - attemptsBefore;
  const int64_t pulledMs = MsSince(pulled);
  // Lines the monitor got while the line was out (the loss told once).
  const size_t told = Form->State().MonitorLines.size() - monitorBefore;
  std::printf("[ figures ] line pulled %lld ms: %d resync attempts, %zu monitor lines\n",
              static_cast<long long>(pulledMs), attempts, told);
  EXPECT_LE(attempts, static_cast<int>(pulledMs / 5000) + 1);
  EXPECT_GE(attempts, 2);
  EXPECT_LE(told, 8u);
  EXPECT_EQ(Panel(7), "Resync fehlgeschlagen \xE2\x80\x93 versuche weiter...");

  ASSERT_TRUE(Tnc.PlugLine());
  const auto plugged = TSteady::now();
  ASSERT_TRUE(Until([&] { return Form->State().Driver->InHostmode(); }, 30000));
  const int64_t backMs = MsSince(plugged);
  // Set up as after a cold restart: the init, the own call, the links asked.
  ASSERT_TRUE(Until([&] {
    return Tnc.With([&](TFakeTncEngine& e) {
      const auto& c = e.Commands(0);
      return static_cast<size_t>(std::count(c.begin(), c.end(), "I DL9TST")) > initsBefore;
    });
  }, 30000));
  std::printf("[ figures ] line plugged in again: host mode back after %lld ms, %d attempts in all\n",
              static_cast<long long>(backMs), Driver().ResyncAttempts() - attemptsBefore);
  EXPECT_LE(backMs, 30000);
  EXPECT_TRUE(MonitorHas("*** Resync erfolgreich ***"));
  EXPECT_NE(Panel(7), "Resync fehlgeschlagen \xE2\x80\x93 versuche weiter...");
  // The station's link survived in the TNC: a typed line reaches it.
  ASSERT_TRUE(Until([&] { return Form->State().Driver->GetChannelStatus(1).Connected; }));
  TypeLine("wieder da");
  EXPECT_TRUE(Until([&] { return StationGot("wieder da\r"); }));
}

}  // namespace

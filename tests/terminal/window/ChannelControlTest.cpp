/*
 * Tests how the window's control turns keys into channel traffic: Esc and Enter build and send
 * commands or text, the function keys select channels, and F12 toggles the monitor pane. Every
 * test shares the fixture's State, View, Control and AppConfig, and Build(n) starts over with n
 * channels. A fake driver records each block it would send into Sent, so a test can check what
 * left the window and on which one-based channel number.
 */
#include "WindowFixture.h"

#include <algorithm>

namespace {

class ChannelControlTest : public TWindowLogicTest {
protected:
  void SetUp() override {
    TWindowLogicTest::SetUp();
    // The fake replaces the driver that the base SetUp leaves. Without a change, it sends, as the
    // command test below shows.
    State->Driver = std::make_unique<TFakeTerminalDriver>(&Sent);
  }
  // Replaces the whole input rather than appending to it.
  void Type(const std::string& text) { View->Input = text; }
  TFakeTerminalDriver& Driver() { return static_cast<TFakeTerminalDriver&>(*State->Driver); }
  std::vector<TSentBlock> Sent;
};

TEST_F(ChannelControlTest, EscTogglesCommandModeAndItsPrefix) {
  Type("M");
  EXPECT_TRUE(Control->InputKeyDown(TWindowKey::Escape, false));
  EXPECT_TRUE(State->CommandMode);
  EXPECT_EQ(View->Input, "* M");
  // The caret stands after the "* " prefix, just before "M".
  EXPECT_EQ(View->Caret, 2);
  EXPECT_TRUE(Control->InputKeyDown(TWindowKey::Escape, false));
  EXPECT_FALSE(State->CommandMode);
  EXPECT_EQ(View->Input, "M");
  Type("* already");
  Control->InputKeyDown(TWindowKey::Escape, false);
  EXPECT_EQ(View->Input, "* already");  // no second prefix
}

TEST_F(ChannelControlTest, EnterInCommandModeSendsTheCommandToTheCurrentChannel) {
  Control->SelectChannel(2);
  Type("");
  Control->InputKeyDown(TWindowKey::Escape, false);
  View->Input += "M";
  EXPECT_TRUE(Control->InputKeyDown(TWindowKey::Enter, false));
  // Index 2 is sent as channel 3, because the driver's channel numbers are one-based.
  EXPECT_EQ(Sent, (std::vector<TSentBlock>{{'C', 3, "M"}}));
  // The panel shows the command without its "* " prefix.
  EXPECT_EQ(View->Panels[7], "Kommando: M");
  EXPECT_EQ(View->MonitorTexts().back(), "Sende Befehl: Kanal=3, Cmd=\"M\"");
  EXPECT_EQ(View->MonitorPane.back().Fore, ThemeColors.ColorMonitorAlert);
  EXPECT_EQ(View->Input, "");
  EXPECT_FALSE(State->CommandMode);
}

TEST_F(ChannelControlTest, CommandOutsideHostModeIsLoggedButNotSent) {
  // Out of host mode, the command is still logged but no block is sent.
  Driver().Host = false;
  State->CommandMode = true;
  Type("* K");
  Control->InputKeyDown(TWindowKey::Enter, false);
  EXPECT_TRUE(Sent.empty());
  EXPECT_EQ(View->Panels[7], "Kommando: K");
  EXPECT_EQ(View->MonitorTexts().back(), "Sende Befehl: Kanal=1, Cmd=\"K\"");
}

TEST_F(ChannelControlTest, EnterSendsTheLineWithCrLineEndsAndEchoes) {
  AppConfig.Terminal.Echo = true;
  Type("erste\nzweite");
  EXPECT_TRUE(Control->InputKeyDown(TWindowKey::Enter, false));
  // Each LF becomes a CR and a final CR is added, so "erste\nzweite" is sent as "erste\rzweite\r"
  // and echoed as two lines.
  EXPECT_EQ(Sent, (std::vector<TSentBlock>{{'T', 1, "erste\rzweite\r"}}));
  EXPECT_EQ(Buffer(0), (TTextLines{"erste", "zweite"}));
  EXPECT_EQ(Colors(0).GetLineForeground(1), ThemeColors.ColorTxText);
  EXPECT_EQ(View->Input, "");
}

TEST_F(ChannelControlTest, EmptyLineSendsNothingAndShiftEnterIsLeftToTheEdit) {
  AppConfig.Terminal.Echo = true;
  Type("");
  EXPECT_TRUE(Control->InputKeyDown(TWindowKey::Enter, false));
  EXPECT_TRUE(Sent.empty());
  EXPECT_TRUE(Buffer(0).empty());
  Type("abc");
  // A false return leaves Shift+Enter to the edit, which inserts the line break itself.
  EXPECT_FALSE(Control->InputKeyDown(TWindowKey::Enter, true));
  EXPECT_FALSE(Control->InputKeyDown(TWindowKey::Other, false));
  EXPECT_EQ(View->Input, "abc");
}

// A line is shown as sent only where something will carry it; else it
// is named not sent, with the reason. During a resync the driver keeps it.
TEST_F(ChannelControlTest, ALineNothingCanCarryIsNamedNotSentInsteadOfEchoed) {
  // Only NoLink, NotOpen and NoDriver refuse the line; the other three still send it.
  enum TDriverState { Linked, NoLink, LinkBeingMade, Resyncing, NotOpen, NoDriver };
  const struct {
    TDriverState Driver;
    const char* Refused;  // nullptr: sent and echoed
  } cases[] = {{Linked, nullptr},
               {NoLink, "Kanal nicht verbunden"},
               {LinkBeingMade, nullptr},
               {Resyncing, nullptr},
               {NotOpen, "keine Verbindung zum TNC"},
               {NoDriver, "keine Verbindung zum TNC"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Driver));
    Build(4);
    AppConfig.Terminal.Echo = true;
    Sent.clear();
    auto driver = std::make_unique<TFakeTerminalDriver>(&Sent);
    // Unlinked holds channel number 2, which is index 1, the channel selected below. For
    // LinkBeingMade, the pending connect on that channel lets the line go.
    if (c.Driver == NoLink || c.Driver == LinkBeingMade) driver->Unlinked = {2};
    if (c.Driver == LinkBeingMade) State->Channel(1).ConnectPending = true;
    if (c.Driver == Resyncing) {
      driver->Host = false;
      // Out of host mode but resyncing, the line still counts as sent.
      driver->Resyncing = true;
    }
    if (c.Driver == NotOpen) driver->Host = false;
    // For NoDriver the fake is dropped, so no fake is installed after Build.
    if (c.Driver != NoDriver) State->Driver = std::move(driver);
    Control->SelectChannel(1);
    Type("hallo\nwelt");
    EXPECT_TRUE(Control->InputKeyDown(TWindowKey::Enter, false));
    EXPECT_EQ(View->Input, "");
    if (!c.Refused) {
      EXPECT_EQ(Sent, (std::vector<TSentBlock>{{'T', 2, "hallo\rwelt\r"}}));
      EXPECT_EQ(Buffer(1), (TTextLines{"hallo", "welt"}));
      continue;
    }
    EXPECT_TRUE(Sent.empty());
    const auto& lines = Buffer(1);
    // A refused line opens with "*** Nicht gesendet (reason): " and its last line closes with "
    // ***".
    const auto at = std::find(lines.begin(), lines.end(), "*** Nicht gesendet (" + std::string(c.Refused) + "): hallo");
    ASSERT_NE(at, lines.end());
    ASSERT_NE(at + 1, lines.end());
    EXPECT_EQ(*(at + 1), "welt ***");
    // No line of a refused entry may take the sent-text colour.
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_NE(Colors(1).GetLineForeground(i), ThemeColors.ColorTxText) << i;
  }
}

TEST_F(ChannelControlTest, ChannelKeysSelectOnlyExistingChannelsButAreAlwaysConsumed) {
  Build(4);
  EXPECT_EQ(View->Buttons, 4);
  // F4 selects index 3, the fourth of four channels. F5 and F10 name channels that do not exist,
  // yet return true.
  EXPECT_TRUE(Control->FormKeyDown(TWindowKey::F4));
  EXPECT_EQ(State->CurrentChannel, 3);
  EXPECT_EQ(View->ButtonDown, 3);
  for (auto k : {TWindowKey::F5, TWindowKey::F10}) {
    EXPECT_TRUE(Control->FormKeyDown(k));
    EXPECT_EQ(State->CurrentChannel, 3);
  }
  // Enter is no channel key, so FormKeyDown leaves it unconsumed.
  EXPECT_FALSE(Control->FormKeyDown(TWindowKey::Enter));
  Build(10);
  Control->FormKeyDown(TWindowKey::F10);
  EXPECT_EQ(State->CurrentChannel, 9);
}

TEST_F(ChannelControlTest, SelectingShowsTheBufferAndResetsUnreadWithoutCopyingBack) {
  // Channel 0 is shown, so this one call counts as one unread on channel 1.
  Output->AddChannelText(1, "eins\rzwei\r", 1);
  EXPECT_EQ(State->Channel(1).ChannelUnread, 1);
  State->LastLinkQueryTick = 99;
  int selected = -1;
  Control->OnChannelSelected = [&](int32_t c) { selected = c; };
  Control->SelectChannel(1);
  EXPECT_EQ(selected, 1);
  EXPECT_EQ(State->Channel(1).ChannelUnread, 0);
  // Selecting a channel resets the link query tick to 0.
  EXPECT_EQ(State->LastLinkQueryTick, 0u);
  ExpectPaneShowsBuffer();
  // Back and forth adds nothing to any buffer.
  for (int i = 0; i < 5; ++i) {
    Control->SelectChannel(0);
    Control->SelectChannel(1);
  }
  EXPECT_EQ(Buffer(1).size(), 2u);
  EXPECT_TRUE(Buffer(0).empty());
  // Index 7 lies outside the channels here.
  Control->SelectChannel(7);  // out of range: nothing
  EXPECT_EQ(State->CurrentChannel, 1);
}

TEST_F(ChannelControlTest, F12TwiceRestoresThePaneAndACollapsedStartOpensAt450) {
  View->PaneHeight = 320;
  AppConfig.Terminal.SplitterHeight = 320;
  // The first toggle collapses the pane to 1. The second restores the stored height of 320.
  Control->MonitorToggleClick();
  EXPECT_EQ(View->PaneHeight, 1);
  Control->MonitorToggleClick();
  EXPECT_EQ(View->PaneHeight, 320);

  // Closed while collapsed: the stored height is 1, the next start opens 450.
  AppConfig.Terminal.SplitterHeight = 1;
  View->PaneHeight = 1;
  // Selecting a channel with a collapsed pane and a stored height of 1 opens the pane at 450 and
  // stores that height.
  Control->SelectChannel(0);
  EXPECT_EQ(View->PaneHeight, 450);
  EXPECT_EQ(AppConfig.Terminal.SplitterHeight, 450);
}

}  // namespace

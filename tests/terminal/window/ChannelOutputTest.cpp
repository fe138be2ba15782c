#include "WindowFixture.h"
#include "terminal/core/window/TerminalText.h"

#include <random>

namespace {

using ChannelOutputTest = TWindowLogicTest;

TEST_F(ChannelOutputTest, PiecesBecomeLinesAndPartialLines) {
  struct Case {
    const char* Name;
    std::vector<std::string> Pieces;
    TTextLines Lines;    // the buffer afterwards
    std::string Partial;  // ChannelPartialLines afterwards
  };
  const Case cases[] = {
      {"partial then completed", {"abc", "def\r"}, {"abcdef"}, ""},
      {"partial stays shown", {"abc"}, {"abc"}, "abc"},
      {"CR LF split over two pieces", {"x\r", "\ny"}, {"x", "", "y"}, "y"},
      {"CR LF in one piece", {"a\r\nb\r\n"}, {"a", "b"}, ""},
      {"lone LF and LF CR", {"a\nb\n\rc\r"}, {"a", "b", "", "c"}, ""},
      {"empty line alone", {"\r\n"}, {""}, ""},
      {"empty piece changes nothing", {"abc", ""}, {"abc"}, "abc"},
      {"two partials joined", {"ab", "cd", "ef"}, {"abcdef"}, "abcdef"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Build(4);
    for (const auto& p : c.Pieces) Output->AddChannelText(0, p, ThemeColors.ColorRxText);
    EXPECT_EQ(Buffer(0), c.Lines);
    EXPECT_EQ(State->ChannelPartialLines[0], c.Partial);
    EXPECT_EQ(State->ChannelPartialLineIndex[0], c.Partial.empty() ? -1 : static_cast<int>(c.Lines.size()) - 1);
    ExpectPaneShowsBuffer();
  }
}

TEST_F(ChannelOutputTest, LinesWrapAtEightyCodePointsAndCarryTheirColours) {
  const std::string line200(200, 'x');
  Output->AddChannelText(0, line200 + "\r", 0x00AA00);
  ASSERT_EQ(Buffer(0).size(), 3u);
  EXPECT_EQ(Buffer(0)[0].size(), 80u);
  EXPECT_EQ(Buffer(0)[2].size(), 40u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Colors(0).GetLineBackground(i), ThemeColors.ColorChannelBack);
    EXPECT_EQ(Colors(0).GetLineForeground(i), 0x00AA00u);
  }
  // Code points, not bytes: 81 umlauts are 162 bytes and wrap after 80.
  std::string umlauts;
  for (int i = 0; i < 81; ++i) umlauts += "ä";
  Output->AddChannelText(1, umlauts + "\r", 1);
  ASSERT_EQ(Buffer(1).size(), 2u);
  EXPECT_EQ(CodePointCount(Buffer(1)[0]), 80u);
  EXPECT_EQ(Buffer(1)[1], "ä");
}

TEST_F(ChannelOutputTest, PartialLineTakesTheLatestColour) {
  Output->AddChannelText(0, "ab", 1);
  Output->AddChannelText(0, "cd", 2);
  EXPECT_EQ(Colors(0).GetLineForeground(0), 2u);
  Output->AddChannelText(0, "\rnext", 3);
  EXPECT_EQ(Buffer(0), (TTextLines{"abcd", "next"}));
  EXPECT_EQ(Colors(0).GetLineForeground(0), 3u);  // completed by the third call
  ExpectPaneShowsBuffer();
}

TEST_F(ChannelOutputTest, StationWithoutCrDoesNotGrowOneEndlessLine) {
  for (int i = 0; i < 100; ++i) Output->AddChannelText(0, std::string(25, 'a' + i % 26), 1);
  // 2500 characters: 31 full lines and 20 characters still partial.
  EXPECT_EQ(Buffer(0).size(), 32u);
  EXPECT_EQ(State->ChannelPartialLines[0].size(), 20u);
  for (size_t i = 0; i + 1 < Buffer(0).size(); ++i) EXPECT_EQ(Buffer(0)[i].size(), 80u);
  // The CR at the end gives the same lines a CR-terminated 2500 would.
  Output->AddChannelText(0, "\r", 1);
  EXPECT_EQ(Buffer(0).size(), 32u);
  EXPECT_TRUE(State->ChannelPartialLines[0].empty());

  Build(4);
  std::string all;
  for (int i = 0; i < 100; ++i) all += std::string(25, 'a' + i % 26);
  Output->AddChannelText(0, all + "\r", 1);
  TTextLines once = Buffer(0);
  Build(4);
  for (int i = 0; i < 100; ++i) Output->AddChannelText(0, std::string(25, 'a' + i % 26), 1);
  Output->AddChannelText(0, "\r", 1);
  EXPECT_EQ(Buffer(0), once);
}

TEST_F(ChannelOutputTest, BufferKeepsItsLastThreeHundredLines) {
  for (int i = 1; i <= 301; ++i) Output->AddChannelText(0, "line " + std::to_string(i) + "\r", 1);
  ASSERT_EQ(Buffer(0).size(), 300u);
  EXPECT_EQ(Buffer(0).front(), "line 2");
  EXPECT_EQ(Buffer(0).back(), "line 301");
  EXPECT_EQ(Colors(0).Back().size(), 300u);
  ExpectPaneShowsBuffer();
}

TEST_F(ChannelOutputTest, DroppedPartialLineReturnsWithTheNextAddition) {
  Output->AddChannelText(0, "tail", 1);  // partial line 0
  EXPECT_EQ(State->ChannelPartialLineIndex[0], 0);
  // 300 more lines in one piece: the partial line is completed first, then
  // the buffer is cut to 300; the piece ends without CR to keep a partial.
  std::string many;
  for (int i = 0; i < 300; ++i) many += "\r" + std::to_string(i);
  Output->AddChannelText(0, many, 1);
  EXPECT_EQ(Buffer(0).size(), 300u);
  EXPECT_EQ(Buffer(0).back(), "299");
  EXPECT_EQ(State->ChannelPartialLineIndex[0], 299);

  Build(4);
  Output->AddChannelText(0, "tail", 1);
  // Now 301 complete lines from another call that do not touch the partial:
  // simulate by placing the partial at line 0 and filling behind it.
  for (int i = 0; i < 300; ++i) Output->AddWrappedLines(0, "x", 1, 80);
  Output->AddChannelText(0, "!", 1);  // the partial "tail!" moves to the end
  EXPECT_EQ(Buffer(0).back(), "tail!");
  EXPECT_EQ(State->ChannelPartialLineIndex[0], 299);
}

TEST_F(ChannelOutputTest, UnreadCountsAdditionsToChannelsNotShown) {
  Output->AddChannelText(2, "a\rb\rc\r", 1);
  Output->AddChannelText(2, "d", 1);
  Output->AddChannelText(0, "shown\r", 1);
  EXPECT_EQ(State->ChannelUnread[2], 2);
  EXPECT_EQ(State->ChannelUnread[0], 0);
  Output->AddChannelText(2, "", 1);  // nothing at all
  EXPECT_EQ(State->ChannelUnread[2], 2);
  // Lines of other channels never reach the pane.
  EXPECT_EQ(View->ChannelPane.size(), 1u);
}

TEST_F(ChannelOutputTest, InvalidChannelIsReportedInTheMonitorWithoutABox) {
  for (int c : {-1, 4, 10}) Output->AddChannelText(c, "x\r", 1);
  EXPECT_EQ(View->MonitorTexts(), (std::vector<std::string>{"Ungültiger Kanalindex: -1", "Ungültiger Kanalindex: 4",
                                                             "Ungültiger Kanalindex: 10"}));
  EXPECT_TRUE(View->Notices.empty());
  EXPECT_EQ(View->MonitorPane[0].Fore, ThemeColors.ColorMonitorAlert);
}

TEST_F(ChannelOutputTest, CodePageTextIsShownAsUtf8) {
  Output->AddChannelText(0, "\x84\x94\x81\r", 1);
  EXPECT_EQ(Buffer(0), (TTextLines{"äöü"}));
}

TEST_F(ChannelOutputTest, MonitorWrapsAtOneHundredTwentyAndKeepsOneHundredFifty) {
  Output->AddMonitorLine(std::string(200, 'm'), 7);
  ASSERT_EQ(State->MonitorLines.size(), 2u);
  EXPECT_EQ(State->MonitorLines[0].size(), 120u);
  EXPECT_EQ(State->MonitorLines[1].size(), 80u);
  Output->AddMonitorLine(std::string(120, 'n'), 7);
  EXPECT_EQ(State->MonitorLines.size(), 3u);  // exactly 120 is one line
  Output->AddMonitorLine("", 7);
  EXPECT_EQ(View->MonitorUpdates, 2);  // empty text: nothing, not even an update

  std::string many;
  for (int i = 0; i < 200; ++i) many += "mon " + std::to_string(i) + "\r\n";
  Output->AddMonitorLine(many, ThemeColors.ColorMonitorText);
  EXPECT_EQ(View->MonitorUpdates, 3);  // once per call, not per line
  ASSERT_EQ(State->MonitorLines.size(), 150u);
  EXPECT_EQ(State->MonitorLines.front(), "mon 50");
  EXPECT_EQ(View->MonitorPane, ShownFrom(State->MonitorLines, State->MonitorHighlighter));
  EXPECT_EQ(State->MonitorHighlighter.GetLineBackground(0), ThemeColors.ColorMonitorBack);
}

TEST_F(ChannelOutputTest, PaneFollowsTheBufferThroughRandomTraffic) {
  // Whatever mix of pieces arrives, the incremental pane updates leave the
  // pane equal to the buffer, colours included.
  std::mt19937 rng(7);
  const char* alphabet[] = {"a", "b", "\r", "\n", "\r\n", "ä", "xyz"};
  for (int round = 0; round < 3000; ++round) {
    std::string piece;
    const int len = static_cast<int>(rng() % 120);
    for (int i = 0; i < len; ++i) piece += alphabet[rng() % 7];
    Output->AddChannelText(0, piece, rng() % 5);
    if (round % 500 == 0) ExpectPaneShowsBuffer();
  }
  ExpectPaneShowsBuffer();
  EXPECT_LE(Buffer(0).size(), 300u);
}

TEST_F(ChannelOutputTest, ClearingEmptiesBuffersButKeepsColoursAndUnread) {
  Output->AddChannelText(0, "a\rpartial", 1);
  Output->AddChannelText(1, "b\r", 1);
  Output->ClearChannel(7);  // outside: nothing
  EXPECT_EQ(Buffer(0).size(), 2u);
  Output->ClearChannel(0);
  EXPECT_TRUE(Buffer(0).empty());
  EXPECT_TRUE(State->ChannelPartialLines[0].empty());
  EXPECT_EQ(State->ChannelPartialLineIndex[0], -1);
  EXPECT_TRUE(View->ChannelPane.empty());
  EXPECT_EQ(Buffer(1).size(), 1u);
  Output->ClearAllChannels();
  EXPECT_TRUE(Buffer(1).empty());
  EXPECT_EQ(State->ChannelUnread[1], 1);
  EXPECT_EQ(Colors(1).Back().size(), 1u);
}

}  // namespace

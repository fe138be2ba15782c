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
    EXPECT_EQ(State->Channel(0).ChannelPartialLines, c.Partial);
    EXPECT_EQ(State->Channel(0).ChannelPartialLineIndex, c.Partial.empty() ? -1 : static_cast<int>(c.Lines.size()) - 1);
    ExpectPaneShowsBuffer();
  }
}

TEST_F(ChannelOutputTest, OwnTextOpeningWithCrStartsALineButMakesNoEmptyOne) {
  struct Case {
    const char* Name;
    std::vector<std::string> Pieces;
    TTextLines Lines;
  };
  const Case cases[] = {
      {"notice at the start of a line", {"\r<7plus>: Sende a.7pl...\r\n"}, {"<7plus>: Sende a.7pl..."}},
      {"notice after a complete line", {"hallo\r", "\rBridge aufgeloest.\r"}, {"hallo", "Bridge aufgeloest."}},
      {"the CR ends a partial line", {"abc", "\r<VN>: Kanal 1 verbunden\r\r"}, {"abc", "<VN>: Kanal 1 verbunden", ""}},
      {"a lone CR at the start of a line", {"\r"}, {}},
      {"a lone CR after a partial line", {"abc", "\r"}, {"abc"}},
      {"CR LF is still one empty line", {"\r\n"}, {""}},
      {"an empty line asked for after the CR", {"\r\rx\r"}, {"", "x"}},
      {"answer echoed with its opening CR", {"\rPONG\r\n\r\nDB0XYZ de DL1AAA>>\r"}, {"PONG", "", "DB0XYZ de DL1AAA>>"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Build(4);
    for (const auto& p : c.Pieces) Output->AddChannelText(0, p, ThemeColors.ColorRxText);
    EXPECT_EQ(Buffer(0), c.Lines);
    ExpectPaneShowsBuffer();
  }
  // A lone CR adds nothing, so nothing counts as unread either.
  Build(4);
  Output->AddChannelText(1, "\r", ThemeColors.ColorRxText);
  EXPECT_EQ(State->Channel(1).ChannelUnread, 0);
  // What a station sends keeps every line break: its empty line stays.
  Output->AddReceivedText(0, "eins\r", ThemeColors.ColorRxText);
  Output->AddReceivedText(0, "\r", ThemeColors.ColorRxText);
  Output->AddReceivedText(0, "\rzwei\r", ThemeColors.ColorRxText);
  EXPECT_EQ(Buffer(0), (TTextLines{"eins", "", "", "zwei"}));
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
  EXPECT_EQ(State->Channel(0).ChannelPartialLines.size(), 20u);
  for (size_t i = 0; i + 1 < Buffer(0).size(); ++i) EXPECT_EQ(Buffer(0)[i].size(), 80u);
  // The CR at the end gives the same lines a CR-terminated 2500 would.
  Output->AddChannelText(0, "\r", 1);
  EXPECT_EQ(Buffer(0).size(), 32u);
  EXPECT_TRUE(State->Channel(0).ChannelPartialLines.empty());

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
  EXPECT_EQ(State->Channel(0).ChannelPartialLineIndex, 0);
  // 300 more lines in one piece: the partial line is completed first, then
  // the buffer is cut to 300; the piece ends without CR to keep a partial.
  std::string many;
  for (int i = 0; i < 300; ++i) many += "\r" + std::to_string(i);
  Output->AddChannelText(0, many, 1);
  EXPECT_EQ(Buffer(0).size(), 300u);
  EXPECT_EQ(Buffer(0).back(), "299");
  EXPECT_EQ(State->Channel(0).ChannelPartialLineIndex, 299);

  Build(4);
  Output->AddChannelText(0, "tail", 1);
  // Now 301 complete lines from another call that do not touch the partial:
  // simulate by placing the partial at line 0 and filling behind it.
  for (int i = 0; i < 300; ++i) Output->AddWrappedLines(0, "x", 1, 80);
  Output->AddChannelText(0, "!", 1);  // the partial "tail!" moves to the end
  EXPECT_EQ(Buffer(0).back(), "tail!");
  EXPECT_EQ(State->Channel(0).ChannelPartialLineIndex, 299);
}

TEST_F(ChannelOutputTest, UnreadCountsAdditionsToChannelsNotShown) {
  Output->AddChannelText(2, "a\rb\rc\r", 1);
  Output->AddChannelText(2, "d", 1);
  Output->AddChannelText(0, "shown\r", 1);
  EXPECT_EQ(State->Channel(2).ChannelUnread, 2);
  EXPECT_EQ(State->Channel(0).ChannelUnread, 0);
  Output->AddChannelText(2, "", 1);  // nothing at all
  EXPECT_EQ(State->Channel(2).ChannelUnread, 2);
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

// What the start found wrong stays readable however busy the channel is:
// the start's notices head the monitor, the 150 lines scroll beneath them.
TEST_F(ChannelOutputTest, TheStartsNoticesStayAtTheHeadOfTheMonitor) {
  Output->AddMonitorLine("*** MHeard: mhlist.ini kann nicht gelesen werden ***", 1);
  Output->AddMonitorLine("*** settings.ini ist keine Textdatei ***", 2);
  Output->KeepStartNotices();
  for (int i = 0; i < 400; ++i) Output->AddMonitorLine("mon " + std::to_string(i), 7);
  ASSERT_EQ(State->MonitorLines.size(), 150u);
  EXPECT_EQ(State->MonitorLines[0], "*** MHeard: mhlist.ini kann nicht gelesen werden ***");
  EXPECT_EQ(State->MonitorLines[1], "*** settings.ini ist keine Textdatei ***");
  EXPECT_EQ(State->MonitorLines[2], "mon 252");
  EXPECT_EQ(State->MonitorLines.back(), "mon 399");
  EXPECT_EQ(State->MonitorHighlighter.GetLineForeground(1), 2u);
  EXPECT_EQ(State->MonitorHighlighter.GetLineForeground(2), 7u);
  EXPECT_EQ(View->MonitorPane, ShownFrom(State->MonitorLines, State->MonitorHighlighter));

  // A start that wrote a flood itself keeps only its first lines so.
  Build(1);
  for (int i = 0; i < 200; ++i) Output->AddMonitorLine("start " + std::to_string(i), 1);
  Output->KeepStartNotices();
  for (int i = 0; i < 200; ++i) Output->AddMonitorLine("mon " + std::to_string(i), 7);
  ASSERT_EQ(State->MonitorLines.size(), 150u);
  EXPECT_EQ(State->MonitorLines[0], "start 50");  // the flood had scrolled before the start ended
  EXPECT_EQ(State->MonitorLines[TChannelOutput::kStartNoticeLines - 1],
            "start " + std::to_string(50 + TChannelOutput::kStartNoticeLines - 1));
  EXPECT_EQ(State->MonitorLines[TChannelOutput::kStartNoticeLines], "mon " + std::to_string(200 - 150 + TChannelOutput::kStartNoticeLines));
  EXPECT_EQ(View->MonitorPane, ShownFrom(State->MonitorLines, State->MonitorHighlighter));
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
  EXPECT_TRUE(State->Channel(0).ChannelPartialLines.empty());
  EXPECT_EQ(State->Channel(0).ChannelPartialLineIndex, -1);
  EXPECT_TRUE(View->ChannelPane.empty());
  EXPECT_EQ(Buffer(1).size(), 1u);
  Output->ClearAllChannels();
  EXPECT_TRUE(Buffer(1).empty());
  EXPECT_EQ(State->Channel(1).ChannelUnread, 1);
  EXPECT_EQ(Colors(1).Back().size(), 1u);
}

}  // namespace

// Every text cut at every byte into two received pieces shows as the text
// whole, on a channel and in the monitor, while another channel receives
// in between.
TEST_F(ChannelOutputTest, ACharacterCutBetweenTwoPiecesIsShownWhole) {
  struct Case {
    const char* Name;
    std::string Bytes;
    std::string Shown;
  };
  const Case cases[] = {
      {"2-byte", "K\xC3\xA4se", "Käse"},
      {"3-byte", "\xE2\x82\xAC 5", "€ 5"},
      {"4-byte", "x\xF0\x9F\x98\x80y", "x😀y"},
      {"lead before a non-continuation", "a\xC3(b", "a├(b"},
      {"lone continuation byte", "a\x80" "b", "aÇb"},
      {"sequence that stops early", "\xE2\x82z", "Ôéz"},
      {"code page 850 text", "Gr\x81\xE1" "e", "Grüße"},
      {"850 text ending in a lead byte", "Gru\xE1", "Gruß"},
  };
  for (const auto& c : cases) {
    for (size_t cut = 0; cut <= c.Bytes.size(); ++cut) {
      SCOPED_TRACE(std::string(c.Name) + ", cut after byte " + std::to_string(cut));
      Build(4);
      const std::string first = c.Bytes.substr(0, cut), second = c.Bytes.substr(cut);
      Output->AddReceivedText(1, first, ThemeColors.ColorRxText);
      Output->AddReceivedText(2, "\xC3", ThemeColors.ColorRxText);  // its own carry
      Output->AddReceivedText(1, second + "\r", ThemeColors.ColorRxText);
      EXPECT_EQ(Buffer(1), TTextLines{c.Shown});
      EXPECT_TRUE(Buffer(2).empty());

      // In the monitor the next frame is another station's: what waited
      // for it goes back to the line it ended.
      Output->AddReceivedMonitorText(first, ThemeColors.ColorMonitorText);
      Output->AddReceivedMonitorText(second, ThemeColors.ColorMonitorText);
      Output->AddReceivedMonitorText("fm DB0XYZ", ThemeColors.ColorMonitorText);
      ASSERT_FALSE(State->MonitorLines.empty());
      EXPECT_EQ(State->MonitorLines.back(), "fm DB0XYZ");
      std::string monitor;
      for (size_t i = 0; i + 1 < State->MonitorLines.size(); ++i) monitor += State->MonitorLines[i];
      EXPECT_EQ(monitor, c.Shown);
      ExpectMonitorPaneShowsLines();
    }
  }
  // What a channel holds back belongs to it: channel 2's lead byte meets
  // its own next piece.
  Build(4);
  Output->AddReceivedText(2, "\xC3", ThemeColors.ColorRxText);
  Output->AddReceivedText(1, "\xA4\r", ThemeColors.ColorRxText);
  Output->AddReceivedText(2, "\xBC\r", ThemeColors.ColorRxText);
  EXPECT_EQ(Buffer(1), TTextLines{"ñ"});  // 0xA4 alone, read as 850
  EXPECT_EQ(Buffer(2), TTextLines{"ü"});
}

namespace {

TEST(ShownLineTest, AStationsControlCharactersBecomeVisibleSymbols) {
  struct Case {
    std::string Line, Shown;
  };
  const Case cases[] = {
      {"plain text, \xC3\xA4\xC3\xB6\xC3\xBC \xF0\x9F\x93\xBB", "plain text, \xC3\xA4\xC3\xB6\xC3\xBC \xF0\x9F\x93\xBB"},
      {"a\tb", "a\tb"},  // TAB stays a TAB
      {std::string("\x1b[31mrot\x07", 9), "<ESC>[31mrot<BEL>"},
      {std::string("nul\0!", 5), "nul<NUL>!"},
      {"\x01\x1f\x7f\r\n", "<SOH><US><DEL><CR><LF>"},
      {"\xE2\x80\xAEtxet", "<U+202E>txet"},
      {"\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD", "<U+202A><U+202B><U+202C><U+202D>"},
      {"\xE2\x81\xA6x\xE2\x81\xA9", "<U+2066>x<U+2069>"},
      // Neighbours of the ranges are ordinary characters.
      {"\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA", "\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Shown);
    EXPECT_EQ(ShownLine(c.Line), c.Shown);
    EXPECT_EQ(HasHiddenControls(c.Line), c.Line != c.Shown);
  }
}

TEST(ShownLineTest, APanesColumnFindsItsByteInTheBuffersLine) {
  // "a<U+202E>b<ESC>" and a character above the basic plane (two units,
  // four bytes) as shown; the line holds 1 + 3 + 1 + 1 + 4 bytes.
  const std::string line = "a\xE2\x80\xAE" "b\x1b\xF0\x9F\x93\xBB";
  struct Case {
    size_t Column, Byte;
  };
  const Case cases[] = {{0, 0}, {1, 1}, {5, 1}, {9, 4}, {10, 5}, {12, 5}, {15, 6}, {16, 6}, {17, 10}, {99, 10}};
  for (const auto& c : cases) EXPECT_EQ(LineByteAtShownColumn(line, c.Column), c.Byte) << c.Column;
}

}  // namespace

// The small windows' rules without widgets: TNC command reports, the
// editor's width, the clock panel's place, deleting a selection with its
// colours, text files as lines and the information text.
#include "terminal/core/dialogs/InfoText.h"
#include "terminal/core/dialogs/PaneSelection.h"
#include "terminal/core/dialogs/SmallWindows.h"
#include "terminal/core/dialogs/TextFileLines.h"
#include "common/AtomicFile.h"
#include "tests/fakes/TempDir.h"
#include "tests/terminal/window/RecordingView.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

TEST(TncCommandReport, SentOnlyInHostModeAndSaysSoOtherwise) {
  std::vector<TSentBlock> log;
  TFakeTerminalDriver host(&log, true);
  // The second argument only picks the monitor wording: false gives "TNC-Kommando Kanal 0: ...",
  // while true (below) gives "AGWPE-Kommando: ..." without a channel; the block sent is a 'C'
  // block on channel 0 in both cases.
  TTncCommandReport r = SendTncCommand(host, false, "M USIC");
  EXPECT_TRUE(r.Sent);
  EXPECT_EQ(log, (std::vector<TSentBlock>{{'C', 0, "M USIC"}}));
  EXPECT_EQ(r.StatusText, "Kommando: M USIC");
  EXPECT_EQ(r.MonitorLine, "TNC-Kommando Kanal 0: \"M USIC\"");

  // An empty command goes out too (the driver sends its CR).
  r = SendTncCommand(host, true, "");
  EXPECT_EQ(log.back(), (TSentBlock{'C', 0, ""}));
  EXPECT_EQ(r.StatusText, "Kommando: ");
  EXPECT_EQ(r.MonitorLine, "AGWPE-Kommando: \"\"");

  // The log is emptied so that the check below proves the driver outside host mode added no block
  // at all.
  log.clear();
  TFakeTerminalDriver offline(&log, false);
  r = SendTncCommand(offline, false, "E 1");
  EXPECT_FALSE(r.Sent);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(r.StatusText, "Kommando: E 1 – nicht gesendet (kein Hostmode)");
  EXPECT_EQ(r.MonitorLine, "TNC-Kommando Kanal 0: \"E 1\" – nicht gesendet (kein Hostmode)");
}

TEST(SmallWindowTexts, HintsAndQuestions) {
  EXPECT_EQ(CommandDialogHint(false), "WA8DED-Kommandos: siehe Handbuch (M, E, U, T, R)");
  EXPECT_EQ(CommandDialogHint(true),
            "AGWPE-Kommandos:\n@R=Version, @G=Ports, @H <p>=Heard,\n@P <p>=Port, @B=Outstanding, C <ziel>=Connect, "
            "D=Disconnect,\nM/K=Monitor-Toggle");
  // Channel indices are zero-based and the question shows them one higher, so index 0 reads as
  // channel 1 and index 9 as channel 10.
  EXPECT_EQ(ClearChannelQuestion(0), "Kanalinhalt 1 wirklich löschen?");
  EXPECT_EQ(ClearChannelQuestion(9), "Kanalinhalt 10 wirklich löschen?");
  EXPECT_STREQ(kClearAllQuestion, "Inhalt Aller Kanäle wirklich löschen?");
  EXPECT_STREQ(kConfirmCaption, "Bestätigung");
}

TEST(SmallWindowPlaces, EditorWidthAndClockPanel) {
  // Worked numbers: a character width of 10 times 80 columns gives 800, the second argument 4 is
  // added, and 17 more only when the third argument is true.
  EXPECT_EQ(EditorWidthFor80Columns(10, 4, true), 800 + 4 + 17);
  // With the third argument false the negative second value adds nothing, leaving exactly 800.
  EXPECT_EQ(EditorWidthFor80Columns(10, -3, false), 800);
  // A character width of zero yields -1 rather than a width.
  EXPECT_EQ(EditorWidthFor80Columns(0, 4, true), -1);
  // The panel's x is the given width minus the panel width minus 19, so 1131 for 1310 and 1421 for
  // 1600, at a fixed y of 107.
  EXPECT_EQ(ClockPanelPosition(1310, 160), (TPoint{1310 - 160 - 19, 107}));
  EXPECT_EQ(ClockPanelPosition(1600, 160), (TPoint{1600 - 160 - 19, 107}));
}

// Fore holds, for each line left after the delete, the index of the line it came from; the
// expected background is that index plus 100.
struct TSelectionCase {
  const char* Name;
  TTextSelection Sel;
  std::vector<std::string> Lines;   // after
  std::vector<TColor> Fore;         // the foreground of each line after
};

TEST(PaneSelectionDelete, ColoursStayWithTheirLines) {
  const TTextLines before{"zeile null", "zeile eins", "zeile zwei", "zeile drei"};
  const std::vector<TSelectionCase> cases{
      {"part of one line", {1, 6, 1, 10}, {"zeile null", "zeile ", "zeile zwei", "zeile drei"}, {0, 1, 2, 3}},
      {"one whole line", {1, 0, 1, 10}, {"zeile null", "zeile zwei", "zeile drei"}, {0, 2, 3}},
      {"whole line with its break", {1, 0, 2, 0}, {"zeile null", "zeile zwei", "zeile drei"}, {0, 2, 3}},
      {"tail, two whole, head", {0, 5, 3, 6}, {"zeile", "drei"}, {0, 3}},
      {"from line start over lines", {1, 0, 3, 10}, {"zeile null"}, {0}},
      {"everything", {0, 0, 3, 10}, {}, {}},
      {"backwards", {2, 3, 1, 6}, {"zeile null", "zeile ", "le zwei", "zeile drei"}, {0, 1, 2, 3}},
      {"empty", {2, 4, 2, 4}, before, {0, 1, 2, 3}},
      {"past the end", {3, 6, 9, 0}, {"zeile null", "zeile eins", "zeile zwei", "zeile "}, {0, 1, 2, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TTextLines lines = before;
    TTerminalHighlighter colors;
    // Line i gets foreground i and background 100+i, so each surviving line's colours name the
    // line it came from.
    for (int i = 0; i < 4; ++i) colors.SetLineColors(i, 100 + i, i);
    DeleteSelectedText(lines, colors, c.Sel);
    EXPECT_EQ(lines, TTextLines(c.Lines.begin(), c.Lines.end()));
    for (size_t i = 0; i < c.Fore.size(); ++i) {
      EXPECT_EQ(colors.GetLineForeground(static_cast<int32_t>(i)), c.Fore[i]) << i;
      EXPECT_EQ(colors.GetLineBackground(static_cast<int32_t>(i)), 100 + c.Fore[i]) << i;
    }
    // The slot after the last surviving line must be empty, so the colours of deleted lines are
    // moved away and not left behind.
    EXPECT_EQ(colors.GetLineForeground(static_cast<int32_t>(c.Fore.size())), kNoColor);
  }
}

TEST(PaneSelectionDelete, NeverCutsACharacterAndTracksIndices) {
  TTextLines lines{"Grüße", "x"};
  TTerminalHighlighter colors;
  // Byte 3 lies inside "ü" (bytes 2..3): the cut starts at its first byte.
  const TSelectionDeleted d = DeleteSelectedText(lines, colors, {0, 3, 0, 6});
  EXPECT_EQ(lines[0], "Gre");
  EXPECT_EQ(d.Shortened[0], 0);
  TTextLines three{"a", "b", "c"};
  const TSelectionDeleted r = DeleteSelectedText(three, colors, {0, 0, 0, 1});
  EXPECT_EQ(r.NewIndex(0), -1);
  EXPECT_EQ(r.NewIndex(2), 1);
}

TEST(TextFileLines, ReadWriteAndErrors) {
  TTempDir dir;
  const std::string f = dir.File("ctext.txt");
  // The input mixes CRLF, a lone CR and LF and has no final line end; reading splits on all three.
  ASSERT_TRUE(WriteFileAtomic(f, "eins\r\nzwei\rdrei\nvier", 0644));
  std::vector<std::string> lines;
  ASSERT_TRUE(ReadTextLines(f, lines, nullptr));
  EXPECT_EQ(lines, (std::vector<std::string>{"eins", "zwei", "drei", "vier"}));
  ASSERT_TRUE(WriteTextLines(f, LinesOf("a\n\nb"), nullptr));
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(f, bytes));
  // Writing ends every line with LF, the last one too, and the file keeps the 0644 mode checked
  // below.
  EXPECT_EQ(bytes, "a\n\nb\n");
  struct stat st{};
  ASSERT_EQ(stat(f.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  // JoinLines puts LF only between lines, never after the last one.
  EXPECT_EQ(JoinLines({"a", "", "b"}), "a\n\nb");

  std::string error;
  EXPECT_FALSE(ReadTextLines(dir.File("missing.txt"), lines, &error));
  EXPECT_FALSE(error.empty());
  error.clear();
  EXPECT_FALSE(WriteTextLines(dir.File("no/such/folder.txt"), {"x"}, &error));
  EXPECT_FALSE(error.empty());
}

TEST(TextFileLines, EditorTextAndLinesAreInverse) {
  // Through an editor and back: a last empty line must not get lost.
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases{
      {"", {}},
      {"a", {"a"}},
      {"a\n", {"a", ""}},
      {"a\n\n", {"a", "", ""}},
      {"\n", {"", ""}},
      {"\n\nb", {"", "", "b"}},
      {"a\n\nb\n", {"a", "", "b", ""}},
  };
  // A trailing LF yields a final empty line, so "a\n" is two lines and joining them gives back the
  // LF; empty text is no lines.
  for (const auto& [text, lines] : cases) {
    EXPECT_EQ(LinesOf(text), lines) << text;
    EXPECT_EQ(JoinLines(LinesOf(text)), text);
  }
  // A file's lines as the editor shows them: bytes that are no UTF-8 are
  // read as code page 850, UTF-8 passes.
  EXPECT_EQ(EditorTextOf({"Gr\x81\xE1", "", "\xC3\xBC"}), "Grüß\n\nü");
}

TEST(InfoText, LinesInTheirOrder) {
  const std::string t = BuildInfoText("1.03b");
  const std::vector<std::string> lines = LinesOf(t);
  // After the fixed header lines, each wanted line is searched from the previous match on, so the
  // sections must appear in this order.
  ASSERT_GT(lines.size(), 30u);
  EXPECT_EQ(lines[0], "Vantrelle - Packet Radio Terminal");
  EXPECT_EQ(lines[1], std::string(34, '='));
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[3], "Version: 1.03b");
  EXPECT_EQ(lines[6], "!!! Wichtig !!!");
  EXPECT_EQ(lines[7], "Dieses Programm befindet sich noch im Beta-Status. Fehler auf bestimmte Funktionen sind nicht "
                      "ausgeschlossen.");
  EXPECT_EQ(lines.back(), "73 & viel Spaß beim Funken!");
  std::vector<std::string> order{"Beschreibung:", "Funktionen:", "  • WA8DED Hostmode TNC21 / TNC3",
                                 "  • Remote-Befehle...", std::string(68, '-'),
                                 std::string(21, ' ') + "LIZENZINFORMATIONEN",
                                 "Vantrelle - Packet Radio Terminal für CB-Funk"};
  size_t at = 0;
  for (const auto& want : order) {
    const auto it = std::find(lines.begin() + static_cast<std::ptrdiff_t>(at), lines.end(), want);
    ASSERT_NE(it, lines.end()) << want;
    at = static_cast<size_t>(it - lines.begin());
  }
  // The 68-dash rule appears exactly three times in the text.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string(68, '-')), 3);
  EXPECT_NE(GplNoticeText().find("51 Franklin Street"), std::string::npos);
  EXPECT_NE(MitLicenceText().find("Permission is hereby granted"), std::string::npos);
}

}  // namespace

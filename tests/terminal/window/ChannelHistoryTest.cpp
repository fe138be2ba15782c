#include "WindowFixture.h"
#include "common/AtomicFile.h"
#include "tests/fakes/TempDir.h"

#include <filesystem>
#include <functional>
#include <unistd.h>
#include <nlohmann/json.hpp>

namespace {

using ChannelHistoryTest = TWindowLogicTest;

TEST_F(ChannelHistoryTest, ColourHexForms) {
  EXPECT_EQ(ColorToHex(0xC0C0C0), "C0C0C0");
  EXPECT_EQ(ColorToHex(0x0000FF), "0000FF");
  EXPECT_EQ(ColorToHex(0x1FABCDEF), "ABCDEF");  // low 24 bits only
  EXPECT_EQ(HexToColor("c0c0c0"), 0xC0C0C0u);
  EXPECT_EQ(HexToColor("00fF00"), 0x00FF00u);
  for (const char* bad : {"", "12345", "1234567", "12345g", "+12345", "-12345", " 12345"}) {
    EXPECT_EQ(HexToColor(bad), kNoColor) << bad;
  }
}

TEST_F(ChannelHistoryTest, GoldenLayoutAndRoundTrip) {
  Build(2);
  Output->AddChannelText(0, "Hallo \xC3\xA4\r", ThemeColors.ColorRxText);
  Output->AddChannelText(0, "halb", ThemeColors.ColorTxText);  // a partial line is saved as a line
  State->Channel(1).ChannelBuffers.push_back("ohne Farbe");
  const std::string golden =
      "[\n"
      "  [\n"
      "    {\n"
      "      \"text\": \"Hallo \xC3\xA4\",\n"
      "      \"bg\": \"C0C0C0\",\n"
      "      \"fg\": \"000000\"\n"
      "    },\n"
      "    {\n"
      "      \"text\": \"halb\",\n"
      "      \"bg\": \"C0C0C0\",\n"
      "      \"fg\": \"008000\"\n"
      "    }\n"
      "  ],\n"
      "  [\n"
      "    {\n"
      "      \"text\": \"ohne Farbe\",\n"
      "      \"bg\": \"c0c0c0\",\n"
      "      \"fg\": \"ffffff\"\n"
      "    }\n"
      "  ]\n"
      "]\n";
  EXPECT_EQ(History->BuildChannelJson(), golden);

  TTempDir dir;
  const std::string file = dir.File("qso.json");
  ASSERT_TRUE(History->SaveChannelContents(file));
  Build(2);
  EXPECT_EQ(History->LoadChannelContents(file), TChannelHistory::TLoadResult::Loaded);
  EXPECT_EQ(Buffer(0), (TTextLines{"Hallo ä", "halb"}));
  EXPECT_EQ(Colors(0).GetLineBackground(1), 0xC0C0C0u);
  EXPECT_EQ(Colors(0).GetLineForeground(1), 0x008000u);
  EXPECT_EQ(Colors(1).GetLineBackground(0), 0xC0C0C0u);  // light grey on white
  EXPECT_EQ(Colors(1).GetLineForeground(0), 0xFFFFFFu);
  EXPECT_TRUE(State->Channel(0).ChannelPartialLines.empty());  // loaded lines are complete
  // The colourless line came back with real colours, now written as such.
  std::string resaved = golden;
  resaved.replace(resaved.find("c0c0c0"), 6, "C0C0C0");
  resaved.replace(resaved.find("ffffff"), 6, "FFFFFF");
  EXPECT_EQ(History->BuildChannelJson(), resaved);
}

TEST_F(ChannelHistoryTest, EmptyChannelsAreEmptyArrays) {
  Build(2);
  EXPECT_EQ(History->BuildChannelJson(), "[\n  [],\n  []\n]\n");
}

TEST_F(ChannelHistoryTest, TextJsonCannotCarryIsRepairedSoTheNextStartReadsIt) {
  Build(1);
  State->Channel(0).ChannelBuffers = {"ok", "sur\xED\xA0\x80rogate", "over\xE0\x80\xAFlong"};
  TTempDir dir;
  const std::string file = dir.File("qso.json");
  ASSERT_TRUE(History->SaveChannelContents(file));
  Build(1);
  ASSERT_EQ(History->LoadChannelContents(file), TChannelHistory::TLoadResult::Loaded);
  ASSERT_EQ(Buffer(0).size(), 3u);
  EXPECT_EQ(Buffer(0)[1], "sur\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDrogate");
}

TEST_F(ChannelHistoryTest, LineElementsOfEveryForm) {
  Build(1);
  ThemeColors.ColorChannelBack = 0x123456;
  State->Channel(0).ChannelBuffers.push_back("old");  // emptied by the load
  ASSERT_NO_THROW(History->ParseChannelJson(R"([[
    {"text": "no colours"},
    {"text": "numeric bg", "bg": 5, "fg": 7},
    {"text": "bad hex", "bg": "12", "fg": "zzzzzz"},
    {"bg": "010203"},
    {"text": 42},
    "plain string",
    17
  ]])"));
  const TTextLines want{"no colours", "numeric bg", "bad hex", "", "", "plain string", "17"};
  EXPECT_EQ(Buffer(0), want);
  const auto& h = Colors(0);
  EXPECT_EQ(h.GetLineBackground(0), 0x123456u);  // theme's channel background
  EXPECT_EQ(h.GetLineForeground(0), 0xFFFFFFu);
  EXPECT_EQ(h.GetLineBackground(1), 0x000000u);  // a number counts as "000000"
  EXPECT_EQ(h.GetLineForeground(1), 0xFFFFFFu);  // and as "ffffff"
  EXPECT_EQ(h.GetLineBackground(2), kNoColor);
  EXPECT_EQ(h.GetLineForeground(2), kNoColor);
  EXPECT_EQ(h.GetLineBackground(3), 0x010203u);
  EXPECT_EQ(h.GetLineBackground(5), 0x123456u);
}

TEST_F(ChannelHistoryTest, ChannelCountDecidesHowManyAreFilledAndWritten) {
  const std::string six = R"([["1"],["2"],["3"],["4"],["5"],["6"]])";
  Build(4);
  History->ParseChannelJson(six);
  EXPECT_EQ(Buffer(3), (TTextLines{"4"}));
  Build(8);
  History->ParseChannelJson(six);
  EXPECT_EQ(Buffer(5), (TTextLines{"6"}));
  EXPECT_TRUE(Buffer(6).empty());
  const auto saved = nlohmann::json::parse(History->BuildChannelJson());
  EXPECT_EQ(saved.size(), 8u);
}

// A channel keeps its last 300 lines; a history of more (written by hand,
// or by another program) loads only those, each in its own colours, and
// the next save writes 300.
TEST_F(ChannelHistoryTest, ALongHistoryLoadsTheLinesAChannelKeeps) {
  Build(2);
  nlohmann::ordered_json root = nlohmann::ordered_json::array({nlohmann::ordered_json::array(), {"zwei"}});
  for (int i = 0; i < 450; ++i) {
    root[0].push_back({{"text", std::to_string(i)}, {"bg", "C0C0C0"}, {"fg", ColorToHex(static_cast<TColor>(i))}});
  }
  History->ParseChannelJson(root.dump());
  ASSERT_EQ(Buffer(0).size(), 300u);
  EXPECT_EQ(Buffer(0).front(), "150");
  EXPECT_EQ(Buffer(0).back(), "449");
  EXPECT_EQ(Colors(0).GetLineForeground(0), 150u);
  EXPECT_EQ(Colors(0).GetLineForeground(299), 449u);
  EXPECT_EQ(Buffer(1), (TTextLines{"zwei"}));
  const auto saved = nlohmann::json::parse(History->BuildChannelJson());
  EXPECT_EQ(saved[0].size(), 300u);
  Output->AddChannelText(0, "new\r", 1);
  EXPECT_EQ(Buffer(0).size(), 300u);
  EXPECT_EQ(Buffer(0).back(), "new");
  EXPECT_EQ(Colors(0).GetLineForeground(299), 1u);
}

// What no history of ours can be: a file beyond any sane size, or a line
// no pane could show. Reported and kept like a damaged file, never read
// into memory whole.
TEST_F(ChannelHistoryTest, AHistoryBeyondAnySaneSizeIsKeptAsBad) {
  TTempDir dir;
  const std::string file = dir.File("qso.json");
  {
    ASSERT_TRUE(WriteFileAtomic(file, "[[\"x\"]", 0644));
    // Sparse: the size is there, the disk is not used.
    ASSERT_EQ(::truncate(file.c_str(), static_cast<off_t>(TChannelHistory::kMaxFileBytes) + 1), 0);
    Build(1);
    std::string error;
    EXPECT_EQ(History->LoadChannelContents(file, &error), TChannelHistory::TLoadResult::Failed);
    EXPECT_NE(error.find("zu gro"), std::string::npos) << error;
    EXPECT_NE(error.find("qso.json.bad"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(file));
  }
  ASSERT_TRUE(WriteFileAtomic(file, "[[\"erste\"], [\"" + std::string(TChannelHistory::kMaxLineBytes + 1, 'a') + "\"]]", 0644));
  Build(2);
  std::string error;
  EXPECT_EQ(History->LoadChannelContents(file, &error), TChannelHistory::TLoadResult::Failed);
  EXPECT_NE(error.find("Kanal 2"), std::string::npos) << error;
  EXPECT_EQ(Buffer(0), (TTextLines{"erste"}));  // read before the fault
  EXPECT_TRUE(Buffer(1).empty());
  EXPECT_TRUE(std::filesystem::exists(file + ".bad.2") || std::filesystem::exists(file + ".bad"));
}

TEST_F(ChannelHistoryTest, FilesThatFailToLoadAreKeptAsBad) {
  struct Case {
    const char* Name;
    std::string Text;
    size_t LinesKeptInChannel1;
    std::string Why;
  };
  const Case cases[] = {
      {"not JSON", "[[{\"text\": ", 0, "kein gültiges JSON"},
      {"root not an array", R"({"text": "x"})", 0, "keine Kanalliste"},
      {"second channel not an array", R"([["kept"], {"x": 1}])", 1, "Kanal 2 ist keine Zeilenliste"},
      {"empty file", "", 0, "kein gültiges JSON"},
      // Nesting this deep overflowed the stack at every start.
      {"deeply nested channel list", std::string(100000, '[') + std::string(100000, ']'), 0, "zu tief verschachtelt"},
      // The channel read before the fault keeps its line.
      {"deeply nested line", "[[\"kept\"],[" + std::string(80000, '[') + std::string(80000, ']') + "]]", 1,
       "zu tief verschachtelt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Build(2);
    TTempDir dir;
    const std::string file = dir.File("qso.json");
    ASSERT_TRUE(WriteFileAtomic(file, c.Text, 0644));
    std::string error;
    EXPECT_EQ(History->LoadChannelContents(file, &error), TChannelHistory::TLoadResult::Failed);
    EXPECT_NE(error.find(c.Why), std::string::npos) << error;
    EXPECT_NE(error.find("bleibt als qso.json.bad erhalten"), std::string::npos) << error;
    EXPECT_EQ(Buffer(0).size(), c.LinesKeptInChannel1);
    EXPECT_FALSE(std::filesystem::exists(file));
    std::string kept;
    ASSERT_TRUE(ReadWholeFile(file + ".bad", kept));
    EXPECT_EQ(kept, c.Text);
  }
  Build(1);
  EXPECT_EQ(History->LoadChannelContents("/nonexistent/qso.json"), TChannelHistory::TLoadResult::Missing);
}

// The history kept elsewhere and linked in: written through the link; a
// damaged one is kept beside the file it is, and the link stays for the
// next save.
TEST_F(ChannelHistoryTest, AHistoryKeptAsALinkStaysALink) {
  TTempDir dir;
  std::filesystem::create_directories(dir.File("Save"));
  std::filesystem::create_directories(dir.File("backup"));
  const std::string link = dir.File("Save/qso.json"), kept = dir.File("backup/qso.json");
  std::filesystem::create_symlink("../backup/qso.json", link);
  auto isLink = [&] { return std::filesystem::is_symlink(std::filesystem::symlink_status(link)); };
  Build(1);
  Output->AddChannelText(0, "erste\r", 1);
  ASSERT_TRUE(History->SaveChannelContents(link));  // dangling: its file is created
  EXPECT_TRUE(isLink());
  Build(1);
  ASSERT_EQ(History->LoadChannelContents(link), TChannelHistory::TLoadResult::Loaded);
  EXPECT_EQ(Buffer(0), (TTextLines{"erste"}));

  ASSERT_TRUE(WriteFileAtomic(kept, "[[\"kaputt\"", 0644));
  Build(1);
  std::string error;
  ASSERT_EQ(History->LoadChannelContents(link, &error), TChannelHistory::TLoadResult::Failed);
  EXPECT_NE(error.find("qso.json.bad"), std::string::npos) << error;
  EXPECT_TRUE(isLink());
  std::string text;
  ASSERT_TRUE(ReadWholeFile(kept + ".bad", text));
  EXPECT_EQ(text, "[[\"kaputt\"");
  Output->AddChannelText(0, "zweite\r", 1);
  ASSERT_TRUE(History->SaveChannelContents(link));
  EXPECT_TRUE(isLink());
  ASSERT_TRUE(ReadWholeFile(kept, text));
  EXPECT_NE(text.find("zweite"), std::string::npos);
}

}  // namespace

namespace {

using ojson = nlohmann::ordered_json;

// Ten channels, each line element in another of the forms a history may
// hold; channel c's last line names it.
ojson TenChannels() {
  ojson root = ojson::array();
  for (int c = 1; c <= 10; ++c) {
    root.push_back(ojson::array({
        ojson{{"text", "Kanal " + std::to_string(c) + " erste"}, {"bg", "c0c0c0"}, {"fg", "ffffff"}},
        ojson{{"fg", "00ff00"}, {"text", "ohne bg"}, {"extra", {1, 2}}},
        "nur Text",
        ojson{{"text", "Kanal " + std::to_string(c)}, {"bg", "C0C0C0"}, {"fg", "000000"}},
    }));
  }
  return root;
}

}  // namespace

// A run with fewer channels than the history holds shows the first ones and
// writes the others back as they were read, line for line: the next run
// with more channels finds them again.
TEST_F(ChannelHistoryTest, ChannelsTheWindowDoesNotShowAreWrittenBackAsTheyWereRead) {
  const ojson ten = TenChannels();
  for (int count : {1, 4, 9, 10}) {
    SCOPED_TRACE(count);
    Build(count);
    TTempDir dir;
    const std::string file = dir.File("qso.json");
    ASSERT_TRUE(WriteFileAtomic(file, ten.dump(2), 0644));
    ASSERT_EQ(History->LoadChannelContents(file), TChannelHistory::TLoadResult::Loaded);
    EXPECT_EQ(Buffer(count - 1).back(), "Kanal " + std::to_string(count));
    Output->AddChannelText(0, "neu\r", 1);
    const ojson saved = ojson::parse(History->BuildChannelJson());
    ASSERT_EQ(saved.size(), 10u);
    EXPECT_EQ(saved[0].back()["text"], "neu");
    for (size_t c = static_cast<size_t>(count); c < 10; ++c) EXPECT_EQ(saved[c], ten[c]) << "channel " << c + 1;

    // Back with all ten: every channel has its lines.
    ASSERT_TRUE(History->SaveChannelContents(file));
    Build(10);
    ASSERT_EQ(History->LoadChannelContents(file), TChannelHistory::TLoadResult::Loaded);
    EXPECT_EQ(Buffer(0).back(), "neu");
    for (int c = 1; c < 10; ++c) EXPECT_EQ(Buffer(c).back(), "Kanal " + std::to_string(c + 1));
  }

  // Elements beyond the most channels a window has are none of ours.
  ojson eleven = ten;
  eleven.push_back(ojson::array({"elf"}));
  Build(2);
  History->ParseChannelJson(eleven.dump());
  EXPECT_EQ(ojson::parse(History->BuildChannelJson()).size(), 10u);
  // Emptied with the others (at a change of theme): no longer kept.
  History->ForgetUnshownChannels();
  EXPECT_EQ(ojson::parse(History->BuildChannelJson()).size(), 2u);
  // A channel the window does not show keeps the lines a channel keeps.
  ojson longer = ojson::array({ojson::array(), ojson::array()});
  for (int i = 0; i < 450; ++i) longer[1].push_back(std::to_string(i));
  Build(1);
  History->ParseChannelJson(longer.dump());
  const ojson saved = ojson::parse(History->BuildChannelJson());
  ASSERT_EQ(saved[1].size(), TChannelOutput::kChannelLineLimit);
  EXPECT_EQ(saved[1].front(), "150");
}

// A line is bounded whatever its JSON kind, and whether its channel is
// shown or not: an array of a million numbers is as much damage as a long
// string, found before it is built.
TEST_F(ChannelHistoryTest, ALineOfAnyKindBeyondTheBoundIsDamage) {
  const size_t bound = TChannelHistory::kMaxLineBytes;
  auto repeated = [](const std::string& item, size_t times) {
    std::string s;
    for (size_t i = 0; i < times; ++i) s += (i ? "," : "") + item;
    return s;
  };
  const struct {
    const char* name;
    std::string line;
    bool readFromFileOnly = false;  // bounded as the file is read
  } cases[] = {
      {"a string", "\"" + std::string(bound + 1, 'a') + "\""},
      {"an array of numbers", "[" + repeated("1", bound) + "]"},
      {"an array of large numbers", "[" + repeated("-1234567890123", bound / 8) + "]"},
      {"an array of floating values", "[" + repeated("1e300", bound / 8) + "]"},
      {"an array of short strings", "[" + repeated("\"ab\"", bound / 2) + "]"},
      {"an array of literals", "[" + repeated("null,true", bound / 4) + "]"},
      {"nested arrays", "[" + repeated("[[1]]", bound / 4) + "]"},
      {"an object with many members", "{" + repeated("\"k\":0", bound / 4) + "}"},
      {"a line object with a long extra member", "{\"text\":\"x\",\"more\":[" + repeated("7", bound) + "]}"},
      {"an object with a long key", "{\"" + std::string(bound + 1, 'k') + "\":1}"},
      {"more of the file than any line spans", "\"x\"" + std::string(TChannelHistory::kMaxLineInputBytes, ' '), true},
  };
  for (int shown : {2, 1}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (shown == 1 ? ", channel not shown" : ""));
      TTempDir dir;
      const std::string file = dir.File("qso.json");
      const std::string text = "[[\"erste\"],\n  [\"davor\", " + c.line + "]]";
      ASSERT_TRUE(WriteFileAtomic(file, text, 0644));
      Build(shown);
      std::string error;
      EXPECT_EQ(History->LoadChannelContents(file, &error), TChannelHistory::TLoadResult::Failed);
      EXPECT_NE(error.find("Kanal 2 enthält eine zu lange Zeile"), std::string::npos) << error;
      EXPECT_NE(error.find("bleibt als qso.json.bad erhalten"), std::string::npos) << error;
      EXPECT_EQ(Buffer(0), (TTextLines{"erste"}));  // read before the fault
      std::string kept;
      ASSERT_TRUE(ReadWholeFile(file + ".bad", kept));
      EXPECT_EQ(kept, text);
      EXPECT_FALSE(std::filesystem::exists(file));
      // Parsed from memory the same.
      if (c.readFromFileOnly) continue;
      Build(shown);
      EXPECT_THROW(History->ParseChannelJson(text), std::runtime_error);
    }
  }
  // Within the bound every kind is a line, as its text.
  Build(1);
  const std::string numbers = "[" + repeated("1", bound / 4) + "]";
  ASSERT_NO_THROW(History->ParseChannelJson("[[" + numbers + ", {\"text\": \"" + std::string(bound, 'a') +
                                            "\", \"bg\": \"C0C0C0\", \"fg\": \"000000\"}]]"));
  ASSERT_EQ(Buffer(0).size(), 2u);
  EXPECT_EQ(Buffer(0)[0], numbers);
  EXPECT_EQ(Buffer(0)[1].size(), bound);
}

namespace {

// The copy the periodic save writes from: after every kind of change to the
// buffers it is brought up to them, says so, and gives the file the
// buffers give; brought up again with nothing changed, it says so too.
TEST_F(ChannelHistoryTest, ASnapshotFollowsEveryChangeAndGivesTheSameFile) {
  Build(3);
  History->ParseChannelJson(
      R"([[{"text": "geladen", "bg": "C0C0C0", "fg": "000000"}], [], [], ["Kanal vier"], ["Kanal fünf"]])");
  THistorySnapshot snapshot;
  EXPECT_TRUE(History->UpdateSnapshot(snapshot));
  EXPECT_EQ(BuildChannelJson(snapshot), History->BuildChannelJson());
  EXPECT_FALSE(History->UpdateSnapshot(snapshot));
  const struct {
    const char* Name;
    std::function<void()> Change;
  } changes[] = {
      {"a line", [this] { Output->AddChannelText(1, "eine Zeile\r", ThemeColors.ColorRxText); }},
      {"a partial line", [this] { Output->AddChannelText(1, "halb", ThemeColors.ColorTxText); }},
      {"the partial line goes on", [this] { Output->AddChannelText(1, " und fertig\r", ThemeColors.ColorTxText); }},
      {"a line's text alone", [this] { State->Channel(1).ChannelBuffers[0] = "eine Zeile, geändert"; }},
      {"a background alone", [this] { State->Channel(1).ChannelHighlighters.SetLineColors(0, 0x010203, ThemeColors.ColorRxText); }},
      {"a foreground alone", [this] { State->Channel(1).ChannelHighlighters.SetLineColors(0, 0x010203, 0x0A0B0C); }},
      {"a line taken out (a selection deleted)", [this] {
         auto& ch = State->Channel(1);
         ch.ChannelBuffers.erase(ch.ChannelBuffers.begin() + 1);
         ch.ChannelHighlighters.DeleteLine(1);
       }},
      {"the lines a channel keeps, shifted", [this] {
         for (size_t i = 0; i <= TChannelOutput::kChannelLineLimit; ++i) Output->AddChannelText(2, "gleich\r", 1);
         Output->AddChannelText(2, "anders\r", 1);
       }},
      {"a channel emptied", [this] { Output->ClearChannel(0); }},
      {"the unshown channels forgotten", [this] { History->ForgetUnshownChannels(); }},
  };
  for (const auto& c : changes) {
    c.Change();
    EXPECT_TRUE(History->UpdateSnapshot(snapshot)) << c.Name;
    EXPECT_EQ(BuildChannelJson(snapshot), History->BuildChannelJson()) << c.Name;
    EXPECT_FALSE(History->UpdateSnapshot(snapshot)) << c.Name;
  }
}

}  // namespace

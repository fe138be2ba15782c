/*
 * Runs the window's start and close logic against a recording view, with no widgets. It covers
 * applying a theme, loading, keeping or emptying the channel history, clamping the channel count,
 * and removing leftovers of interrupted writes and AutoBin receptions. It also covers creating the
 * link driver, the logo and TNC menu captions, storing window fields in the settings, and the
 * sound player. Most tests call Build and then set AppConfig fields, because Build resets
 * AppConfig to the defaults. ApplyTheme comes before StartChannelHistory, because the comparison
 * of the theme with the last applied theme decides whether the history is read or deleted.
 */
#include "WindowFixture.h"
#include "common/AtomicFile.h"
#include "terminal/core/window/SoundPlayer.h"
#include "terminal/core/session/DriverCreation.h"
#include "terminal/core/window/HistoryStart.h"
#include "terminal/core/window/LogoCaption.h"
#include "terminal/core/window/TncMenuCaptions.h"
#include "terminal/core/window/WindowSettings.h"
#include "terminal/core/window/WindowTheme.h"
#include "terminal/core/config/StaleTempFiles.h"
#include "tests/fakes/TempDir.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class WindowLifeTest : public TWindowLogicTest {
protected:
  void SetUp() override {
    // HOME points at a fresh temporary directory before InitAppConfig runs, so the configuration
    // is read with that directory in place.
    setenv("HOME", Home.Path().c_str(), 1);
    InitAppConfig();
    TWindowLogicTest::SetUp();
    // Whatever InitAppConfig read is replaced by the defaults, so each test starts from
    // DefaultAppConfig.
    AppConfig = DefaultAppConfig();
  }
  // An ASSERT inside this helper ends only the helper; the calling test goes on after a failed
  // write.
  void WriteHistory(const std::string& text) { ASSERT_TRUE(WriteFileAtomic(HistoryFilePath(), text, 0644)); }
  TTempDir Home;
};

// Dark after Nord is a real change. StartChannelHistory deletes the history file, loads nothing,
// records Dark as the last theme, writes one notice line in the notice colour and saves
// settings.ini at once.
TEST_F(WindowLifeTest, ThemeChangeEmptiesChannelsAndDeletesTheHistory) {
  AppConfig.ColorTheme.Theme = "Dark";
  AppConfig.ColorTheme.LastAppliedTheme = "Nord";
  WriteHistory(R"([["from the old theme"]])");
  ApplyTheme(*State, *View);
  EXPECT_EQ(View->Colors, (std::vector<TColor>{0x000000, 0x101010, 0x101010, 0xFFFF00}));
  // The change is acted on here, not in ApplyTheme: the stored last theme Nord differs from Dark,
  // so the old lines never reach channel 0.
  StartChannelHistory(*State, *Output, *History, *View);
  EXPECT_FALSE(std::filesystem::exists(HistoryFilePath()));
  EXPECT_TRUE(Buffer(0).empty());
  EXPECT_EQ(AppConfig.ColorTheme.LastAppliedTheme, "Dark");
  EXPECT_EQ(View->MonitorTexts(),
            std::vector<std::string>{"[Theme] Farbschema gewechselt auf \"Dark\" – alle Kanäle geleert."});
  EXPECT_EQ(View->MonitorPane[0].Fore, ThemeColors.ColorTncNotice);
  std::string ini;
  ASSERT_TRUE(ReadWholeFile(DataDir + "settings.ini", ini));  // the new theme is recorded at once
  EXPECT_NE(ini.find("Dark"), std::string::npos);
}

// With equal theme and last theme the saved lines fill channel 0, the pane shows them, and the
// monitor stays silent.
TEST_F(WindowLifeTest, HistoryIsLoadedOrDeletedAtStart) {
  AppConfig.ColorTheme.Theme = AppConfig.ColorTheme.LastAppliedTheme = "Light";
  ApplyTheme(*State, *View);
  WriteHistory(R"([["eins", "zwei"]])");
  StartChannelHistory(*State, *Output, *History, *View);
  EXPECT_EQ(Buffer(0), (TTextLines{"eins", "zwei"}));
  ExpectPaneShowsBuffer();
  EXPECT_TRUE(View->MonitorPane.empty());

  // Clear at start: no theme change may delete the file first.
  Build(4);
  // Build resets AppConfig, so the theme fields are set again. The history file from the first
  // half is still on disk, so the clear setting has something to delete.
  AppConfig.ColorTheme.Theme = AppConfig.ColorTheme.LastAppliedTheme = "Light";
  AppConfig.Terminal.ClearChannels = true;
  ASSERT_TRUE(std::filesystem::exists(HistoryFilePath()));
  StartChannelHistory(*State, *Output, *History, *View);
  EXPECT_TRUE(Buffer(0).empty());
  EXPECT_FALSE(std::filesystem::exists(HistoryFilePath()));
  EXPECT_TRUE(View->MonitorPane.empty());  // no theme line: the clear setting did it
}

TEST_F(WindowLifeTest, SettingsThatCouldNotBeReadKeepTheHistory) {
  using namespace std::string_literals;
  const std::string settings = DataDir + "settings.ini";
  // Each lambda spoils settings.ini in its own way: a directory in its place, or a binary file
  // with a section header inside it.
  const std::function<void()> spoil[] = {
      [&] { std::filesystem::create_directories(settings + "/x"); },
      [&] { ASSERT_TRUE(WriteFileAtomic(settings, "\x7F" "ELF\0\0\0[Terminal_Colors]\n"s, 0600)); },
  };
  for (const auto& how : spoil) {
    std::error_code ec;
    // remove_all clears what the previous round left, whether that was a file or a directory.
    std::filesystem::remove_all(settings, ec);
    how();
    WriteHistory(R"([["bleibt"]])");
    InitAppConfig();  // the theme reads as default, the last theme as empty
    ASSERT_FALSE(SettingsReadAtStart());
    Build(4);
    AppConfig = DefaultAppConfig();
    StartChannelHistory(*State, *Output, *History, *View);
    // After a failed settings read the history is loaded and the file kept, with no theme notice.
    EXPECT_EQ(Buffer(0), (TTextLines{"bleibt"}));
    EXPECT_TRUE(std::filesystem::exists(HistoryFilePath()));
    EXPECT_TRUE(View->MonitorPane.empty());
    // The close writes the same lines back: nothing is lost at any start.
    ASSERT_TRUE(History->SaveChannelContents(HistoryFilePath()));
    std::string json;
    ASSERT_TRUE(ReadWholeFile(HistoryFilePath(), json));
    EXPECT_NE(json.find("bleibt"), std::string::npos);
  }
  // The spoiled file is removed and the configuration read again, so a readable state is left for
  // the tests that follow.
  std::error_code ec;
  std::filesystem::remove_all(settings, ec);
  InitAppConfig();
}

// A settings file reset by hand, or a Save folder copied alone to a new
// machine, says nothing of the theme the history was kept in: that is no
// change of theme, and the history stays.
TEST_F(WindowLifeTest, SettingsWithoutALastThemeKeepTheHistory) {
  const std::string settings = DataDir + "settings.ini";
  const struct {
    const char* name;
    const char* text;  // nullptr: no settings.ini at all
    const char* theme;
  } cases[] = {
      {"missing", nullptr, "Standard (VN)"},
      {"empty", "", "Standard (VN)"},
      {"without the key", "[Terminal_Colors]\nTheme=Nord\n", "Nord"},
      {"another section only", "[V24]\nPort=/dev/ttyS1\n", "Standard (VN)"},
  };
  // Each round starts from exactly the case's settings file, or none at all, and from a fresh
  // one-line history.
  for (const auto& c : cases) {
    std::error_code ec;
    std::filesystem::remove(settings, ec);
    if (c.text) {
      ASSERT_TRUE(WriteFileAtomic(settings, c.text, 0600)) << c.name;
    }
    WriteHistory(R"([["bleibt"]])");
    Build(4);
    // InitAppConfig runs after Build, because Build's reset of AppConfig would otherwise overwrite
    // what was read.
    InitAppConfig();
    ApplyTheme(*State, *View);
    StartChannelHistory(*State, *Output, *History, *View);
    EXPECT_EQ(Buffer(0), (TTextLines{"bleibt"})) << c.name;
    EXPECT_TRUE(std::filesystem::exists(HistoryFilePath())) << c.name;
    EXPECT_TRUE(View->MonitorPane.empty()) << c.name;
    // The theme in force is the one the next start compares with.
    EXPECT_EQ(AppConfig.ColorTheme.LastAppliedTheme, c.theme) << c.name;
    // SaveSettings must then write the theme in force as LastAppliedTheme, so the next start has a
    // known last theme to compare with.
    ASSERT_TRUE(SaveSettings()) << c.name;
    std::string ini;
    ASSERT_TRUE(ReadWholeFile(settings, ini));
    EXPECT_NE(ini.find(std::string("LastAppliedTheme=") + c.theme + "\n"), std::string::npos) << c.name;
  }
  // A last theme that is known and differs still empties the channels.
  ASSERT_TRUE(WriteFileAtomic(settings, "[Terminal_Colors]\nTheme=Nord\nLastAppliedTheme=Dark\n", 0600));
  // Here the file names Nord as the current theme and Dark as the last one. Even without
  // ApplyTheme, StartChannelHistory empties channel 0 and deletes the history.
  Build(4);
  InitAppConfig();
  StartChannelHistory(*State, *Output, *History, *View);
  EXPECT_TRUE(Buffer(0).empty());
  EXPECT_FALSE(std::filesystem::exists(HistoryFilePath()));
  std::error_code ec;
  std::filesystem::remove(settings, ec);
  InitAppConfig();
}

// The second entry, 5, is not a list of lines. The channel that parsed is loaded, and one notice
// names Kanal 2 and the kept copy. A monitor line starting with the history report is written, and
// the text stays as qso.json.bad.
TEST_F(WindowLifeTest, BrokenHistoryIsReportedAndKept) {
  AppConfig.ColorTheme.Theme = AppConfig.ColorTheme.LastAppliedTheme = "Light";
  WriteHistory("[[\"x\"], 5]");
  StartChannelHistory(*State, *Output, *History, *View);
  EXPECT_EQ(Buffer(0), (TTextLines{"x"}));
  ASSERT_EQ(View->Notices.size(), 1u);
  EXPECT_NE(View->Notices[0].find("Kanal 2"), std::string::npos);
  ASSERT_FALSE(View->MonitorPane.empty());  // a long path may wrap
  // Only the start of the first monitor line is checked, since the path in it can wrap onto more
  // lines.
  EXPECT_EQ(View->MonitorPane[0].Text.rfind("*** Kanalinhalte aus ", 0), 0u);
  EXPECT_TRUE(std::filesystem::exists(HistoryFilePath() + ".bad"));
  EXPECT_NE(View->Notices[0].find("qso.json.bad erhalten"), std::string::npos) << View->Notices[0];

  // A second broken history keeps the first one too.
  WriteHistory("kein json");
  // A second broken file must not overwrite the first copy. It is kept as .bad.2, the original
  // path is gone, and the notice names the .bad.2 file.
  Build(4);
  AppConfig.ColorTheme.Theme = AppConfig.ColorTheme.LastAppliedTheme = "Light";
  StartChannelHistory(*State, *Output, *History, *View);
  std::string first, second;
  ASSERT_TRUE(ReadWholeFile(HistoryFilePath() + ".bad", first));
  ASSERT_TRUE(ReadWholeFile(HistoryFilePath() + ".bad.2", second));
  EXPECT_EQ(first, "[[\"x\"], 5]");
  EXPECT_EQ(second, "kein json");
  EXPECT_FALSE(std::filesystem::exists(HistoryFilePath()));
  ASSERT_EQ(View->Notices.size(), 1u);
  EXPECT_NE(View->Notices[0].find("qso.json.bad.2 erhalten"), std::string::npos) << View->Notices[0];
}

// Only a theme that gives other colours than the last one is a change: a
// name the table does not know, or one with a blank at an end, gives the
// colours the history was kept in, and nothing is cleared.
TEST_F(WindowLifeTest, OnlyAThemeWithOtherColoursEmptiesTheChannels) {
  // Unknown names and names with blanks at an end resolve to the same colours as the last theme,
  // so they count as no change. 'Dark ' after Nord is a change, and the notice names the trimmed
  // Dark.
  const struct {
    const char* theme;
    const char* last;
    const char* changedTo;  // nullptr: no change
  } cases[] = {
      {"Foo", "Standard (VN)", nullptr},
      {"Standard (VN) ", "Standard (VN)", nullptr},
      {"Standard (VN)", "Foo", nullptr},
      {"", "Standard (VN)", nullptr},
      {" Nord\t", "Nord", nullptr},
      {"Nord", "Nord ", nullptr},
      {"terminal", "Standard (VN)", nullptr},  // case still counts
      {"Dark", "Foo", "Dark"},
      {"Dark ", "Nord", "Dark"},
      {"Standard (VN)", "Nord", "Standard (VN)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("'") + c.theme + "' after '" + c.last + "'");
    Build(4);
    AppConfig.ColorTheme.Theme = c.theme;
    AppConfig.ColorTheme.LastAppliedTheme = c.last;
    WriteHistory(R"([["vom letzten Lauf"]])");
    ApplyTheme(*State, *View);
    StartChannelHistory(*State, *Output, *History, *View);
    if (!c.changedTo) {
      EXPECT_EQ(Buffer(0), (TTextLines{"vom letzten Lauf"}));
      EXPECT_TRUE(View->MonitorPane.empty());
      // An unchanged start also leaves LastAppliedTheme as stored, even when that is an unknown
      // name or has a trailing blank.
      EXPECT_EQ(AppConfig.ColorTheme.LastAppliedTheme, c.last);
      continue;
    }
    EXPECT_TRUE(Buffer(0).empty());
    EXPECT_FALSE(std::filesystem::exists(HistoryFilePath()));
    // The notice quotes the trimmed name, so the case 'Dark ' reports Dark.
    EXPECT_EQ(View->MonitorTexts(), std::vector<std::string>{std::string("[Theme] Farbschema gewechselt auf \"") +
                                                             c.changedTo + "\" – alle Kanäle geleert."});
  }
}

// A directory stands where settings.ini belongs, so saving the changed theme must fail. Exactly
// one monitor line may give that failure's message.
TEST_F(WindowLifeTest, AThemeChangeWhoseSettingsCannotBeSavedSaysWhy) {
  Build(4);
  AppConfig.ColorTheme.Theme = "Dark";
  AppConfig.ColorTheme.LastAppliedTheme = "Nord";
  WriteHistory(R"([["vom letzten Lauf"]])");
  const std::string settings = DataDir + "settings.ini";
  ::unlink(settings.c_str());
  // unlink drops any existing settings file first, so mkdir can succeed and the save really meets
  // a directory.
  ASSERT_EQ(::mkdir(settings.c_str(), 0755), 0);
  ApplyTheme(*State, *View);
  StartChannelHistory(*State, *Output, *History, *View);
  const std::vector<std::string> monitor = View->MonitorTexts();
  EXPECT_EQ(std::count_if(monitor.begin(), monitor.end(),
                          [](const std::string& l) {
                            return l.rfind("*** Einstellungen konnten nicht gespeichert werden (settings.ini): ", 0) == 0;
                          }),
            1)
      << testing::PrintToString(monitor);
  ::rmdir(settings.c_str());
}

// A history kept elsewhere through a link is emptied there, by the clear
// setting as by a change of theme: the link stays, and what it leads to no
// longer holds the old lines (the next save writes there again).
TEST_F(WindowLifeTest, EmptyingAHistoryKeptAsALinkEmptiesItThroughTheLink) {
  // The target lies outside the save folder. It holds five channel lists, one more than the four
  // channels built, and the fifth holds text.
  const std::string target = Home.File("elsewhere/qso.json");
  std::filesystem::create_directories(Home.File("elsewhere"));
  const struct {
    const char* name;
    bool clearSetting;
    const char* theme;
  } cases[] = {
      {"clear at start", true, "Light"},
      {"change of theme", false, "Dark"},
      {"both", true, "Dark"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    std::filesystem::remove(HistoryFilePath(), ec);
    ASSERT_TRUE(WriteFileAtomic(target, R"([["alt"], ["auch alt"], [], [], ["verborgen"]])", 0644));
    // The history path was removed just above, so create_symlink does not fail on an entry left by
    // the previous round.
    std::filesystem::create_symlink(target, HistoryFilePath());
    Build(4);
    AppConfig.ColorTheme.Theme = c.theme;
    AppConfig.ColorTheme.LastAppliedTheme = "Light";
    AppConfig.Terminal.ClearChannels = c.clearSetting;
    ApplyTheme(*State, *View);
    StartChannelHistory(*State, *Output, *History, *View);
    // Emptying writes through the link instead of replacing it. The link stays, and the target
    // then holds four empty lists, so the fifth list's text is gone too.
    EXPECT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status(HistoryFilePath())));
    EXPECT_TRUE(Buffer(0).empty());
    std::string text;
    ASSERT_TRUE(ReadWholeFile(target, text));
    EXPECT_EQ(text, "[\n  [],\n  [],\n  [],\n  []\n]\n");
    // Text saved afterwards lands in the target, and none of the old lines, including the fifth
    // list's, come back.
    Output->AddChannelText(0, "neu\r", 1);
    ASSERT_TRUE(History->SaveChannelContents(HistoryFilePath()));
    ASSERT_TRUE(ReadWholeFile(target, text));
    EXPECT_NE(text.find("neu"), std::string::npos);
    EXPECT_EQ(text.find("alt"), std::string::npos);
    EXPECT_EQ(text.find("verborgen"), std::string::npos);
  }
}

// ClampChannelCount raises values below 1 to 1 and lowers values above 10 to 10. For a value that
// is too small, the notice also says the history of the other channels is kept. The integer
// extremes are checked only for the clamped count and for naming their value.
TEST_F(WindowLifeTest, AChannelCountOutsideTheRangeIsBroughtToTheNearerEndAndNamed) {
  const struct {
    int32_t configured, used;
    const char* notice;  // nullptr: none
  } cases[] = {
      {1, 1, nullptr},
      {4, 4, nullptr},
      {10, 10, nullptr},
      {0, 1,
       "*** MaxChannels=0 in settings.ini liegt außerhalb von 1 bis 10 - es gilt 1 Kanal; der Verlauf der "
       "übrigen Kanäle bleibt erhalten ***"},
      {-3, 1,
       "*** MaxChannels=-3 in settings.ini liegt außerhalb von 1 bis 10 - es gilt 1 Kanal; der Verlauf der "
       "übrigen Kanäle bleibt erhalten ***"},
      {11, 10, "*** MaxChannels=11 in settings.ini liegt außerhalb von 1 bis 10 - es gelten 10 Kanäle ***"},
      {999, 10, "*** MaxChannels=999 in settings.ini liegt außerhalb von 1 bis 10 - es gelten 10 Kanäle ***"},
      {INT32_MIN, 1, nullptr},
      {INT32_MAX, 10, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.configured);
    EXPECT_EQ(ClampChannelCount(c.configured), c.used);
    const std::string notice = ChannelCountNotice(c.configured);
    // A listed notice must match word for word. Without one, an in-range value must give an empty
    // notice, and an out-of-range value must at least name its own value.
    if (c.notice) EXPECT_EQ(notice, c.notice);
    else if (c.configured == c.used) EXPECT_TRUE(notice.empty());
    else EXPECT_NE(notice.find("MaxChannels=" + std::to_string(c.configured)), std::string::npos);
  }
}

// Only a known base name followed by .tmp and exactly six letters or digits goes. Five characters,
// a further suffix, a dash or another base name all stay.
TEST_F(WindowLifeTest, StaleTemporaryFilesOfOursGoAtStart) {
  const std::string junk = "x";
  for (const char* name : {"settings.ini.tmpAb12Cd", "settings.ini.tmpAb12C", "settings.ini.tmpAb12Cd.x",
                           "settings.ini.tmp-b12Cd", "other.ini.tmpAb12Cd"}) {
    ASSERT_TRUE(WriteFileAtomic(DataDir + name, junk, 0600));
  }
  ASSERT_TRUE(WriteFileAtomic(SaveDir + "qso.json.tmp9zZ9zZ", junk, 0600));
  std::filesystem::create_directories(SaveDir + "qso.json.tmpAAAAAA");  // not a file of ours
  RemoveOwnStaleTempFiles();
  auto exists = [](const std::string& p) { return std::filesystem::exists(p); };
  EXPECT_FALSE(exists(DataDir + "settings.ini.tmpAb12Cd"));
  EXPECT_FALSE(exists(SaveDir + "qso.json.tmp9zZ9zZ"));
  EXPECT_TRUE(exists(DataDir + "settings.ini.tmpAb12C"));
  EXPECT_TRUE(exists(DataDir + "settings.ini.tmpAb12Cd.x"));
  EXPECT_TRUE(exists(DataDir + "settings.ini.tmp-b12Cd"));
  EXPECT_TRUE(exists(DataDir + "other.ini.tmpAb12Cd"));
  EXPECT_TRUE(exists(SaveDir + "qso.json.tmpAAAAAA"));
}

// A kill between a write and its rename, in any folder the program writes
// whole files to: its own leftovers go and each is named; a look-alike
// stays, since it may be anybody's.
TEST_F(WindowLifeTest, EveryFolderOfOursIsClearedOfItsLeftoversAndEachIsNamed) {
  std::filesystem::create_directories(BBSDir);
  // In the mailbox folder these go: six-digit message names, with or without a leading dash,
  // counter.txt, and .usr names in upper case. notes.txt, a five-character suffix and a lower-case
  // .usr name stay. In SaveDir and DataDir only the listed base names go.
  const struct {
    std::string Path;
    bool Goes;
  } cases[] = {
      {BBSDir + "000022.txt.tmpQw3rTy", true},   // a message, whole but never renamed
      {BBSDir + "counter.txt.tmp0aZ9bY", true},
      {BBSDir + "DL1ABC-7.usr.tmpAb12Cd", true},
      {BBSDir + "-000003.txt.tmpAb12Cd", true},
      {BBSDir + "notes.txt.tmpAb12Cd", false},   // no name the mailbox writes
      {BBSDir + "000022.txt.tmpQw3rT", false},
      {BBSDir + "dl1abc.usr.tmpAb12Cd", false},
      {SaveDir + "mhlist.ini.tmpAb12Cd", true},
      {SaveDir + "sysop.ini.tmpAb12Cd", true},
      {SaveDir + "other.json.tmpAb12Cd", false},
      {DataDir + "ctext.txt.tmpAb12Cd", true},
      {DataDir + "info.txt.tmpAb12Cd", true},
      {DataDir + "notes.txt.tmpAb12Cd", false},
  };
  // Every case file gets the same 20 bytes (11 + 4 + 5), which is the count the report lines
  // quote.
  for (const auto& c : cases) ASSERT_TRUE(WriteFileAtomic(c.Path, "Von=DL1ABC\n---\nText\n", 0644)) << c.Path;
  // counter.txt exists but 000022.txt does not, and the two report lines checked below end
  // differently.
  ASSERT_TRUE(WriteFileAtomic(BBSDir + "counter.txt", "21\n", 0644));
  const std::vector<std::string> told = RemoveOwnStaleTempFiles();
  size_t going = 0;
  for (const auto& c : cases) {
    EXPECT_EQ(std::filesystem::exists(c.Path), !c.Goes) << c.Path;
    if (!c.Goes) continue;
    ++going;
    // Each removed file must appear in a report line as its path followed by " (", where its byte
    // count starts.
    EXPECT_TRUE(std::any_of(told.begin(), told.end(), [&](const std::string& l) { return l.find(c.Path + " (") != std::string::npos; }))
        << c.Path;
  }
  // There is one report per removed file and none for a file that stays.
  EXPECT_EQ(told.size(), going);
  const auto line = [&](const std::string& part) {
    const auto it = std::find_if(told.begin(), told.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
    return it == told.end() ? std::string() : *it;
  };
  EXPECT_EQ(line("000022.txt.tmp"), "*** Rest eines unterbrochenen Schreibvorgangs beim Start entfernt: " + BBSDir +
                                        "000022.txt.tmpQw3rTy (20 Bytes) - 000022.txt wurde nicht geschrieben ***");
  EXPECT_EQ(line("counter.txt.tmp"), "*** Rest eines unterbrochenen Schreibvorgangs beim Start entfernt: " + BBSDir +
                                         "counter.txt.tmp0aZ9bY (20 Bytes) - counter.txt ist in der zuletzt "
                                         "vollst\xC3\xA4ndig geschriebenen Fassung erhalten ***");
  // A second start finds nothing more to say.
  EXPECT_TRUE(RemoveOwnStaleTempFiles().empty());
}

// A reception cut short by a crash: the hidden data file and the empty
// reservation go at start; everything that merely looks alike stays.
TEST_F(WindowLifeTest, AutoBinLeftoversOfOursGoAtStart) {
  std::filesystem::create_directories(AutoBinDir);
  auto put = [](const std::string& name, const std::string& data) {
    ASSERT_TRUE(WriteFileAtomic(AutoBinDir + name, data, 0644));
  };
  put("ABC.TXT", "");                    // reservation with its .part: goes
  put(".ABC.TXT.Xy12Zq.part", "ab");
  put("FULL.TXT", "operator's");         // not empty: stays, its .part goes
  put(".FULL.TXT.aaaaaa.part", "x");
  put(".autobin.Q1w2E3.part", "long");   // long-name form: goes alone
  put("autobin", "");
  put("EMPTY.TXT", "");                  // empty, but no .part beside it
  put(".NOPE.TXT.abc.part", "x");        // not the pattern
  put(".NOPE.TXT.abc-ef.part", "x");
  put("NOPE.TXT.Xy12Zq.part", "x");
  std::filesystem::create_directories(AutoBinDir + "DIR");
  std::filesystem::create_directories(AutoBinDir + ".DIR.Xy12Zq.part");
  // A .part entry that is a directory or a symlink stays, and so does the link LNK.
  // .LNK.Xy12Zq.part is a regular file and goes.
  ASSERT_EQ(::symlink((AutoBinDir + "EMPTY.TXT").c_str(), (AutoBinDir + ".LINK.Xy12Zq.part").c_str()), 0);
  ASSERT_EQ(::symlink((AutoBinDir + "EMPTY.TXT").c_str(), (AutoBinDir + "LNK").c_str()), 0);
  put(".LNK.Xy12Zq.part", "x");

  // The reports are later compared as one ordered vector, so their order is fixed too. Only
  // ABC.TXT's empty reservation is named as removed, because FULL.TXT is not empty.
  const std::vector<std::string> told = RemoveOwnStaleTempFiles();
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(AutoBinDir)) left.push_back(e.path().filename().string());
  // directory_iterator gives no set order, so the names are sorted before they are compared.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{".DIR.Xy12Zq.part", ".LINK.Xy12Zq.part", ".NOPE.TXT.abc-ef.part",
                                            ".NOPE.TXT.abc.part", "DIR", "EMPTY.TXT", "FULL.TXT", "LNK",
                                            "NOPE.TXT.Xy12Zq.part", "autobin"}));
  std::string back;
  // FULL.TXT keeps its content even though its .part went.
  ASSERT_TRUE(ReadWholeFile(AutoBinDir + "FULL.TXT", back));
  EXPECT_EQ(back, "operator's");
  // Each cut reception is named by its file, on no channel.
  EXPECT_EQ(told, (std::vector<std::string>{
                      "*** Abgebrochener AutoBin-Empfang von ABC.TXT beim Start entfernt: " + AutoBinDir +
                          ".ABC.TXT.Xy12Zq.part (2 Bytes) und die leere Datei " + AutoBinDir +
                          "ABC.TXT - die Datei muss neu gesendet werden ***",
                      "*** Abgebrochener AutoBin-Empfang von FULL.TXT beim Start entfernt: " + AutoBinDir +
                          ".FULL.TXT.aaaaaa.part (1 Bytes) - die Datei muss neu gesendet werden ***",
                      "*** Abgebrochener AutoBin-Empfang von LNK beim Start entfernt: " + AutoBinDir +
                          ".LNK.Xy12Zq.part (1 Bytes) - die Datei muss neu gesendet werden ***",
                      "*** Abgebrochener AutoBin-Empfang beim Start entfernt: " + AutoBinDir +
                          ".autobin.Q1w2E3.part (4 Bytes) - die Datei muss neu gesendet werden ***",
                  }));
}

// A factory that throws leaves State->Driver empty. The exception text becomes a single [TNC]
// monitor line, and the program goes on.
TEST_F(WindowLifeTest, UnknownLinkKindLeavesNoDriverAndTheProgramGoesOn) {
  AppConfig.V24.Transport = 7;
  int calls = 0;
  TDriverFactory factory = [&](int32_t kind, const std::string&, int32_t) -> std::unique_ptr<ITerminalDriver> {
    ++calls;
    throw std::runtime_error("Unbekannter Transport: " + std::to_string(kind));
  };
  CreateDriver(*State, factory, *Output);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(State->Driver);
  EXPECT_EQ(View->MonitorTexts(), std::vector<std::string>{"[TNC] Unbekannter Transport: 7"});

  std::vector<TSentBlock> sent;
  // A working factory then installs a driver. From then on CreateDriver calls no factory, as the
  // unchanged call count shows.
  CreateDriver(*State, [&](int32_t, const std::string&, int32_t) {
    return std::make_unique<TFakeTerminalDriver>(&sent);
  }, *Output);
  ASSERT_TRUE(State->Driver);
  ITerminalDriver* first = State->Driver.get();
  CreateDriver(*State, factory, *Output);  // one exists: nothing
  EXPECT_EQ(State->Driver.get(), first);
  EXPECT_EQ(calls, 1);
}

// A rate the serial line cannot take opens it at 19200: said once, when
// the driver is made; a socket or a server has no rate to speak of.
TEST_F(WindowLifeTest, ABaudRateTheLineCannotTakeIsNamedWithTheRateUsed) {
  const struct {
    int32_t Kind;
    const char* Port;
    int32_t Baud;
    const char* Said;  // empty: nothing
  } cases[] = {
      {tkWA8DEDSerial, "/dev/ttyUSB0", 99999999,
       "[TNC] Baudrate 99999999 ist nicht einstellbar, die Leitung öffnet mit 19200 Baud"},
      {tkTNNSerial, "/dev/ttyUSB0", -1, "[TNC] Baudrate -1 ist nicht einstellbar, die Leitung öffnet mit 19200 Baud"},
      {tkAuto, "/dev/ttyS0", 230400, "[TNC] Baudrate 230400 ist nicht einstellbar, die Leitung öffnet mit 19200 Baud"},
      {tkWA8DEDSerial, "/dev/ttyUSB0", 9600, ""},
      {tkWA8DEDSerial, "/dev/ttyUSB0", 19200, ""},
      {tkTNNSocket, "/tmp/tnn.sock", 230400, ""},
      {tkAGWPE, "127.0.0.1:8000", 99999999, ""},
      {tkAuto, "127.0.0.1:8000", -1, ""},
  };
  // Serial kinds, and tkAuto with a device path, report a rate they cannot set. The socket and
  // AGWPE kinds, and tkAuto with host:port, say nothing whatever the rate.
  for (const auto& c : cases) {
    Build(4);
    AppConfig.V24.Transport = c.Kind;
    AppConfig.V24.Port = c.Port;
    AppConfig.V24.Baud = c.Baud;
    std::vector<TSentBlock> sent;
    CreateDriver(*State, [&](int32_t, const std::string&, int32_t) {
      return std::make_unique<TFakeTerminalDriver>(&sent);
    }, *Output);
    ASSERT_TRUE(State->Driver);
    const std::vector<std::string> said = *c.Said ? std::vector<std::string>{c.Said} : std::vector<std::string>{};
    EXPECT_EQ(View->MonitorTexts(), said) << c.Kind << " " << c.Baud;
  }
}

// A Baud in settings.ini that is no number reads as 19200, said in the same
// words with what the file held; a socket or a server has no rate to speak
// of, and once the settings were saved the file holds the number.
TEST_F(WindowLifeTest, ABaudThatIsNoNumberIsNamedWithTheRateUsed) {
  // A value too large to be a rate keeps its quoted text but is reported as not settable rather
  // than as no number.
  const struct {
    const char* Settings;
    const char* Said;  // empty: nothing
  } cases[] = {
      {"Transport=1\nPort=/dev/ttyUSB0\nBaud=abc\n",
       "[TNC] Baudrate \"abc\" in settings.ini ist keine Zahl, die Leitung \xC3\xB6" "ffnet mit 19200 Baud"},
      {"Transport=0\nPort=/dev/ttyS0\nBaud=\n",
       "[TNC] Baudrate \"\" in settings.ini ist keine Zahl, die Leitung \xC3\xB6" "ffnet mit 19200 Baud"},
      {"Transport=2\nPort=/dev/ttyS0\nBaud=99999999999\n",
       "[TNC] Baudrate \"99999999999\" in settings.ini ist nicht einstellbar, die Leitung \xC3\xB6"
       "ffnet mit 19200 Baud"},
      {"Transport=3\nPort=/tmp/tnn.sock\nBaud=abc\n", ""},
      {"Transport=0\nPort=127.0.0.1:8000\nBaud=abc\n", ""},
      {"Transport=1\nPort=/dev/ttyUSB0\nBaud=9600\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Settings);
    ASSERT_TRUE(WriteFileAtomic(DataDir + "settings.ini", std::string("[V24]\n") + c.Settings, 0600));
    // Each file is run twice. Right after LoadSettings the odd value is reported; when
    // SaveSettings runs between LoadSettings and CreateDriver, nothing may be said.
    for (const bool saved : {false, true}) {
      Build(4);
      LoadSettings();
      if (saved) {
        ASSERT_TRUE(SaveSettings());
      }
      std::vector<TSentBlock> sent;
      CreateDriver(*State, [&](int32_t, const std::string&, int32_t) {
        return std::make_unique<TFakeTerminalDriver>(&sent);
      }, *Output);
      ASSERT_TRUE(State->Driver);
      const bool says = *c.Said && !saved;
      EXPECT_EQ(View->MonitorTexts(), says ? std::vector<std::string>{c.Said} : std::vector<std::string>{}) << saved;
    }
  }
}

// The caption state is kept in State, so repeated calls with the same time step through the cycle.
// The time comes first and fourth, and the seventh call repeats the first.
TEST_F(WindowLifeTest, LogoCyclesThroughItsSixTexts) {
  const TLocalTime t{2024, 3, 7, 9, 5, 0, 0, 4};
  std::vector<std::string> seen;
  for (int i = 0; i < 7; ++i) seen.push_back(NextLogoCaption(*State, t));
  EXPECT_EQ(seen, (std::vector<std::string>{"09:05 Uhr", "PR-Terminal", "73 de Vantrelle", "09:05 Uhr",
                                            "07.03.2024", "Vantrelle 1.03b", "09:05 Uhr"}));
}

// Captions follow the stored kind number alone. Kind 4 gives the Direwolf/AGWPE wording, while
// kind 0 quotes the port even when it looks like host:port.
TEST_F(WindowLifeTest, TncMenuCaptionsFollowTheStoredLinkKind) {
  const auto agw = TncMenuCaptions(4, "127.0.0.1:8000");
  EXPECT_EQ(agw.Open, "Direwolf/AGWPE verbinden (127.0.0.1:8000)");
  EXPECT_EQ(agw.Close, "Direwolf/AGWPE trennen");
  EXPECT_EQ(agw.Reopen, "Direwolf/AGWPE neu verbinden");
  const auto serial = TncMenuCaptions(0, "127.0.0.1:8000");  // as stored, not as resolved
  EXPECT_EQ(serial.Open, "TNC Verbindung \"127.0.0.1:8000\" öffnen");
  EXPECT_EQ(serial.Close, "TNC Verbindung \"127.0.0.1:8000\" trennen");
  EXPECT_EQ(serial.Reopen, "TNC auf \"127.0.0.1:8000\" neu verbinden");
}

TEST_F(WindowLifeTest, CloseKeepsTheWindowFieldsInTheSettings) {
  State->CurrentChannel = 2;
  State->LastConnectCall = "DB0ABC";
  State->BeaconInterval = 15;
  // Besides the rectangle, the splitter value and the two flags, this also copies the current
  // channel, the last connect call and the beacon interval from State into AppConfig.
  StoreWindowSettings(*State, {10, 20, 1400, 800}, 1, true, false);
  EXPECT_EQ(AppConfig.FensterPos.Width, 1400);
  EXPECT_EQ(AppConfig.Terminal.SplitterHeight, 1);
  EXPECT_EQ(AppConfig.Terminal.LastChannel, 2);
  EXPECT_EQ(AppConfig.Terminal.LastConnectCall, "DB0ABC");
  EXPECT_EQ(AppConfig.Terminal.BeaconInterval, 15);
  EXPECT_TRUE(AppConfig.Terminal.Echo);
  EXPECT_FALSE(AppConfig.Terminal.RemoteEnabled);
}

// Twenty requests for one file start a single player, because the first has not ended. A second
// file starts its own player, and a missing file starts none. Once the first player's exit
// callback runs, the file may play again.
TEST(SoundPlayerTest, OnePlayerRunsPerFile) {
  TTempDir dir;
  const std::string klick = dir.File("klick.wav"), ding = dir.File("dingdong.wav");
  ASSERT_TRUE(WriteFileAtomic(klick, "RIFF", 0644));
  ASSERT_TRUE(WriteFileAtomic(ding, "RIFF", 0644));
  std::vector<std::vector<std::string>> started;
  std::vector<std::function<void()>> running;
  TSoundPlayer player([&](const std::string& program, const std::vector<std::string>& args,
                          std::function<void()> onExit) {
    std::vector<std::string> call{program};
    call.insert(call.end(), args.begin(), args.end());
    started.push_back(call);
    running.push_back(std::move(onExit));
    return true;
  });
  for (int i = 0; i < 20; ++i) player.PlaySound(klick);  // a burst of packets
  player.PlaySound(ding);
  player.PlaySound(dir.File("missing.wav"));
  ASSERT_EQ(started.size(), 2u);
  EXPECT_EQ(started[0], (std::vector<std::string>{"aplay", "-q", klick}));
  running[0]();  // the first player ends
  player.PlaySound(klick);
  EXPECT_EQ(started.size(), 3u);
}

// A start that returns false leaves the file free, so every later request tries again.
TEST(SoundPlayerTest, FailedStartDoesNotBlockTheFile) {
  TTempDir dir;
  const std::string klick = dir.File("klick.wav");
  ASSERT_TRUE(WriteFileAtomic(klick, "RIFF", 0644));
  int tries = 0;
  TSoundPlayer player([&](const std::string&, const std::vector<std::string>&, std::function<void()>) {
    ++tries;
    return false;
  });
  player.PlaySound(klick);
  player.PlaySound(klick);
  EXPECT_EQ(tries, 2);
}

// A real program is started, and its end triggers the callback. The loop waits at most 1000 × 10
// ms, about ten seconds. A program that cannot be started makes the call return false.
TEST(SoundPlayerTest, RealProcessIsWatchedUntilItEnds) {
  std::atomic<bool> ended{false};
  ASSERT_TRUE(StartWatchedProcess("true", {}, [&] { ended = true; }));
  for (int i = 0; i < 1000 && !ended; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(ended);
  EXPECT_FALSE(StartWatchedProcess("/nonexistent/player", {}, [] {}));
}

}  // namespace

namespace {

// Lines written before any theme are recoloured when ApplyTheme runs. Each keeps its role (alert,
// log text, received text) and takes that role's colour and the pane's background from the new
// theme.
TEST_F(WindowLifeTest, LinesWrittenBeforeTheThemeTakeItsColours) {
  ThemeColors = ThemeColorsFor("Standard (VN)");  // in force before any theme
  Output->AddMonitorLine("[TNC] Unbekannter Transport: 9", ThemeColors.ColorMonitorAlert);
  Output->AddMonitorLine("[TNC] Port ist bereits offen.", ThemeColors.ColorLogText);
  Output->AddChannelText(0, "hallo\r", ThemeColors.ColorRxText);
  AppConfig.ColorTheme.Theme = "Dark";
  ApplyTheme(*State, *View);
  const TThemeColors dark = ThemeColorsFor("Dark");
  ASSERT_EQ(View->MonitorPane.size(), 2u);
  EXPECT_EQ(View->MonitorPane[0].Fore, dark.ColorMonitorAlert);
  EXPECT_EQ(View->MonitorPane[0].Back, dark.ColorMonitorBack);
  // Standard gives the log text the channel background's value: the text
  // role wins, the line stays readable.
  EXPECT_EQ(View->MonitorPane[1].Fore, dark.ColorLogText);
  EXPECT_EQ(Colors(0).GetLineForeground(0), dark.ColorRxText);
  EXPECT_EQ(Colors(0).GetLineBackground(0), dark.ColorChannelBack);
  // The channel pane must show the recoloured buffer exactly.
  ExpectPaneShowsBuffer();
}

}  // namespace

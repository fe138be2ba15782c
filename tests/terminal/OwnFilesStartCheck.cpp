// The whole program, offscreen, started over the operator's files as they
// turn up on real machines: settings reset by hand, a huge history, files
// kept as links (and dangling ones), a folder where the MHeard list should
// be. Each start has a history from the run before; after it the history
// is shown and kept, links are links, and damage is named in the monitor.
// The start times and what was left on disk go to the test's output.
#include "common/AtomicFile.h"
#include "terminal/core/config/uAppConfig.h"
#include "terminal/core/connect/MHeardList.h"
#include "terminal/core/window/HistoryStart.h"
#include "terminal/gui/ProgramBody.h"
#include "terminal/gui/uVantrelle.h"
#include "tests/fakes/FakeTnc.h"
#include "tests/fakes/TempDir.h"
#include "tests/fakes/WholeProgramConfig.h"
#include "tests/terminal/PolledProgramRun.h"

#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

namespace fs = std::filesystem;
using TSteady = std::chrono::steady_clock;

double Seconds(TSteady::time_point from) { return std::chrono::duration<double>(TSteady::now() - from).count(); }

bool IsLink(const std::string& path) { return fs::is_symlink(fs::symlink_status(path)); }

std::string Read(const std::string& path) {
  std::string s;
  ReadWholeFile(path, s);
  return s;
}

bool Has(const TTextLines& lines, const std::string& part) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

// One line object as the program writes it.
std::string LineJson(const std::string& text) {
  return "    {\n      \"text\": \"" + text + "\",\n      \"bg\": \"C0C0C0\",\n      \"fg\": \"000000\"\n    }";
}

// channels x lines, the last line of channel c being "Verlauf c-<lines-1>".
std::string HistoryJson(int channels, int lines) {
  std::string out = "[\n";
  for (int c = 0; c < channels; ++c) {
    out += "  [\n";
    for (int i = 0; i < lines; ++i) {
      out += LineJson("Verlauf " + std::to_string(c + 1) + "-" + std::to_string(i) +
                      (lines > 1000 ? " de DL9TST ........" : ""));
      out += i + 1 < lines ? ",\n" : "\n";
    }
    out += c + 1 < channels ? "  ],\n" : "  ]\n";
  }
  return out + "]\n";
}

struct TStartResult {
  double ShownSeconds = -1;  // from the program's start to the window shown with its history
  TTextLines Channel1, Monitor;
  std::vector<std::string> CloseQuestions;  // each answered "Trotzdem beenden"
};

// Runs the program; step (every 20 ms once shown) says when to close.
TStartResult Start(const std::function<bool(TVantrelleForm&)>& step = {}, int limitMs = 20000) {
  TStartResult r;
  const auto start = TSteady::now();
  TSteady::time_point shown;
  RunProgramPolled({[&](TVantrelleForm& form) {
                      r.ShownSeconds = Seconds(start);
                      form.AskCloseWrite = [&r](const std::string& q) {
                        r.CloseQuestions.push_back(q);
                        return TCloseWriteAnswer::EndWithout;
                      };
                      shown = TSteady::now();
                    },
                    [&](TVantrelleForm& form) { return !step || step(form) || Seconds(shown) * 1000 >= limitMs; },
                    [&](TVantrelleForm& form) {
                      r.Channel1 = form.State().Channel(0).ChannelBuffers;
                      r.Monitor = form.State().MonitorLines;
                    },
                    {}});
  return r;
}

class OwnFilesStart : public testing::Test {
protected:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("HOME", Home.Path().c_str(), 1);
    InitAppConfig();
    AppConfig.V24.Port = Home.File("no-tnc");  // no link: the start only
    AppConfig.V24.Transport = tkWA8DEDSerial;
    AppConfig.TNC.MyCall = "DL9TST";
    ASSERT_TRUE(SaveSettings());
    ASSERT_TRUE(WriteFileAtomic(HistoryFilePath(), HistoryJson(4, 3), 0644));
    fs::create_directories(Home.File("elsewhere"));
  }
  std::string Settings() const { return DataDir + "settings.ini"; }
  // The history of the run before is shown and written back.
  void ExpectHistoryShownAndKept(const TStartResult& r, const std::string& what,
                                 const std::string& last = "Verlauf 1-2") {
    ASSERT_FALSE(r.Channel1.empty()) << what;
    EXPECT_EQ(r.Channel1.back(), last) << what;
    EXPECT_NE(Read(HistoryFilePath()).find("\"" + last + "\""), std::string::npos) << what;
    EXPECT_FALSE(Has(r.Monitor, "Farbschema gewechselt")) << what;
  }
  void Report(const std::string& what, const TStartResult& r) {
    std::printf("%-44s start %.2f s; on disk:", what.c_str(), r.ShownSeconds);
    for (const std::string& f : {Settings(), HistoryFilePath(), MHeardFilePath(), DataDir + "ctext.txt"}) {
      std::error_code ec;
      const auto st = fs::symlink_status(f, ec);
      std::printf(" %s=%s", fs::path(f).filename().c_str(),
                  st.type() == fs::file_type::not_found ? "-"
                  : fs::is_symlink(st)                  ? "link"
                  : fs::is_directory(st)                ? "folder"
                                                        : std::to_string(fs::file_size(f, ec)).c_str());
    }
    std::printf("\n");
    for (const auto& l : r.Monitor) std::printf("    | %s\n", l.c_str());
  }
  TTempDir Home;
};

TEST_F(OwnFilesStart, SettingsWithoutALastThemeKeepTheHistory) {
  const struct {
    const char* name;
    std::function<void(const std::string&)> spoil;
  } cases[] = {
      {"settings.ini removed", [](const std::string& s) { fs::remove(s); }},
      {"settings.ini empty", [](const std::string& s) { ASSERT_TRUE(WriteFileAtomic(s, "", 0600)); }},
      {"settings.ini without LastAppliedTheme",
       [](const std::string& s) { ASSERT_TRUE(WriteFileAtomic(s, "[Terminal_Colors]\nTheme=Nord\n", 0600)); }},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(WriteFileAtomic(HistoryFilePath(), HistoryJson(4, 3), 0644));
    c.spoil(Settings());
    const TStartResult r = Start();
    Report(c.name, r);
    ExpectHistoryShownAndKept(r, c.name);
    EXPECT_LT(r.ShownSeconds, 10.0) << c.name;  // catches a hang, not a figure
  }
}

// The process's peak resident memory so far, in MiB.
long PeakMiB() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long kib = -1;
  while (std::fgets(line, sizeof line, f)) {
    if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
  }
  std::fclose(f);
  return kib < 0 ? -1 : kib / 1024;
}

TEST_F(OwnFilesStart, AHugeHistoryStartsAtOnceAndKeepsWhatTheChannelsShow) {
  {
    // Written channel by channel, so the test's own peak stays low.
    std::FILE* f = std::fopen(HistoryFilePath().c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("[\n", f);
    for (int c = 0; c < 4; ++c) {
      std::string channel = HistoryJson(1, 160000);
      channel = channel.substr(2, channel.size() - 5);  // without the root's brackets
      std::fputs(channel.c_str(), f);
      std::fputs(c + 1 < 4 ? ",\n" : "\n", f);
    }
    std::fputs("]\n", f);
    std::fclose(f);
  }
  const auto bytes = fs::file_size(HistoryFilePath());
  const long peakBefore = PeakMiB();
  const TStartResult r = Start();
  const long peakAfter = PeakMiB();
  Report("qso.json of " + std::to_string(bytes >> 20) + " MiB, 4 x 160000 lines", r);
  std::printf("    peak memory %ld MiB before the start, %ld MiB after it\n", peakBefore, peakAfter);
  ExpectHistoryShownAndKept(r, "huge", "Verlauf 1-159999 de DL9TST ........");
  EXPECT_EQ(r.Channel1.size(), 300u);
  EXPECT_EQ(r.Channel1.front(), "Verlauf 1-159700 de DL9TST ........");
  EXPECT_LT(fs::file_size(HistoryFilePath()), 1u << 20);
#ifdef NDEBUG
  // Time is held to account in optimised builds only: under the sanitizers
  // the same parse costs about forty times as much.
  EXPECT_LT(r.ShownSeconds, 10.0);
#endif
}

// The monitor's text with its wrapped lines joined again.
bool Says(const TTextLines& monitor, const std::string& part) {
  std::string all;
  for (const auto& l : monitor) all += l;
  return all.find(part) != std::string::npos;
}

// The channels qso.json holds.
size_t HistoryChannels(const std::string& path) {
  try {
    return nlohmann::json::parse(Read(path)).size();
  } catch (const std::exception&) {
    return 0;
  }
}

// Each start over a ten-channel history with settings.ini as it turns up:
// whatever the count the window runs with, the close writes all ten back.
TEST_F(OwnFilesStart, OddChannelCountsThemesAndSettingsKeepEveryChannelsHistory) {
  using namespace std::string_literals;
  const struct {
    const char* name;
    std::function<void()> settings;
    size_t shown;
    const char* monitor;  // what the monitor must say; nullptr: nothing of it
  } cases[] = {
      {"MaxChannels=0", [] { AppConfig.Terminal.MaxChannels = 0; }, 1, "MaxChannels=0 in settings.ini"},
      {"MaxChannels=11", [] { AppConfig.Terminal.MaxChannels = 11; }, 10, "MaxChannels=11 in settings.ini"},
      {"MaxChannels=999", [] { AppConfig.Terminal.MaxChannels = 999; }, 10, "MaxChannels=999 in settings.ini"},
      {"MaxChannels=-3", [] { AppConfig.Terminal.MaxChannels = -3; }, 1, "MaxChannels=-3 in settings.ini"},
      {"Theme=Foo", [] { AppConfig.ColorTheme.Theme = "Foo"; }, 4, nullptr},
      {"Theme=\"Standard (VN) \"", [] { AppConfig.ColorTheme.Theme = "Standard (VN) "; }, 4, nullptr},
      {"settings.ini no text", {}, 4, "ist keine Textdatei"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WriteFileAtomic(HistoryFilePath(), HistoryJson(10, 3), 0644));
    InitAppConfig();
    AppConfig = DefaultAppConfig();
    AppConfig.V24.Port = Home.File("no-tnc");
    AppConfig.V24.Transport = tkWA8DEDSerial;
    AppConfig.TNC.MyCall = "DL9TST";
    AppConfig.ColorTheme.LastAppliedTheme = "Standard (VN)";
    if (c.settings) {
      c.settings();
      ASSERT_TRUE(SaveSettings());
    } else {
      ASSERT_TRUE(WriteFileAtomic(Settings(), "\x7F" "ELF\2\1\1\0\0\0[TNC]\n"s, 0600));
    }
    size_t shown = 0;
    const TStartResult r = Start([&](TVantrelleForm& f) {
      shown = static_cast<size_t>(f.State().ChannelCount);
      return true;
    });
    Report(c.name, r);
    std::printf("    %zu channels shown, qso.json holds %zu after the close\n", shown,
                HistoryChannels(HistoryFilePath()));
    EXPECT_EQ(shown, c.shown);
    ExpectHistoryShownAndKept(r, c.name);
    EXPECT_EQ(HistoryChannels(HistoryFilePath()), 10u);
    EXPECT_NE(Read(HistoryFilePath()).find("\"Verlauf 10-2\""), std::string::npos);
    if (c.monitor) {
      EXPECT_TRUE(Says(r.Monitor, c.monitor));
    }
    EXPECT_EQ(Says(r.Monitor, "MaxChannels="), std::string(c.name).rfind("MaxChannels", 0) == 0);
  }
  std::error_code ec;
  fs::remove(Settings(), ec);
}

// With "clear channels at start" set, a history kept elsewhere is emptied
// where it is; the link stays and this run's lines are written there.
TEST_F(OwnFilesStart, ClearingAHistoryKeptAsALinkEmptiesTheFileItLeadsTo) {
  const std::string target = Home.File("elsewhere/qso.json");
  ASSERT_TRUE(WriteFileAtomic(target, HistoryJson(10, 3), 0644));
  fs::remove(HistoryFilePath());
  fs::create_symlink(target, HistoryFilePath());
  AppConfig.Terminal.ClearChannels = true;
  ASSERT_TRUE(SaveSettings());
  bool written = false;
  const TStartResult r = Start([&](TVantrelleForm& f) {
    if (!written) f.AddChannelText(0, "dieser Lauf\r", ThemeColors.ColorRxText);
    written = true;
    return true;
  });
  Report("qso.json as a link, clear at start", r);
  std::printf("    the file it leads to: %zu bytes, %zu channels\n", static_cast<size_t>(fs::file_size(target)),
              HistoryChannels(target));
  EXPECT_EQ(r.Channel1, (TTextLines{"dieser Lauf"}));
  EXPECT_TRUE(IsLink(HistoryFilePath()));
  const std::string kept = Read(target);
  EXPECT_EQ(kept.find("Verlauf"), std::string::npos);
  EXPECT_NE(kept.find("dieser Lauf"), std::string::npos);
  EXPECT_FALSE(fs::exists(SaveDir + "qso.json.bad"));
}

// A history whose line is one array of numbers the size of the largest
// file read: the start names the damage at once and keeps the file aside.
TEST_F(OwnFilesStart, AHistoryLineOfAHugeArrayIsDamageFoundAtOnce) {
  {
    std::FILE* f = std::fopen(HistoryFilePath().c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("[\n  [\n    [", f);
    const std::string piece = [] {
      std::string p;
      for (int i = 0; i < 32768; ++i) p += "1,";
      return p;
    }();
    const size_t target = TChannelHistory::kMaxFileBytes - (size_t{1} << 20);
    for (size_t written = 0; written < target; written += piece.size()) std::fputs(piece.c_str(), f);
    std::fputs("1]\n  ]\n]\n", f);
    std::fclose(f);
  }
  const auto bytes = fs::file_size(HistoryFilePath());
  // The peak from here on: the other starts of this program run before.
  if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
  const long peakBefore = PeakMiB();
  const TStartResult r = Start();
  const long peakAfter = PeakMiB();
  Report("qso.json of " + std::to_string(bytes >> 20) + " MiB, one array line", r);
  std::printf("    peak memory %ld MiB before the start, %ld MiB after it\n", peakBefore, peakAfter);
  EXPECT_TRUE(Says(r.Monitor, "Kanal 1 enthält eine zu lange Zeile"));
  EXPECT_TRUE(Says(r.Monitor, "qso.json.bad"));
  EXPECT_TRUE(r.Channel1.empty());
  EXPECT_EQ(fs::file_size(SaveDir + "qso.json.bad"), bytes);
  EXPECT_LT(fs::file_size(HistoryFilePath()), 1u << 10);
#ifdef NDEBUG
  EXPECT_LT(r.ShownSeconds, 10.0);  // catches reading it whole, not a figure
  if (peakBefore > 0) {
    EXPECT_LT(peakAfter - peakBefore, 400);
  }
#endif
}

TEST_F(OwnFilesStart, FilesKeptAsLinksStayLinks) {
  const std::string mhlist = MHeardFilePath();
  const struct {
    const char* name;
    std::string link;
    bool dangling;
  } cases[] = {
      {"settings.ini as a link", Settings(), false},
      {"settings.ini as a dangling link", Settings(), true},
      {"qso.json as a link", HistoryFilePath(), false},
      {"qso.json as a dangling link", HistoryFilePath(), true},
      {"mhlist.ini as a link", mhlist, false},
      {"mhlist.ini as a dangling link", mhlist, true},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string target = Home.File("elsewhere/file" + std::to_string(n++));
    ASSERT_TRUE(WriteFileAtomic(HistoryFilePath(), HistoryJson(4, 3), 0644));
    if (!c.dangling && c.link == mhlist) {
      ASSERT_TRUE(WriteFileAtomic(mhlist, "[Other]\nKeep=1\n", 0644));
    }
    if (!c.dangling) fs::rename(c.link, target);
    std::error_code ec;
    fs::remove(c.link, ec);
    fs::create_symlink(target, c.link);
    const TStartResult r = Start();
    Report(c.name, r);
    EXPECT_TRUE(IsLink(c.link)) << c.name;
    EXPECT_TRUE(fs::is_regular_file(target)) << c.name;
    if (c.link == HistoryFilePath() && c.dangling) {
      // The history of the run before was the link's: nothing to show, and
      // this run's (empty) channels are written where it points.
      EXPECT_NE(Read(target).find("[\n  []"), std::string::npos) << c.name;
    } else {
      ExpectHistoryShownAndKept(r, c.name);
    }
    if (c.link == Settings()) {
      EXPECT_NE(Read(target).find("LastAppliedTheme="), std::string::npos) << c.name;
    }
    if (c.link == mhlist && !c.dangling) {
      EXPECT_NE(Read(target).find("[Other]\nKeep=1\n"), std::string::npos) << c.name;
    }
    // Back to a plain file for the next case.
    fs::remove(c.link, ec);
    fs::rename(target, c.link, ec);
  }
}

// A station connects: the greeting is read from a dangling ctext.txt, which
// gets its file with the default there; the link stays.
TEST_F(OwnFilesStart, ADanglingGreetingGetsItsFileAndStaysALink) {
  TFakeTnc tnc;
  ASSERT_TRUE(tnc.Start());
  ConfigureForFakeTnc(Home.Path(), tnc.Path());
  ASSERT_TRUE(SaveSettings());
  const std::string ctext = DataDir + "ctext.txt", target = Home.File("elsewhere/ctext.txt");
  fs::create_symlink(target, ctext);
  bool asked = false;
  const TStartResult r = Start([&](TVantrelleForm& f) {
    if (!asked && Has(f.State().MonitorLines, "*** TNC verbunden")) {
      tnc.With([](TFakeTncEngine& e) { e.RemoteConnect(1, "N0BBB"); });
      asked = true;
    }
    return asked && tnc.With([](TFakeTncEngine& e) { return !e.Infos(1).empty(); });
  });
  Report("dangling ctext.txt, a station connects", r);
  EXPECT_TRUE(asked);
  EXPECT_TRUE(IsLink(ctext));
  EXPECT_NE(Read(target).find("Willkommen %REMOTECALL%"), std::string::npos);
  ExpectHistoryShownAndKept(r, "ctext", r.Channel1.empty() ? "" : r.Channel1.back());
}

// Named in the monitor in a quiet start and in one whose TNC brings a
// burst of monitored frames at once.
TEST_F(OwnFilesStart, AFolderInPlaceOfTheMHeardListIsNamedInTheMonitor) {
  fs::create_directories(MHeardFilePath() + "/x");
  const TStartResult quiet = Start();
  Report("a folder in place of mhlist.ini", quiet);
  EXPECT_TRUE(Has(quiet.Monitor, "mhlist.ini kann nicht gelesen werden: Ist ein Verzeichnis"));
  // The close asks about it once, and leaves the folder when told to end.
  ASSERT_EQ(quiet.CloseQuestions.size(), 1u);
  EXPECT_EQ(quiet.CloseQuestions[0].rfind("Die Datei " + MHeardFilePath() + " konnte nicht geschrieben werden:", 0), 0u);
  EXPECT_TRUE(fs::is_directory(MHeardFilePath() + "/x"));
  ExpectHistoryShownAndKept(quiet, "mhlist folder");

  TFakeTnc tnc;
  ASSERT_TRUE(tnc.Start());
  ConfigureForFakeTnc(Home.Path(), tnc.Path());
  ASSERT_TRUE(SaveSettings());
  bool queued = false;
  const TStartResult busy = Start([&](TVantrelleForm& f) {
    if (!queued && Has(f.State().MonitorLines, "*** TNC verbunden")) {
      tnc.With([](TFakeTncEngine& e) {
        for (int i = 0; i < 200; ++i) e.QueueMonitor("fm DL" + std::to_string(i) + "X to CQ ctl UI^", "frame " + std::to_string(i));
      });
      queued = true;
    }
    return queued && Has(f.State().MonitorLines, "frame 199");
  });
  std::printf("busy start: %zu monitor lines, the first %s\n", busy.Monitor.size(),
              busy.Monitor.empty() ? "-" : busy.Monitor.front().c_str());
  EXPECT_TRUE(queued);
  EXPECT_TRUE(Has(busy.Monitor, "frame 199"));
  EXPECT_TRUE(Has(busy.Monitor, "mhlist.ini kann nicht gelesen werden"));
}

}  // namespace

// The whole program, offscreen, against FakeTnc, started over files that a
// Windows editor or a kill left behind: a settings.ini with a byte-order
// mark, the temporary files of a mailbox write and a cut AutoBin
// reception. What the TNC got, what the monitor said and what was left on
// disk go to the test's output.
#include "common/AtomicFile.h"
#include "terminal/core/config/uAppConfig.h"
#include "terminal/gui/ProgramBody.h"
#include "terminal/gui/uVantrelle.h"
#include "tests/fakes/FakeTnc.h"
#include "tests/fakes/TempDir.h"
#include "tests/fakes/WholeProgramConfig.h"
#include "tests/terminal/PolledProgramRun.h"

#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

namespace fs = std::filesystem;

std::string Read(const std::string& path) {
  std::string s;
  ReadWholeFile(path, s);
  return s;
}

// The monitor wraps long lines at its width: searched as one text.
bool Has(const TTextLines& lines, const std::string& part) {
  std::string all;
  for (const auto& l : lines) all += l;
  return all.find(part) != std::string::npos;
}

// Runs the program until step (every 20 ms once shown) says to close, at
// most limitMs; returns the monitor's lines at the close.
TTextLines RunProgram(const std::function<bool(TVantrelleForm&)>& step, int limitMs = 20000) {
  TTextLines monitor;
  int elapsed = 0;
  RunProgramPolled({{},
                    [&](TVantrelleForm& form) {
                      elapsed += 20;
                      return step(form) || elapsed >= limitMs;
                    },
                    [&](TVantrelleForm& form) { monitor = form.State().MonitorLines; },
                    {}});
  return monitor;
}

void Print(const char* what, const TTextLines& monitor) {
  std::printf("%s: the monitor said\n", what);
  for (const auto& l : monitor) std::printf("    | %s\n", l.c_str());
}

void PrintFolder(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  std::printf("    %s holds:", dir.c_str());
  for (const auto& n : names) {
    std::error_code ec;
    std::printf(" %s (%lld)", n.c_str(), static_cast<long long>(fs::is_regular_file(dir + n) ? fs::file_size(dir + n, ec) : -1));
  }
  std::printf("\n");
}

class StoreFaultsStart : public testing::Test {
protected:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ASSERT_TRUE(Tnc.Start());
    ConfigureForFakeTnc(Home.Path(), Tnc.Path());
    ASSERT_TRUE(SaveSettings());
  }
  bool TncGot(const std::string& cmd) {
    return Tnc.With([&](TFakeTncEngine& e) {
      const auto& c = e.Commands(0);
      return std::find(c.begin(), c.end(), cmd) != c.end();
    });
  }
  std::vector<std::string> CallsSent() {
    return Tnc.With([&](TFakeTncEngine& e) {
      std::vector<std::string> out;
      for (const auto& c : e.Commands(0))
        if (c.rfind("I ", 0) == 0) out.push_back(c);
      return out;
    });
  }
  TTempDir Home;
  TFakeTnc Tnc;
};

TEST_F(StoreFaultsStart, ASettingsFileWithAByteOrderMarkPutsTheOperatorsCallOnAir) {
  const std::string settings = DataDir + "settings.ini";
  ASSERT_TRUE(WriteFileAtomic(settings,
                              "\xEF\xBB\xBF[TNC]\r\nMyCall=DL9TST\r\n[V24]\r\nPort=" + Tnc.Path() +
                                  "\r\nTransport=1\r\n",
                              0600));
  const TTextLines monitor = RunProgram([&](TVantrelleForm&) { return TncGot("Y 4") && !CallsSent().empty(); });
  Print("settings.ini with a byte-order mark", monitor);
  const auto calls = CallsSent();
  std::printf("    the TNC got:");
  for (const auto& c : calls) std::printf(" \"%s\"", c.c_str());
  const std::string after = Read(settings);
  std::printf("\n    settings.ini afterwards: %zu bytes, [TNC] %s, starts with the mark: %s\n", after.size(),
              after.find("[TNC]") == after.rfind("[TNC]") ? "once" : "twice",
              after.starts_with("\xEF\xBB\xBF") ? "yes" : "no");
  EXPECT_EQ(calls, std::vector<std::string>{"I DL9TST"});
  EXPECT_EQ(after.find("[TNC]"), after.rfind("[TNC]"));
  EXPECT_TRUE(after.starts_with("\xEF\xBB\xBF[TNC]\nMyCall=DL9TST\n"));
}

// A kill between a write's temporary file and its rename, as the writer
// leaves it: a whole new message and the counter in the mailbox, and a
// reception cut short in AutoBin.
TEST_F(StoreFaultsStart, LeftoversOfAKillAreNamedAndGoneAfterTheNextStart) {
  fs::create_directories(BBSDir);
  ASSERT_TRUE(WriteFileAtomic(BBSDir + "000021.txt", "Von=DL1ABC\nAn=DL9TST\nBetreff=alt\n---\nalt\n", 0644));
  ASSERT_TRUE(WriteFileAtomic(BBSDir + "counter.txt", "21\n", 0644));
  ASSERT_TRUE(WriteFileAtomic(BBSDir + "000022.txt.tmpQw3rTy",
                              "Von=DL9TST\nAn=DL1ABC\nBetreff=neu\nDatum=17.12.2026 14:00\nGelesen=False\n---\nneu\n", 0644));
  ASSERT_TRUE(WriteFileAtomic(BBSDir + "counter.txt.tmp0aZ9bY", "22\n", 0644));
  ASSERT_TRUE(WriteFileAtomic(AutoBinDir + "BILD.JPG", "", 0644));
  ASSERT_TRUE(WriteFileAtomic(AutoBinDir + ".BILD.JPG.Xy12Zq.part", std::string(4096, 'x'), 0644));
  ASSERT_TRUE(WriteFileAtomic(AutoBinDir + "FERTIG.TXT", "schon da\n", 0644));

  const TTextLines monitor = RunProgram([&](TVantrelleForm&) { return TncGot("Y 4"); });
  Print("start after a kill during a mailbox write and an AutoBin reception", monitor);
  PrintFolder(BBSDir);
  PrintFolder(AutoBinDir);
  EXPECT_TRUE(Has(monitor, BBSDir + "000022.txt.tmpQw3rTy (78 Bytes) - 000022.txt wurde nicht geschrieben"));
  EXPECT_TRUE(Has(monitor, BBSDir + "counter.txt.tmp0aZ9bY ("));
  EXPECT_TRUE(Has(monitor, "*** Abgebrochener AutoBin-Empfang von BILD.JPG beim Start entfernt: "));
  EXPECT_FALSE(Has(monitor, "Kanal"));
  EXPECT_FALSE(fs::exists(BBSDir + "000022.txt.tmpQw3rTy"));
  EXPECT_FALSE(fs::exists(BBSDir + "counter.txt.tmp0aZ9bY"));
  EXPECT_FALSE(fs::exists(AutoBinDir + "BILD.JPG"));
  EXPECT_FALSE(fs::exists(AutoBinDir + ".BILD.JPG.Xy12Zq.part"));
  EXPECT_EQ(Read(AutoBinDir + "FERTIG.TXT"), "schon da\n");
  EXPECT_EQ(Read(BBSDir + "counter.txt"), "21\n");

  // The next start has nothing more to say about them.
  const TTextLines again = RunProgram([&](TVantrelleForm&) { return true; });
  EXPECT_FALSE(Has(again, "beim Start entfernt"));
}

// A lock that cannot be created would let a second start run beside this
// one: the start stops before any window, and says where and why.
TEST_F(StoreFaultsStart, ALockThatCannotBeCreatedStopsTheStartBeforeAnyWindow) {
  fs::create_directories(DataDir + ".vantrelle.lock");
  TRunHooks hooks;
  bool shown = false;
  std::string told;
  hooks.OnShown = [&](QWidget* w) {
    shown = true;
    w->close();
  };
  hooks.OnStartRefused = [&](const std::string& text) { told = text; };
  std::string name = "vantrelle";
  char* argv[] = {name.data(), nullptr};
  const int rc = RunVantrelle(1, argv, &hooks);
  std::printf("lock file that is a folder: exit code %d, window shown: %s, told:\n    %s\n", rc, shown ? "yes" : "no",
              told.c_str());
  EXPECT_EQ(rc, 1);
  EXPECT_FALSE(shown);
  EXPECT_TRUE(told.starts_with("Die Sperrdatei " + DataDir + ".vantrelle.lock kann nicht angelegt werden: Ist ein Verzeichnis"))
      << told;
  EXPECT_TRUE(Tnc.RawReceived().empty());
}

}  // namespace

// The program body as it starts: only the instance that holds the lock
// removes leftovers of an interrupted write; a secondary process started
// beside it (--type=…) leaves them, since they may be a reception the main
// instance is writing right now.
#include "common/AtomicFile.h"
#include "terminal/core/config/uAppConfig.h"
#include "terminal/gui/ProgramBody.h"
#include "tests/fakes/TempDir.h"

#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// fontconfig keeps a cache for the life of the process; under
// LeakSanitizer it shows up as a leak that is not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

int RunProgram(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  TRunHooks hooks;
  hooks.OnShown = [](QWidget* w) { w->close(); };
  return RunVantrelle(static_cast<int>(args.size()), argv.data(), &hooks);
}

TEST(ProgramStart, OnlyTheLockHolderRemovesAReceptionLeftOver) {
  TTempDir home;
  setenv("HOME", home.Path().c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  InitAppConfig();
  std::filesystem::create_directories(AutoBinDir);
  const std::string reservation = AutoBinDir + "ABC.TXT", part = AutoBinDir + ".ABC.TXT.Xy12Zq.part";
  ASSERT_TRUE(WriteFileAtomic(reservation, "", 0644));
  ASSERT_TRUE(WriteFileAtomic(part, "ab", 0644));

  EXPECT_EQ(RunProgram({"vantrelle", "--type=bench"}), 0);
  EXPECT_TRUE(std::filesystem::exists(part)) << "a secondary process took a file being received";
  EXPECT_TRUE(std::filesystem::exists(reservation));

  EXPECT_EQ(RunProgram({"vantrelle"}), 0);
  EXPECT_FALSE(std::filesystem::exists(part));
  EXPECT_FALSE(std::filesystem::exists(reservation));
}

}  // namespace

/*
 * Tests that StartDetachedProcess runs a program with its arguments handed over as they are, with
 * no shell reading them, and that it returns false when the program does not exist or the name is
 * empty.
 */
#include "common/ProcessStart.h"
#include "tests/fakes/TempDir.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

TEST(ProcessStart, PassesArgumentsWithoutAShell) {
  TTempDir dir;
  const std::string out = dir.File("out");
  const std::string script = dir.File("record.sh");
  {
    std::ofstream f(script);
    // The script writes each argument on its own line to the file named by $OUT.
    f << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$OUT\"\n";
  }
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  setenv("OUT", out.c_str(), 1);
  // Run through a shell, this argument would create "pwned".
  const std::string hostile = "; touch " + dir.File("pwned") + " $(id)";
  ASSERT_TRUE(StartDetachedProcess(script, {"-a", hostile}));
  // Polls for up to 200 × 10 ms = 2 s, then waits 50 ms more, because the file can exist before
  // the script has finished writing it.
  for (int i = 0; i < 200 && !std::filesystem::exists(out); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::ifstream in(out);
  std::string a, b;
  std::getline(in, a);
  std::getline(in, b);
  EXPECT_EQ(a, "-a");
  EXPECT_EQ(b, hostile);
  EXPECT_FALSE(std::filesystem::exists(dir.File("pwned")));
}

TEST(ProcessStart, MissingProgramIsReported) {
  EXPECT_FALSE(StartDetachedProcess("vantrelle-no-such-program-xyz", {}));
  EXPECT_FALSE(StartDetachedProcess("", {}));
}

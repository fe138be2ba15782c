#include "common/AtomicFile.h"
#include "tests/fakes/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

TEST(AtomicFile, ReplacesWithModeAndLeavesNoTemporary) {
  TTempDir dir;
  const std::string path = dir.File("f.txt");
  ASSERT_TRUE(WriteFileAtomic(path, "old", 0644));
  ASSERT_TRUE(WriteFileAtomic(path, std::string("new\0bytes", 9), 0600));
  std::string back;
  ASSERT_TRUE(ReadWholeFile(path, back));
  EXPECT_EQ(back, std::string("new\0bytes", 9));
  struct stat st{};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.Path())) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 1);
}

TEST(AtomicFile, FailureKeepsTargetAndReportsWhy) {
  TTempDir dir;
  std::string error;
  EXPECT_FALSE(WriteFileAtomic(dir.File("missing/f.txt"), "x", 0600, &error));
  EXPECT_FALSE(error.empty());
  // A folder in the target's place is never replaced.
  std::filesystem::create_directory(dir.File("d"));
  std::filesystem::create_directory(dir.File("d/inner"));
  EXPECT_FALSE(WriteFileAtomic(dir.File("d"), "x", 0600, &error));
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("d/inner")));
  std::string back;
  EXPECT_FALSE(ReadWholeFile(dir.File("d"), back));
  EXPECT_FALSE(ReadWholeFile(dir.File("nothing"), back));
}

/*
 * Tests the lock that keeps a second run of the program from starting, plus the argument check for
 * secondary processes. Each test takes the lock through TakeSingleInstanceLock, which answers
 * Taken, HeldElsewhere or Failed (with a reason). It reads the result back through LockDescriptor
 * and LockFilePath. The fixture makes the data folders in a temporary home before each test and
 * releases the lock after it, so no test hands a held lock to the next.
 */
#include "terminal/core/config/SingleInstance.h"
#include "terminal/core/config/uAppConfig.h"
#include "tests/fakes/TempHome.h"

#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <filesystem>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class SingleInstanceTest : public ::testing::Test {
protected:
  void SetUp() override { CreateDataFolders(); }
  void TearDown() override { ReleaseSingleInstance(); }
  TTempHome Home;
};

}  // namespace

TEST_F(SingleInstanceTest, FreshLockInTheDataFolderIsTakenWithModeAndCloseOnExec) {
  ASSERT_EQ(TakeSingleInstanceLock(), TInstanceLock::Taken);
  ASSERT_GE(LockDescriptor(), 0);
  EXPECT_EQ(LockFilePath(), Home.Path() + "/Vantrelle/.vantrelle.lock");
  struct stat st{};
  ASSERT_EQ(stat(LockFilePath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 0);
  EXPECT_TRUE(fcntl(LockDescriptor(), F_GETFD) & FD_CLOEXEC);
  ReleaseSingleInstance();
  EXPECT_EQ(LockDescriptor(), -1);
}

TEST_F(SingleInstanceTest, HeldByAnotherOpenFileDescriptionRefuses) {
  const std::string path = Home.Path() + "/Vantrelle/.vantrelle.lock";
  const int other = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(other, 0);
  // flock locks belong to an open file description, so this lock conflicts with the program's own
  // open even inside the same process.
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(TakeSingleInstanceLock(), TInstanceLock::HeldElsewhere);
  EXPECT_EQ(LockDescriptor(), -1);
  close(other);  // like a crashed run: the kernel drops the lock
  EXPECT_EQ(TakeSingleInstanceLock(), TInstanceLock::Taken);
}

// A lock that cannot be had protects nothing: two programs would run on
// one TNC and one set of files. The start is refused and told why.
TEST_F(SingleInstanceTest, ALockThatCannotBeCreatedStopsTheStartWithItsReason) {
  const struct {
    const char* Name;
    std::function<void(const std::string& lock)> Spoil;
    const char* Reason;
  } cases[] = {
      {"a folder in its place", [](const std::string& l) { std::filesystem::create_directory(l); }, "Ist ein Verzeichnis"},
      {"no data folder", [](const std::string& l) { std::filesystem::remove_all(std::filesystem::path(l).parent_path()); },
       "Datei oder Verzeichnis nicht gefunden"},
  };
  for (const auto& c : cases) {
    // Spoil gets the lock's path; the second case removes its parent, the data folder itself.
    c.Spoil(LockFilePath());
    std::string why;
    EXPECT_EQ(TakeSingleInstanceLock(&why), TInstanceLock::Failed) << c.Name;
    EXPECT_EQ(LockDescriptor(), -1) << c.Name;
    EXPECT_EQ(why, "Die Sperrdatei " + LockFilePath() + " kann nicht angelegt werden: " + c.Reason) << c.Name;
    // Undoes the spoiling and makes the folders again, so the next case starts from a normal data
    // folder.
    std::filesystem::remove_all(LockFilePath());
    CreateDataFolders();
  }
  ReleaseSingleInstance();  // releases nothing
}

// Started without HOME (a service, "env -i"): the folders are the user's
// own, never below the root folder.
TEST_F(SingleInstanceTest, WithoutHomeTheUserDatabaseNamesTheHomeFolder) {
  const passwd* pw = getpwuid(getuid());
  ASSERT_NE(pw, nullptr);
  // An unset HOME and an empty one must both fall back to the password database's entry.
  for (const bool empty : {false, true}) {
    if (empty)
      setenv("HOME", "", 1);
    else
      unsetenv("HOME");
    EXPECT_EQ(HomeFolder(), pw->pw_dir) << empty;
    // With DataDir cleared, LockFilePath has to build it anew from the home folder instead of
    // keeping the temporary home's.
    DataDir.clear();
    EXPECT_EQ(LockFilePath(), std::string(pw->pw_dir) + "/Vantrelle/.vantrelle.lock") << empty;
  }
  // Restored so that TearDown and later tests work below the temporary home again.
  setenv("HOME", Home.Path().c_str(), 1);
  EXPECT_EQ(HomeFolder(), Home.Path());
}

TEST(SingleInstanceArgs, TypeArgumentMarksASecondaryRun) {
  const char* a1[] = {"vantrelle", "--type=renderer", nullptr};
  // The argc values decide what is seen: a3 with 4 reaches the bare "--type=", which counts, while
  // with 3 only "x--type=" is seen, which does not.
  const char* a2[] = {"--type=x", "-v", nullptr};  // the program name does not count
  const char* a3[] = {"vantrelle", "-v", "x--type=", "--type=", nullptr};
  EXPECT_TRUE(IsSecondaryProcess(2, const_cast<char**>(a1)));
  EXPECT_FALSE(IsSecondaryProcess(2, const_cast<char**>(a2)));
  EXPECT_TRUE(IsSecondaryProcess(4, const_cast<char**>(a3)));
  EXPECT_FALSE(IsSecondaryProcess(3, const_cast<char**>(a3)));
}

#include "terminal/core/config/SingleInstance.h"
#include "tests/fakes/TempHome.h"

#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class SingleInstanceTest : public ::testing::Test {
protected:
  void TearDown() override { ReleaseSingleInstance(); }
  TTempHome Home;
};

}  // namespace

TEST_F(SingleInstanceTest, FreshLockIsTakenWithModeAndCloseOnExec) {
  ASSERT_TRUE(CheckSingleInstance());
  ASSERT_GE(LockDescriptor(), 0);
  EXPECT_EQ(LockFilePath(), Home.Path() + "/.vantrelle.lock");
  struct stat st{};
  ASSERT_EQ(stat(LockFilePath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 0);
  EXPECT_TRUE(fcntl(LockDescriptor(), F_GETFD) & FD_CLOEXEC);
  ReleaseSingleInstance();
  EXPECT_EQ(LockDescriptor(), -1);
}

TEST_F(SingleInstanceTest, HeldByAnotherOpenFileDescriptionRefuses) {
  const std::string path = Home.Path() + "/.vantrelle.lock";
  const int other = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  EXPECT_FALSE(CheckSingleInstance());
  EXPECT_EQ(LockDescriptor(), -1);
  close(other);  // like a crashed run: the kernel drops the lock
  EXPECT_TRUE(CheckSingleInstance());
}

TEST_F(SingleInstanceTest, UnopenableLockFileRunsWithoutLock) {
  setenv("HOME", (Home.Path() + "/missing/deeper").c_str(), 1);
  EXPECT_TRUE(CheckSingleInstance());
  EXPECT_EQ(LockDescriptor(), -1);
  ReleaseSingleInstance();  // releases nothing
}

TEST(SingleInstanceArgs, TypeArgumentMarksASecondaryRun) {
  const char* a1[] = {"vantrelle", "--type=renderer", nullptr};
  const char* a2[] = {"--type=x", "-v", nullptr};  // the program name does not count
  const char* a3[] = {"vantrelle", "-v", "x--type=", "--type=", nullptr};
  EXPECT_TRUE(IsSecondaryProcess(2, const_cast<char**>(a1)));
  EXPECT_FALSE(IsSecondaryProcess(2, const_cast<char**>(a2)));
  EXPECT_TRUE(IsSecondaryProcess(4, const_cast<char**>(a3)));
  EXPECT_FALSE(IsSecondaryProcess(3, const_cast<char**>(a3)));
}

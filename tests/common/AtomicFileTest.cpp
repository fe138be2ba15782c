#include "common/AtomicFile.h"
#include "tests/fakes/TempDir.h"

#include <filesystem>
#include <functional>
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
  // The operator reads the file and the reason in German.
  EXPECT_EQ(error, "Hilfsdatei f\xC3\xBCr " + dir.File("missing/f.txt") +
                       " kann nicht angelegt werden: Datei oder Verzeichnis nicht gefunden");
  // A folder in the target's place is never replaced.
  std::filesystem::create_directory(dir.File("d"));
  std::filesystem::create_directory(dir.File("d/inner"));
  EXPECT_FALSE(WriteFileAtomic(dir.File("d"), "x", 0600, &error));
  EXPECT_NE(error.find(" kann nicht in " + dir.File("d") + " umbenannt werden: Ist ein Verzeichnis"), std::string::npos)
      << error;
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("d/inner")));
  std::string back;
  EXPECT_FALSE(ReadWholeFile(dir.File("d"), back));
  EXPECT_FALSE(ReadWholeFile(dir.File("nothing"), back));
}

namespace {

std::string Read(const std::string& path) {
  std::string s;
  EXPECT_TRUE(ReadWholeFile(path, s)) << path;
  return s;
}

bool IsLink(const std::string& path) { return std::filesystem::is_symlink(std::filesystem::symlink_status(path)); }

// Entries of a folder, to see that no temporary was left behind.
size_t Entries(const std::string& folder) {
  size_t n = 0;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    (void)e;
    ++n;
  }
  return n;
}

}  // namespace

// The operator keeps a file as a link to one elsewhere: the write goes to
// the file it points to, and the link stays.
TEST(AtomicFile, AnOwnFileKeptAsALinkIsWrittenThroughIt) {
  TTempDir dir;
  std::filesystem::create_directories(dir.File("home"));
  std::filesystem::create_directories(dir.File("elsewhere"));
  const std::string target = dir.File("elsewhere/real.ini");
  ASSERT_TRUE(WriteFileAtomic(target, "old", 0644));
  const struct {
    const char* name;
    std::function<void(const std::string& link)> make;
  } cases[] = {
      {"absolute", [&](const std::string& l) { std::filesystem::create_symlink(target, l); }},
      {"relative", [&](const std::string& l) { std::filesystem::create_symlink("../elsewhere/real.ini", l); }},
      {"chain", [&](const std::string& l) {
         std::filesystem::create_symlink(target, dir.File("home/hop"));
         std::filesystem::create_symlink("hop", l);
       }},
  };
  for (const auto& c : cases) {
    std::error_code ec;
    std::filesystem::remove_all(dir.File("home"), ec);
    std::filesystem::create_directories(dir.File("home"));
    const std::string link = dir.File("home/settings.ini");
    c.make(link);
    std::string error;
    ASSERT_TRUE(WriteOwnFileAtomic(link, std::string("new ") + c.name, 0600, &error)) << c.name << ": " << error;
    EXPECT_TRUE(IsLink(link)) << c.name;
    EXPECT_EQ(Read(target), std::string("new ") + c.name);
    struct stat st{};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << c.name;
    EXPECT_EQ(Entries(dir.File("elsewhere")), 1u) << c.name;
  }
}

TEST(AtomicFile, ADanglingLinkOfAnOwnFileGetsItsTargetCreated) {
  TTempDir dir;
  std::filesystem::create_directories(dir.File("elsewhere"));
  const std::string link = dir.File("ctext.txt");
  std::filesystem::create_symlink("elsewhere/ctext.txt", link);
  ASSERT_TRUE(WriteOwnFileAtomic(link, "hallo", 0644));
  EXPECT_TRUE(IsLink(link));
  EXPECT_EQ(Read(dir.File("elsewhere/ctext.txt")), "hallo");

  // A link into a folder that does not exist: reported, nothing created.
  const std::string lost = dir.File("lost.txt");
  std::filesystem::create_symlink("nowhere/lost.txt", lost);
  std::string error;
  EXPECT_FALSE(WriteOwnFileAtomic(lost, "x", 0644, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(IsLink(lost));
}

// Links that lead round in a circle, or on and on, are not followed for ever.
TEST(AtomicFile, LinksWithoutEndAreReportedAndLeftAlone) {
  TTempDir dir;
  std::filesystem::create_symlink("b", dir.File("a"));
  std::filesystem::create_symlink("a", dir.File("b"));
  for (int i = 0; i < 100; ++i) {
    std::filesystem::create_symlink("l" + std::to_string(i + 1), dir.File("l" + std::to_string(i)));
  }
  for (const char* name : {"a", "l0"}) {
    std::string error;
    EXPECT_FALSE(WriteOwnFileAtomic(dir.File(name), "x", 0644, &error)) << name;
    EXPECT_FALSE(error.empty()) << name;
    EXPECT_TRUE(IsLink(dir.File(name))) << name;
  }
  EXPECT_EQ(Entries(dir.Path()), 102u);  // nothing left beside them
}

// Files named after what a station sent never follow a link: the write
// replaces the link and nothing is written where it pointed.
TEST(AtomicFile, APlainWriteNeverFollowsALink) {
  TTempDir dir;
  const std::string target = dir.File("outside.txt");
  ASSERT_TRUE(WriteFileAtomic(target, "keep", 0644));
  const std::string link = dir.File("DL1ABC.usr");
  std::filesystem::create_symlink(target, link);
  ASSERT_TRUE(WriteFileAtomic(link, "station", 0644));
  EXPECT_FALSE(IsLink(link));
  EXPECT_EQ(Read(link), "station");
  EXPECT_EQ(Read(target), "keep");
}

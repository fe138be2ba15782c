// The names an upload's file goes by: its part while it runs, its own name
// once whole, the incomplete name once cut, and what the start does with
// the part a kill left.
#include "common/AtomicFile.h"
#include "terminal/core/session/WriteCaptureFile.h"
#include "tests/fakes/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class WriteCaptureFile : public testing::Test {
protected:
  TTempDir Temp;
  std::string Dir = Temp.Path() + "/";
  std::string Read(const std::string& name) const {
    std::string s;
    return ReadWholeFile(Dir + name, s) ? s : std::string("<fehlt>");
  }
  bool Exists(const std::string& name) const {
    struct stat st {};
    return ::lstat((Dir + name).c_str(), &st) == 0;
  }
  TUniqueFd Start(const std::string& name, std::string* used) {
    TUniqueFd fd = CreateUploadFile(Dir, name, {}, used);
    EXPECT_TRUE(fd) << name;
    return fd;
  }
};

TEST_F(WriteCaptureFile, AnUploadTakesItsNameOnlyWhenWholeAndNeverAnotherFilesName) {
  ASSERT_TRUE(WriteFileAtomic(Dir + "log.txt", "alt", 0644));
  std::string a, b;
  TUniqueFd fa = Start("log.txt", &a);
  // A second upload of the same name while the first runs takes the next.
  TUniqueFd fb = Start("log.txt", &b);
  EXPECT_EQ(a, "log_1.txt");
  EXPECT_EQ(b, "log_2.txt");
  EXPECT_TRUE(Exists(".log_1.txt.upload"));
  EXPECT_FALSE(Exists("log_1.txt"));
  ASSERT_EQ(::write(fa.Get(), "neu\r", 4), 4);
  // Something took the name meanwhile: the whole upload takes the next free one.
  ASSERT_TRUE(WriteFileAtomic(Dir + "log_1.txt", "fremd", 0644));
  std::string final;
  ASSERT_TRUE(PublishUpload(Dir, a, fa.Get(), &final));
  EXPECT_EQ(final, "log_1_1.txt");
  EXPECT_EQ(Read("log_1_1.txt"), "neu\r");
  EXPECT_EQ(Read("log_1.txt"), "fremd");
  EXPECT_EQ(Read("log.txt"), "alt");
  EXPECT_FALSE(Exists(".log_1.txt.upload"));
}

TEST_F(WriteCaptureFile, ACutUploadIsKeptAsIncompleteAndAnEmptyOneGoes) {
  std::string a, b;
  TUniqueFd fa = Start("up.txt", &a);
  ASSERT_EQ(::write(fa.Get(), "halb", 4), 4);
  ASSERT_TRUE(WriteFileAtomic(Dir + "up.txt.unvollstaendig", "frueher", 0644));
  const TCutUpload cut = KeepCutUpload(Dir, a);
  EXPECT_EQ(CutUploadText(cut), "4 Bytes als " + Dir + "up.txt_1.unvollstaendig behalten");
  EXPECT_EQ(Read("up.txt_1.unvollstaendig"), "halb");
  EXPECT_EQ(Read("up.txt.unvollstaendig"), "frueher");
  EXPECT_FALSE(Exists("up.txt"));
  EXPECT_FALSE(Exists(".up.txt.upload"));

  TUniqueFd fb = Start("leer.txt", &b);
  EXPECT_EQ(CutUploadText(KeepCutUpload(Dir, b)), "nichts empfangen, leere Datei entfernt");
  EXPECT_FALSE(Exists(".leer.txt.upload"));
  EXPECT_FALSE(Exists("leer.txt"));
  EXPECT_FALSE(Exists("leer.txt.unvollstaendig"));
}

// What a kill leaves: the part under its hidden name. The next start keeps
// it as incomplete and says so; what is not a part of ours stays.
TEST_F(WriteCaptureFile, TheStartKeepsWhatAKillCutAndNamesIt) {
  ASSERT_TRUE(WriteFileAtomic(Dir + ".bericht.txt.upload", std::string(791, 'x'), 0644));
  ASSERT_TRUE(WriteFileAtomic(Dir + ".leer.txt.upload", "", 0644));
  ASSERT_TRUE(WriteFileAtomic(Dir + "bericht.txt", "ganz", 0644));  // an earlier upload of that name
  ASSERT_TRUE(WriteFileAtomic(Dir + "..x.upload", "nicht unsers", 0644));
  ASSERT_TRUE(WriteFileAtomic(Dir + ".upload", "nicht unsers", 0644));
  ASSERT_EQ(::mkdir((Dir + ".ordner.upload").c_str(), 0755), 0);
  ASSERT_EQ(::symlink("/etc/passwd", (Dir + ".link.txt.upload").c_str()), 0);
  const std::vector<std::string> told = KeepStaleUploads(Dir);
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[0], "*** Abgebrochener Upload von bericht.txt beim Start gefunden (das Programm endete w\xC3\xA4hrend "
                     "des Uploads): 791 Bytes als " + Dir + "bericht.txt.unvollstaendig behalten ***");
  EXPECT_EQ(told[1], "*** Abgebrochener Upload von leer.txt beim Start gefunden (das Programm endete w\xC3\xA4hrend "
                     "des Uploads): nichts empfangen, leere Datei entfernt ***");
  EXPECT_EQ(Read("bericht.txt.unvollstaendig"), std::string(791, 'x'));
  EXPECT_EQ(Read("bericht.txt"), "ganz");
  EXPECT_FALSE(Exists(".bericht.txt.upload"));
  EXPECT_FALSE(Exists(".leer.txt.upload"));
  EXPECT_TRUE(Exists("..x.upload"));
  EXPECT_TRUE(Exists(".upload"));
  EXPECT_TRUE(Exists(".ordner.upload"));
  EXPECT_TRUE(Exists(".link.txt.upload"));
  EXPECT_FALSE(Exists("link.txt.unvollstaendig"));
  // Said once: the next start finds nothing more.
  EXPECT_TRUE(KeepStaleUploads(Dir).empty());
}

}  // namespace

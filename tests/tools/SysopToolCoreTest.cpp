// The sysop answer and the node list in sysop.ini.
#include "common/AtomicFile.h"
#include "tools/core/SysopAnswer.h"
#include "tools/core/SysopNodeStore.h"
#include "tests/fakes/TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

// Positions count from 1 into the password: 1,2,3,10,5 of "ABCDEFGHIJ" give "ABCJE". The upper
// bound is the password length, and the first bad position is named. Password length and character
// checks come first, so a 7-character password reports its length even when every position is -1.
TEST(SysopAnswer, PositionsPickCharactersAndBadInputIsReported) {
  struct TCase {
    std::string Password;
    std::array<int, 5> Z;
    bool Ok;
    std::string Text;  // answer or message
  };
  // 80 characters are the most allowed, 81 one too many.
  const std::string p80(80, 'x'), p81(81, 'x');
  const std::vector<TCase> cases{
      {"ABCDEFGHIJ", {1, 2, 3, 10, 5}, true, "ABCJE"},
      {"ABCDEFGHIJ", {1, 2, 3, 11, 5}, false, "Zahl 4 (11) liegt au\xC3\x9F" "erhalb 1..10."},
      {"ABCDEFGHIJ", {-1, 2, 3, 4, 5}, false, "Zahl 1 (-1) liegt au\xC3\x9F" "erhalb 1..10."},
      {"ABCDEFGHIJ", {1, 2, 3, 4, 0}, false, "Zahl 5 (0) liegt au\xC3\x9F" "erhalb 1..10."},
      {"ABCDEFG", {1, 2, 3, 4, 5}, false, "Passwort muss mindestens 8 Zeichen haben."},
      {"ABCDEFG", {-1, -1, -1, -1, -1}, false, "Passwort muss mindestens 8 Zeichen haben."},
      {p80, {80, 1, 2, 3, 4}, true, "xxxxx"},
      {p81, {1, 2, 3, 4, 5}, false, "Passwort darf maximal 80 Zeichen haben."},
      {"ABCD\xC3\xA4" "FGHIJ", {1, 2, 3, 4, 5}, false, "Passwort darf nur druckbare ASCII-Zeichen enthalten."},
      {"ABCD\tFGHIJ", {1, 2, 3, 4, 5}, false, "Passwort darf nur druckbare ASCII-Zeichen enthalten."},
  };
  for (const TCase& t : cases) {
    const TSysopAnswer a = ComputeSysopAnswer(t.Password, t.Z);
    EXPECT_EQ(a.Ok, t.Ok) << t.Password;
    // Only the field that matters is compared: the answer on success, the message on failure.
    EXPECT_EQ(t.Ok ? a.Answer : a.Message, t.Text) << t.Password;
  }
}

// Blanks around a number are ignored. Empty, blank, trailing junk or a number too large all read
// as -1, which ComputeSysopAnswer then reports as out of range.
TEST(SysopAnswer, PositionFieldsReadAsNumbersOrMinusOne) {
  EXPECT_EQ(ReadSysopPosition("12"), 12);
  EXPECT_EQ(ReadSysopPosition("  7 "), 7);
  EXPECT_EQ(ReadSysopPosition(""), -1);
  EXPECT_EQ(ReadSysopPosition("   "), -1);
  EXPECT_EQ(ReadSysopPosition("1a"), -1);
  EXPECT_EQ(ReadSysopPosition("99999999999"), -1);
}

class SysopNodeStoreTest : public testing::Test {
protected:
  // Each test gets its own temporary folder, so the store starts from no file.
  std::string Path() const { return Dir.Path() + "/sysop.ini"; }
  std::string FileText() const {
    std::string s;
    ReadWholeFile(Path(), s);
    return s;
  }
  TTempDir Dir;
};

TEST_F(SysopNodeStoreTest, SaveAppendsOrOverwritesAndDeleteClosesTheGap) {
  TSysopNodeStore store(Path());
  EXPECT_EQ(store.NodeCount(), 0);
  ASSERT_TRUE(store.SaveNode("DB0AAA", "aaaaaaaaaa"));
  ASSERT_TRUE(store.SaveNode("DB0BBB", "bbbbbbbbbb"));
  ASSERT_TRUE(store.SaveNode("DB0CCC", "cccccccccc"));
  // Saving a known name replaces its password in place: the count stays 3 and index 0 keeps
  // "DB0AAA".
  ASSERT_TRUE(store.SaveNode("DB0AAA", "AAAAAAAAAA"));  // in place
  EXPECT_EQ(store.NodeCount(), 3);
  EXPECT_EQ(store.NodePassword(0), "AAAAAAAAAA");

  struct stat st {};
  ASSERT_EQ(stat(Path().c_str(), &st), 0);
  // The file holds passwords and must be readable and writable by its owner only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Deleting the middle node renumbers the later one: DB0CCC moves from Node2 to Node1 and Count
  // drops to 2.
  ASSERT_TRUE(store.DeleteNode("DB0BBB"));
  EXPECT_EQ(FileText(),
            "[Nodes]\nCount=2\n\n"
            "[Node0]\nName=DB0AAA\nPassword=AAAAAAAAAA\n\n"
            "[Node1]\nName=DB0CCC\nPassword=cccccccccc\n\n");
  // A name no longer stored is reported as not deleted.
  EXPECT_FALSE(store.DeleteNode("DB0BBB"));

  // What was written is what a new run reads.
  TSysopNodeStore again(Path());
  // A fresh store reading the same file must see the same names and passwords.
  EXPECT_EQ(again.NodeNames(), (std::vector<std::string>{"DB0AAA", "DB0CCC"}));
  EXPECT_EQ(again.NodePassword(1), "cccccccccc");
}

TEST_F(SysopNodeStoreTest, HandEditedFilesAreReadAsStoredButBounded) {
  // Count claims a million nodes, Node1 has no name, two names differ only by case, and a Window
  // section follows; the file is written 0644.
  ASSERT_TRUE(WriteFileAtomic(Path(),
                              "[Nodes]\nCount=1000000\n"
                              "[Node0]\nName=db0abc\nPassword=lower-case\n"
                              "[Node1]\nPassword=nameless\n"
                              "[Node2]\nName=DB0ABC\nPassword=upper-case\n"
                              "[Window]\nLeft=-50\nTop=10\nWidth=620\nHeight=560\n",
                              0644));
  TSysopNodeStore store(Path());
  // The count follows the three Node sections present, not the Count line. The nameless Node1 is
  // counted but left out of the names, and indexes stay as stored.
  EXPECT_EQ(store.NodeCount(), 3);
  EXPECT_EQ(store.NodeNames(), (std::vector<std::string>{"db0abc", "DB0ABC"}));
  EXPECT_EQ(store.FindNode("DB0ABC"), 2);
  EXPECT_EQ(store.FindNodeForCall("DB0ABC"), 2);  // exact first
  EXPECT_EQ(store.FindNodeForCall("Db0AbC"), 0);  // then any case
  EXPECT_EQ(store.FindNodeForCall("DB0XYZ"), -1);
  EXPECT_EQ(store.ReadWindowPos({1, 2, 3, 4}).Left, -50);
  EXPECT_EQ(store.ReadWindowPos({1, 2, 3, 4}).Height, 560);

  // A new node goes behind the sections that exist, not to index 1000000.
  ASSERT_TRUE(store.SaveNode("DB0NEW", "newnewnew"));
  // The new node takes index 3 and Count is rewritten as 4.
  EXPECT_EQ(store.FindNode("DB0NEW"), 3);
  EXPECT_NE(FileText().find("Count=4\n"), std::string::npos);
}

TEST_F(SysopNodeStoreTest, AnUnreadableFileIsNeverReplaced) {
  // Something that exists under the name but cannot be read as a file.
  ASSERT_EQ(mkdir(Path().c_str(), 0700), 0);
  TSysopNodeStore store(Path());
  std::string error;
  // A path that cannot be read makes the save fail with a message, and the directory under that
  // name is left in place.
  EXPECT_FALSE(store.SaveNode("Y", "password", &error));
  EXPECT_NE(error.find("nicht gelesen"), std::string::npos) << error;
  struct stat st {};
  ASSERT_EQ(stat(Path().c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

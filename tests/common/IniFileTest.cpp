/*
 * Tests for TIniFile, which parses INI text given by SetText or read from a path, looks values up
 * with section and key names matched without regard to case, and changes or adds lines in place so
 * that lines it does not know survive. ToText turns the current state back into text, UpdateFile
 * writes it to the path with the given permission bits, and LoadState tells whether the path was
 * missing, loaded or unreadable.
 */
#include "common/IniFile.h"
#include "tests/fakes/TempDir.h"
#include "common/AtomicFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

TEST(IniFile, KeepsForeignContentAndValuesVerbatim) {
  TIniFile ini;
  // The input mixes a comment, a lower-case header, a quoted value with a comma, a blank line and
  // a CRLF ending, so one round trip covers each of them.
  ini.SetText(
      "; comment kept\n"
      "[fenster_position]\n"
      "left=5\n"
      "Unknown=\"quoted, with comma\"\n"
      "\n"
      "[Foreign]\n"
      "X=1\r\n");
  EXPECT_EQ(ini.ReadInteger("Fenster_Position", "Left", 100), 5);
  EXPECT_EQ(ini.ReadString("FENSTER_POSITION", "unknown", ""), "\"quoted, with comma\"");
  ini.WriteInteger("Fenster_Position", "Left", 7);
  ini.WriteInteger("Fenster_Position", "Top", 70);
  ini.WriteString("New", "K", "v");
  // The changed key keeps its spelling "left". The new key Top goes after the section's last key,
  // before the blank line. "X=1" loses its CR, and the new section follows a blank line.
  EXPECT_EQ(ini.ToText(),
            "; comment kept\n"
            "[fenster_position]\n"
            "left=7\n"
            "Unknown=\"quoted, with comma\"\n"
            "Top=70\n"
            "\n"
            "[Foreign]\n"
            "X=1\n"
            "\n"
            "[New]\n"
            "K=v\n");
}

struct TValueCase {
  const char* Value;
  int Int;    // ReadInteger with default -7
  int Bool;   // ReadBool with default true: 1/0
};

TEST(IniFile, ValueRules) {
  // The Bool column fits one rule: the value reads as true when it starts with '1', and an empty
  // value gives the default. Integers are decimal only, with surrounding spaces allowed; "0x10",
  // "1x" and the overflowing "99999999999" all fall back to -7.
  const TValueCase cases[] = {
      {"12", 12, 1},        {"-3", -3, 0},         {" 42 ", 42, 0},   {"1x", -7, 1},
      {"yes", -7, 0},       {"", -7, 1},           {"0", 0, 0},       {"1", 1, 1},
      {"99999999999", -7, 0}, {"0x10", -7, 0},     {"12abc", -7, 1},  {"true", -7, 0},
  };
  for (const auto& c : cases) {
    TIniFile ini;
    ini.SetText(std::string("[S]\nk=") + c.Value + "\n");
    EXPECT_EQ(ini.ReadInteger("s", "K", -7), c.Int) << c.Value;
    EXPECT_EQ(ini.ReadBool("s", "K", true), c.Bool == 1) << c.Value;
    // ReadString hands back the raw text, spaces included.
    EXPECT_EQ(ini.ReadString("s", "K", "def"), c.Value);
  }
  TIniFile missing;
  EXPECT_EQ(missing.ReadString("S", "K", "def"), "def");
  EXPECT_FALSE(missing.ReadBool("S", "K", false));
}

TEST(IniFile, WrittenValuesCannotPlantLines) {
  TIniFile ini;
  // The literal stops at its NUL as a const char*, so "X" never reaches WriteString. The CR and LF
  // in the value are dropped.
  ini.WriteString("RemoteCalls", "Channel1", "DL1ABC\r\n[TNC]\nMyCall=EVIL\0X");
  // The length 10 keeps the newline and the X in the key; the expected text shows the newline
  // removed.
  ini.WriteString("RemoteCalls", std::string("Channel2\nX", 10), "ok");
  const std::string text = ini.ToText();
  EXPECT_EQ(text, "[RemoteCalls]\nChannel1=DL1ABC[TNC]MyCall=EVIL\nChannel2X=ok\n");
  TIniFile back;
  back.SetText(text);
  EXPECT_FALSE(back.SectionExists("TNC"));
}

TEST(IniFile, SectionsKeysAndErase) {
  TIniFile ini;
  ini.SetText("[A]\nx=1\ny=2\n[B]\nz=3\n");
  // Sections keep their spelling and file order, while lookups such as "a" and "X" ignore case.
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(ini.ReadSection("a"), (std::vector<std::string>{"x", "y"}));
  ini.DeleteKey("A", "X");
  ini.EraseSection("b");
  EXPECT_EQ(ini.ToText(), "[A]\ny=2\n");
}

TEST(IniFile, FileRoundTripAndStates) {
  TTempDir dir;
  const std::string path = dir.File("x.ini");
  TIniFile ini(path);
  EXPECT_EQ(ini.LoadState(), TIniFile::TLoadState::Missing);
  ini.WriteString("S", "Pass", "secret");
  ASSERT_TRUE(ini.UpdateFile(0600));
  struct stat st{};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // Only the permission bits are compared, so the file type bits do not matter.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  TIniFile back(path);
  EXPECT_EQ(back.LoadState(), TIniFile::TLoadState::Loaded);
  EXPECT_EQ(back.ReadString("s", "pass", ""), "secret");

  // Mode 0000 blocks reading only for a process that is not root.
  if (geteuid() != 0) {  // root reads anything
    chmod(path.c_str(), 0000);
    TIniFile unreadable(path);
    EXPECT_EQ(unreadable.LoadState(), TIniFile::TLoadState::Unreadable);
  }
  // A directory counts as Unreadable, not Missing.
  TIniFile folder(dir.Path());
  EXPECT_EQ(folder.LoadState(), TIniFile::TLoadState::Unreadable);
}

// Windows editors save UTF-8 with a byte-order mark: the first header must
// still open its section (or its keys are lost and a second section of
// that name is appended), and the mark stays where the editor put it.
TEST(IniFile, AByteOrderMarkIsNoPartOfTheFirstLine) {
  const std::string bom = "\xEF\xBB\xBF";
  const struct {
    const char* Name;
    std::string Text;
    const char* Section;
    const char* Key;
    const char* Value;
  } cases[] = {
      {"section first", bom + "[TNC]\r\nMyCall=DL9TST\r\n", "TNC", "MyCall", "DL9TST"},
      {"other section first", bom + "[V24]\nPort=/dev/ttyS0\n[TNC]\nMyCall=DL9TST\n", "V24", "Port", "/dev/ttyS0"},
      {"key before any section", bom + "Top=1\n[TNC]\nMyCall=DL9TST\n", "TNC", "MyCall", "DL9TST"},
  };
  for (const auto& c : cases) {
    TIniFile ini;
    ini.SetText(c.Text);
    EXPECT_EQ(ini.ReadString(c.Section, c.Key, "none"), c.Value) << c.Name;
    ini.WriteString("TNC", "MyCall", "DL9TST");
    const std::string text = ini.ToText();
    EXPECT_TRUE(text.starts_with(bom)) << c.Name;
    EXPECT_EQ(text.find(bom, 1), std::string::npos) << c.Name;
    // When the first and last "[TNC]" are at the same place, there is exactly one header, so the
    // write reused the section instead of appending another.
    EXPECT_EQ(text.find("[TNC]"), text.rfind("[TNC]")) << c.Name << ": " << text;
    EXPECT_EQ(ini.ReadSections().front(), c.Section) << c.Name;
  }
  // A mark anywhere else is the text's own, and a file without one gets none.
  TIniFile plain;
  plain.SetText("[A]\nx=" + bom + "1\n");
  // Only a mark at the very start of the text is treated as the file's mark.
  EXPECT_EQ(plain.ReadString("A", "x", ""), bom + "1");
  EXPECT_FALSE(plain.ToText().starts_with(bom));
  TTempDir dir;
  const std::string path = dir.File("bom.ini");
  {
    TIniFile a;
    a.SetText(bom + "[A]\nx=1\n");
    TIniFile b(path);
    b.SetText(a.ToText());
    ASSERT_TRUE(b.UpdateFile(0600));
  }
  TIniFile reread(path);
  EXPECT_EQ(reread.ReadString("A", "x", ""), "1");
  // Rewriting the file without a mark and calling Load again drops the mark held from the first
  // read.
  ASSERT_TRUE(WriteFileAtomic(path, "[A]\nx=2\n", 0600));
  reread.Load();
  EXPECT_FALSE(reread.ToText().starts_with(bom));
}

/*
 * Tests the settings store and the data-folder notice. InitAppConfig reads settings.ini under a
 * fresh HOME into the global AppConfig and creates the data folders. SaveSettings writes AppConfig
 * back. TakeSettingsProblem returns a load problem once, and SettingsReadAtStart and
 * BaudTextNotANumber report what the load found. Most tests follow the same order: write a file,
 * call InitAppConfig, check or change AppConfig, call SaveSettings, then read the file back byte
 * for byte. The DataFolderCheck tests pass UnwritableFoldersNotice a probe that returns a chosen
 * errno for each folder, so no real folder has to be made unwritable.
 */
#include "terminal/core/config/uAppConfig.h"
#include "common/AtomicFile.h"
#include "terminal/core/config/DataFolderCheck.h"
#include "tests/fakes/TempHome.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs the store against a fresh HOME.
class AppConfigTest : public ::testing::Test {
protected:
  // The settings file lives in the Vantrelle folder under the temporary HOME.
  std::string Settings() const { return Home.Path() + "/Vantrelle/settings.ini"; }
  void WriteSettings(const std::string& text) {
    std::filesystem::create_directories(Home.Path() + "/Vantrelle");
    // Written with mode 0644; a save by the store gives 0600, as the first-start test checks.
    ASSERT_TRUE(WriteFileAtomic(Settings(), text, 0644));
  }
  std::string ReadSettings() const {
    std::string s;
    EXPECT_TRUE(ReadWholeFile(Settings(), s));
    return s;
  }
  TTempHome Home;
};

// The exact file a save writes when nothing was read: every section and key in this order, with
// these defaults.
const char* const kFirstStart =
    "[Fenster_Position]\n"
    "Left=100\n"
    "Top=70\n"
    "Width=1310\n"
    "Height=790\n"
    "\n"
    "[Terminal_Colors]\n"
    "Theme=Standard (VN)\n"
    "LastAppliedTheme=Standard (VN)\n"  // no file said another theme was in force
    "\n"
    "[V24]\n"
    "Port=/dev/ttyUSB0\n"
    "Baud=19200\n"
    "Transport=0\n"
    "\n"
    "[TNC]\n"
    "MyCall=MYCALL\n"
    "Init=M USIC, E 1, U 0, T 30, R 1\n"
    "InitTNN=M USIC, E 1\n"
    "Deinit=M N, U 1 \"Terminal zur Zeit offline. Bitte hinterlasse eine Nachricht in der BBS.\"\n"
    "DeinitTNN=M N\n"
    "AGWLoginUser=\n"
    "AGWLoginPass=\n"
    "AGWNeedLogin=0\n"
    "AGWAutoReconnect=1\n"
    "\n"
    "[Terminal]\n"
    "SplitterHeight=450\n"
    "LastChannel=0\n"
    "MaxChannels=4\n"
    "Echo=1\n"
    "RemoteEnabled=1\n"
    "SoundEnabled=0\n"
    "ClearChannels=0\n"
    "AutoBinRxEnabled=1\n"
    "SevenPlusRxEnabled=1\n"
    "LastConnectCall=NOCALL\n"
    "LastConnectVia=\n"
    "ShowPrompt=1\n"
    "PromptText=%REMOTECALL% de %MYCALL%>>\n"
    "ShowClock=0\n"
    "\n"
    "[RemoteCommand]\n"
    "Klingel=1\nBBS=1\nConnect=1\nUnlink=1\nRTT=1\nHelp=1\nMycall=1\nDir=1\nRBin=1\n"
    "Write=1\nEcho=1\nMHeard=1\nVersion=1\nStatus=1\nLocator=1\nLocoord=1\nLodist=1\n"
    "QTH=1\nInfo=1\nTime=1\nDisc=1\n"
    "\n"
    "[Beacon]\n"
    "Call=CQ\n"
    "Text=*** CQ CQ - PACKET RADIO STATION QRV ***\n"
    "Interval=0\n"
    "Via=\n"
    "\n"
    "[RemoteCalls]\n"
    "Channel1=\nChannel2=\nChannel3=\nChannel4=\nChannel5=\nChannel6=\nChannel7=\n"
    "Channel8=\nChannel9=\nChannel10=\n"
    "\n"
    "[Web]\n"
    "GeocodeUrl=https://nominatim.openstreetmap.org\n"
    "MapUrl=https://www.openstreetmap.org/\n";

}  // namespace

TEST_F(AppConfigTest, FirstStartWritesEveryDefaultInOrderWithOwnerOnlyMode) {
  InitAppConfig();
  for (const char* sub : {"", "Save", "AutoBin", "Write", "SevenPlus", "BBS"})
    EXPECT_TRUE(std::filesystem::is_directory(Home.Path() + "/Vantrelle/" + sub)) << sub;
  EXPECT_EQ(DataDir, Home.Path() + "/Vantrelle/");
  EXPECT_EQ(BBSDir, Home.Path() + "/Vantrelle/BBS/");
  EXPECT_TRUE(TakeSettingsProblem().empty());
  ASSERT_TRUE(SaveSettings());
  // The comparison is byte for byte, so any new key, changed default or reordering fails here.
  EXPECT_EQ(ReadSettings(), kFirstStart);
  struct stat st{};
  ASSERT_EQ(stat(Settings().c_str(), &st), 0);
  // A save leaves the file readable by its owner only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(AppConfigTest, TheDeinitDefaultTheFirmwareRefusedGivesWayAndAnOwnTextIsKept) {
  struct TCase {
    std::string Stored, Loaded;
  } cases[] = {
      {"M N, U 1 \"Das Terminal ist zur Zeit leider offline. Du kannst in der BBS eine Nachricht hinterlassen.",
       "M N, U 1 \"Terminal zur Zeit offline. Bitte hinterlasse eine Nachricht in der BBS.\""},
      {"M N, U 1 \"Das Terminal ist zur Zeit leider offline. Du kannst in der BBS eine Nachricht hinterlassen.\"",
       "M N, U 1 \"Das Terminal ist zur Zeit leider offline. Du kannst in der BBS eine Nachricht hinterlassen.\""},
      {"M N, U 1 bin weg", "M N, U 1 bin weg"},
  };
  for (const auto& c : cases) {
    WriteSettings("[TNC]\nDeinit=" + c.Stored + "\n");
    InitAppConfig();
    EXPECT_EQ(AppConfig.TNC.Deinit, c.Loaded) << c.Stored;
  }
}

TEST_F(AppConfigTest, ValueRulesAndForeignContentSurviveASave) {
  // Section and key names match whatever their case (maxchannels=11 loads), and the foreign
  // section and the comment must survive the save.
  WriteSettings(
      "; kept comment\n"
      "[terminal]\n"
      "maxchannels=11\n"
      "Echo=yes\n"
      "RemoteEnabled=1x\n"
      "SoundEnabled=\n"
      "LastConnectCall=dl1abc-7\n"
      "PromptText=\"%MYCALL%>\"\n"
      "LastChannel=abc\n"
      "[Foreign]\n"
      "Key=Value, with comma\n"
      "[TNC]\n"
      "MyCall=\n"
      "AGWLoginPass=p=w;d\n"
      "[V24]\n"
      "Transport=9\n");
  InitAppConfig();
  EXPECT_EQ(AppConfig.Terminal.MaxChannels, 11);
  EXPECT_FALSE(AppConfig.Terminal.Echo);
  // "1x" loads as true while "yes" loads as false.
  EXPECT_TRUE(AppConfig.Terminal.RemoteEnabled);
  EXPECT_FALSE(AppConfig.Terminal.SoundEnabled);  // empty gives the default
  EXPECT_EQ(AppConfig.Terminal.LastChannel, 0);   // not a number gives the default
  EXPECT_EQ(AppConfig.Terminal.PromptText, "\"%MYCALL%>\"");
  EXPECT_EQ(AppConfig.TNC.MyCall, "");            // present but empty stays empty
  EXPECT_EQ(AppConfig.TNC.AGWLoginPass, "p=w;d");
  EXPECT_EQ(AppConfig.V24.Transport, 9);          // an unknown kind still loads
  EXPECT_EQ(AppConfig.Terminal.LastConnectCall, "dl1abc-7");

  // The CR and LF are stripped on save, so the value stays on one line and cannot open a section:
  // Channel1 is written as "DL2XYZ[TNC]MyCall=EVIL".
  AppConfig.RemoteCalls[0] = "DL2XYZ\r\n[TNC]\nMyCall=EVIL";
  ASSERT_TRUE(SaveSettings());
  const std::string text = ReadSettings();
  EXPECT_NE(text.find("; kept comment\n"), std::string::npos);
  EXPECT_NE(text.find("[Foreign]\nKey=Value, with comma\n"), std::string::npos);
  EXPECT_NE(text.find("maxchannels=11\n"), std::string::npos);
  // The call is loaded as written but written back upper-cased.
  EXPECT_NE(text.find("LastConnectCall=DL1ABC-7\n"), std::string::npos);
  EXPECT_NE(text.find("PromptText=\"%MYCALL%>\"\n"), std::string::npos);
  EXPECT_NE(text.find("Channel1=DL2XYZ[TNC]MyCall=EVIL\n"), std::string::npos);
  EXPECT_NE(text.find("Transport=9\n"), std::string::npos);
  EXPECT_EQ(text.find("\nMyCall=EVIL"), std::string::npos);
}

// A settings.ini saved by a Windows editor starts with a byte-order mark:
// its first section is read like any other, and a save neither doubles it
// nor loses the mark.
TEST_F(AppConfigTest, SettingsWithAByteOrderMarkAreReadAndWrittenBackWhole) {
  WriteSettings("\xEF\xBB\xBF[TNC]\r\nMyCall=DL9TST\r\n[Terminal]\r\nMaxChannels=7\r\n");
  InitAppConfig();
  EXPECT_TRUE(TakeSettingsProblem().empty());
  EXPECT_EQ(AppConfig.TNC.MyCall, "DL9TST");
  EXPECT_EQ(AppConfig.Terminal.MaxChannels, 7);
  ASSERT_TRUE(SaveSettings());
  const std::string text = ReadSettings();
  // The mark is written back once at the start, and CRLF line ends become LF.
  EXPECT_TRUE(text.starts_with("\xEF\xBB\xBF[TNC]\nMyCall=DL9TST\n")) << text;
  // [TNC] occurs exactly once.
  EXPECT_EQ(text.find("[TNC]"), text.rfind("[TNC]")) << text;
}

// Dotfiles kept in a repository and linked in: the settings are read from
// and written to the linked file, and the link stays; a dangling link gets
// its file.
TEST_F(AppConfigTest, SettingsKeptAsALinkStayALink) {
  const std::string kept = Home.Path() + "/dotfiles/vantrelle.ini";
  // Runs once with a link to an existing file and once with a link whose target does not exist.
  for (const bool dangling : {false, true}) {
    std::error_code ec;
    std::filesystem::remove_all(Home.Path() + "/dotfiles", ec);
    std::filesystem::remove(Settings(), ec);
    std::filesystem::create_directories(Home.Path() + "/dotfiles");
    std::filesystem::create_directories(Home.Path() + "/Vantrelle");
    if (!dangling) {
      ASSERT_TRUE(WriteFileAtomic(kept, "[TNC]\nMyCall=DL1KEEP\n", 0600));
    }
    // The relative target is resolved from the link's folder.
    std::filesystem::create_symlink("../dotfiles/vantrelle.ini", Settings());
    InitAppConfig();
    // A dangling link reads as no file, so the default call applies.
    EXPECT_EQ(AppConfig.TNC.MyCall, dangling ? "MYCALL" : "DL1KEEP");
    AppConfig.V24.Port = "/dev/ttyS3";
    ASSERT_TRUE(SaveSettings()) << dangling;
    EXPECT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status(Settings()))) << dangling;
    std::string text;
    ASSERT_TRUE(ReadWholeFile(kept, text)) << dangling;
    EXPECT_NE(text.find("Port=/dev/ttyS3\n"), std::string::npos) << dangling;
    struct stat st{};
    ASSERT_EQ(::stat(kept.c_str(), &st), 0);
    // The linked file gets owner-only mode too, including when the save creates it.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << dangling;
  }
}

TEST_F(AppConfigTest, UnreadableSettingsAreKeptAndReportedOnce) {
  // A folder in the file's place cannot be read by anyone, root included.
  std::filesystem::create_directories(Settings() + "/x");
  InitAppConfig();
  EXPECT_EQ(AppConfig.V24.Port, "/dev/ttyUSB0");
  const std::string problem = TakeSettingsProblem();
  EXPECT_EQ(problem, "*** " + Settings() +
                         " kann nicht gelesen werden: Ist ein Verzeichnis - es gelten die Voreinstellungen, die Datei "
                         "wird nicht \xC3\xBC" "berschrieben ***");
  // A second call returns empty, so the problem is reported once.
  EXPECT_TRUE(TakeSettingsProblem().empty());
  std::string why;
  // A file unreadable at start is never overwritten: the save fails with the reason, and the
  // folder stays in place.
  EXPECT_FALSE(SaveSettings(&why));
  EXPECT_NE(why.find("beim Start nicht lesbar (Ist ein Verzeichnis)"), std::string::npos) << why;
  EXPECT_FALSE(SettingsReadAtStart());
  EXPECT_TRUE(std::filesystem::is_directory(Settings() + "/x"));
}

namespace {

// Runs fn in a child process as a user without root rights (nobody, when
// the test runs as root) and returns what it wrote into out.
std::string AsAnotherUser(const std::function<std::string()>& fn) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return "pipe failed";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipeFds[0]);
    // As root, the child first drops supplementary groups, then the group, then the user. After
    // setuid it could no longer change its groups. If any step fails, it exits with 2.
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
      ::_exit(2);
    const std::string text = fn();
    (void)!::write(pipeFds[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  std::string got;
  char buf[4096];
  // Reads until EOF, retrying on EINTR and giving up on any other error.
  for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) != 0;) {
    if (n > 0) got.append(buf, static_cast<size_t>(n));
    else if (errno != EINTR) break;
  }
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Any non-zero exit, or death by a signal, turns into "child failed" instead of partial output.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? got : "child failed";
}

}  // namespace

// Started once with sudo, the program left a settings.ini that belongs to
// root: the user's next start names the file with the system's reason and
// whose it is, and leaves it alone.
TEST_F(AppConfigTest, SettingsTheUserMayNotReadAreNamedWithTheReasonAndTheirOwner) {
  InitAppConfig();  // the folders, as the earlier start made them
  ASSERT_TRUE(WriteFileAtomic(Settings(), "[TNC]\nMyCall=DL1ROOT\n", 0600));
  // A test run as root makes the file root's own with mode 0600, which the other user cannot read.
  // A normal user removes its own read rights with mode 0.
  const bool root = ::geteuid() == 0;
  if (!root) {
    ASSERT_EQ(::chmod(Settings().c_str(), 0), 0);
  }
  // The other user must reach the folder (a home of 0755, as most are).
  for (const std::string& folder : {Home.Path(), Home.Path() + "/Vantrelle"}) {
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  }
  const std::string said = AsAnotherUser([] {
    InitAppConfig();
    std::string why;
    const bool saved = SaveSettings(&why);
    return TakeSettingsProblem() + "\n" + (saved ? "saved" : why) + "\n" + AppConfig.TNC.MyCall;
  });
  // The owner's name is added to the reason only when another user owns the file.
  const std::string reason = std::string("Keine Berechtigung") + (root ? " (sie geh\xC3\xB6rt root)" : "");
  EXPECT_EQ(said, "*** " + Settings() + " kann nicht gelesen werden: " + reason +
                      " - es gelten die Voreinstellungen, die Datei wird nicht \xC3\xBC" "berschrieben ***\n"
                      "sie war beim Start nicht lesbar (" + reason + ") und bleibt deshalb, wie sie ist\nMYCALL");
  if (!root) {
    // Gives read rights back so the parent can show the file was left untouched.
    ASSERT_EQ(::chmod(Settings().c_str(), 0600), 0);
  }
  EXPECT_EQ(ReadSettings(), "[TNC]\nMyCall=DL1ROOT\n");
}

// A Baud that is no number reads as 19200; what the file said is kept for
// the word the driver's creation gives, until a save writes the number.
TEST_F(AppConfigTest, ABaudThatIsNoNumberIsKeptAsTheFileSaidIt) {
  const struct {
    const char* Line;
    std::optional<std::string> Text;
    int32_t Baud;
  } cases[] = {
      {"Baud=abc\n", "abc", 19200},
      {"Baud=\n", "", 19200},
      {"Baud=9600x\n", "9600x", 19200},
      {"Baud=99999999999\n", "99999999999", 19200},
      {"Baud= 9600 \n", std::nullopt, 9600},
      {"Baud=230400\n", std::nullopt, 230400},
      {"", std::nullopt, 19200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Line);
    WriteSettings(std::string("[V24]\nPort=/dev/ttyS1\n") + c.Line);
    InitAppConfig();
    EXPECT_EQ(AppConfig.V24.Baud, c.Baud);
    EXPECT_EQ(BaudTextNotANumber(), c.Text);
    // A save writes the number in force and clears the kept text.
    ASSERT_TRUE(SaveSettings());
    EXPECT_EQ(BaudTextNotANumber(), std::nullopt);
    EXPECT_NE(ReadSettings().find("Baud=" + std::to_string(c.Baud) + "\n"), std::string::npos);
  }
}

TEST_F(AppConfigTest, SettingsThatAreNotTextAreKeptLikeUnreadableOnes) {
  using namespace std::string_literals;
  struct TCase {
    const char* Name;
    std::string Text;
    bool IsText;  // taken as a settings file
  };
  const TCase cases[] = {
      {"NUL in a value", "[V24]\nPort=/dev/tty\0S0\n"s, false},
      {"binary junk", "\x7F" "ELF\x02\x01\x01\0\0\0"s, false},
      {"invalid UTF-8 in a section name", "[V24\xFF]\nPort=/dev/ttyS0\n", false},
      {"invalid UTF-8 in a key", "[V24]\nPo\xC3rt=/dev/ttyS0\n", false},
      {"invalid UTF-8 in a comment", "; Einstellungen f\xFCr\n[V24]\nPort=/dev/ttyS0\n", false},
      {"code page bytes in a value", "[V24]\nPort=/dev/ttyS0\n[Beacon]\nText=Gr\xFC\xDF\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteSettings(c.Text);
    InitAppConfig();
    const std::string problem = TakeSettingsProblem();
    std::string why;
    if (c.IsText) {
      EXPECT_TRUE(problem.empty()) << problem;
      EXPECT_EQ(AppConfig.V24.Port, "/dev/ttyS0");
      EXPECT_EQ(AppConfig.Terminal.BeaconText, "Gr\xFC\xDF");
      EXPECT_TRUE(SettingsReadAtStart());
      EXPECT_TRUE(SaveSettings(&why)) << why;
      continue;
    }
    EXPECT_NE(problem.find("ist keine Textdatei"), std::string::npos) << problem;
    // Nothing from a rejected file is taken, not even the valid Port line.
    EXPECT_EQ(AppConfig.V24.Port, "/dev/ttyUSB0");  // nothing of it is taken
    EXPECT_FALSE(SettingsReadAtStart());
    EXPECT_FALSE(SaveSettings(&why));
    EXPECT_NE(why.find("keine Textdatei"), std::string::npos) << why;
    // A rejected file stays byte-identical.
    EXPECT_EQ(ReadSettings(), c.Text);
  }
}

// A data folder the program cannot write is named once at the start, with
// every subfolder that cannot be written either and the reason of each.
TEST(DataFolderCheck, FoldersThatCannotBeWrittenAreNamedWithTheirReason) {
  // The first entry is the data folder; the notice names the others relative to it.
  const std::vector<std::string> folders = {"/h/V/", "/h/V/Save/", "/h/V/BBS/"};
  const struct {
    const char* Name;
    std::vector<int> Errors;  // per folder
    const char* Said;         // empty: nothing
  } cases[] = {
      {"all writable", {0, 0, 0}, ""},
      {"read-only mount",
       {EROFS, EROFS, EROFS},
       "*** Kein Schreibzugriff auf /h/V/, Save/, BBS/ (Dateisystem ist nur lesbar): Einstellungen, Verlauf und "
       "empfangene Dateien können dort nicht gespeichert werden ***"},
      {"two reasons",
       {EACCES, EACCES, EROFS},
       "*** Kein Schreibzugriff auf /h/V/, Save/ (Keine Berechtigung), BBS/ (Dateisystem ist nur lesbar): "
       "Einstellungen, Verlauf und empfangene Dateien können dort nicht gespeichert werden ***"},
      {"one subfolder",
       {0, EACCES, 0},
       "*** Kein Schreibzugriff auf /h/V/Save/ (Keine Berechtigung): Einstellungen, Verlauf und empfangene Dateien "
       "können dort nicht gespeichert werden ***"},
      {"no data folder at all",
       {ENOENT, ENOENT, ENOENT},
       "*** Kein Schreibzugriff auf /h/V/ (Datei oder Verzeichnis nicht gefunden): Einstellungen, Verlauf und "
       "empfangene Dateien können dort nicht gespeichert werden ***"},
  };
  for (const auto& c : cases) {
    // Returns the case's errno for a known folder and ENOENT for any other.
    const auto probe = [&](const std::string& folder) {
      for (size_t i = 0; i < folders.size(); ++i) {
        // Folders sharing a reason are listed together, and the reason follows the last of them.
        // In "two reasons" this gives "/h/V/, Save/ (EACCES text), BBS/ (EROFS text)".
        if (folders[i] == folder) return c.Errors[i];
      }
      return ENOENT;
    };
    // An empty notice means nothing is shown.
    EXPECT_EQ(UnwritableFoldersNotice(folders, probe), c.Said) << c.Name;
  }
}

TEST(DataFolderCheck, TheRealProbeTellsAWritableFolderFromAMissingOne) {
  TTempHome home;
  // The real probe returns 0 for a writable folder and the errno otherwise.
  EXPECT_EQ(ProbeFolderWritable(home.Path()), 0);
  EXPECT_EQ(ProbeFolderWritable(home.Path() + "/nicht-da"), ENOENT);
}

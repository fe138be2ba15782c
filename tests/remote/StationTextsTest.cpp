/*
 * Tests how the station texts are loaded and rendered. The three station texts (connect,
 * disconnect and station info) are written with their defaults on first use, read back with line
 * ends normalised, and kept behind an operator's symlinks, with a German reason reported when a
 * file cannot be read or written. The file also pins down how placeholders are replaced, the
 * layout of the version banner, and how an uptime in milliseconds is formatted.
 */
#include "remote/core/StationTexts.h"

#include "common/AtomicFile.h"
#include "tests/fakes/TempDir.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Only one default line ends in "\r\n" on disk, yet the loaded text holds "\n" there: reading
// normalises what was written.
TEST(StationTexts, FirstStartWritesTheDefaultsAndReadsThemBack) {
  TTempDir dir;
  const std::string base = dir.Path() + "/";
  std::string problem;
  const std::string ctext = LoadConnectText(base, &problem);
  EXPECT_TRUE(problem.empty());
  EXPECT_EQ(ctext,
            "[## Vantrelle %VERSION% ##]\nWillkommen %REMOTECALL% an meiner Station %MYCALL%!\n"
            "Eingabe: //H f\xC3\xBCr Hilfe.\n\n%REMOTECALL% de %MYCALL%>>\n");
  std::string file;
  ASSERT_TRUE(ReadWholeFile(base + "ctext.txt", file));
  EXPECT_EQ(file,
            "[## Vantrelle %VERSION% ##]\nWillkommen %REMOTECALL% an meiner Station %MYCALL%!\n"
            "Eingabe: //H f\xC3\xBCr Hilfe.\r\n\n%REMOTECALL% de %MYCALL%>>\n");
  EXPECT_EQ(LoadDisconnectText(base), "*** Verbindung wird getrennt \xC2\xB4" "73 ***\nBis bald %REMOTECALL%..\n");
  const std::string info = LoadStationInfo(base);
  // 49 characters are the 48-character dashed header plus its newline.
  EXPECT_EQ(info.substr(0, 49), "------- Stationsinfo (QSL) ---------------------\n");
  EXPECT_NE(info.find("Sysop: %MYCALL%, Name: MyName\n"), std::string::npos);
  for (const char* name : {"ctext.txt", "dtext.txt", "info.txt"}) {
    struct stat st{};
    EXPECT_EQ(::stat((base + name).c_str(), &st), 0) << name;
  }
}

TEST(StationTexts, LineEndsAreNormalisedAndADeletedFileComesBack) {
  TTempDir dir;
  const std::string base = dir.Path() + "/";
  // A lone "\r" and "\r\n" both become "\n", and a missing last newline is added; an empty file
  // stays empty rather than falling back to the default.
  const std::pair<const char*, const char*> cases[] = {
      {"eins\rzwei\r", "eins\nzwei\n"},
      {"eins\r\nzwei", "eins\nzwei\n"},
      {"ohne Ende", "ohne Ende\n"},
      {"\n\n", "\n\n"},
      {"", ""},
  };
  for (const auto& [content, expected] : cases) {
    ASSERT_TRUE(WriteFileAtomic(base + "dtext.txt", content, 0644));
    EXPECT_EQ(LoadDisconnectText(base), expected) << content;
  }
  ::unlink((base + "dtext.txt").c_str());
  EXPECT_EQ(LoadDisconnectText(base).substr(0, 4), "*** ");
}

TEST(StationTexts, AFolderThatCannotBeWrittenGivesTheDefaultAndSaysWhy) {
  std::string problem;
  // The folder does not exist, so nothing can be written; the default is still returned and the
  // problem names the file.
  const std::string text = LoadConnectText("/nonexistent-vantrelle-folder/", &problem);
  EXPECT_EQ(text.substr(0, 27), "[## Vantrelle %VERSION% ##]");
  EXPECT_NE(problem.find("ctext.txt"), std::string::npos);
}

// The operator keeps the texts elsewhere and links them in: a dangling
// link gets its file with the default, and the link stays; links that
// lead round are reported and left alone.
TEST(StationTexts, ALinkedTextKeepsItsLink) {
  TTempDir dir;
  const std::string base = dir.Path() + "/";
  std::filesystem::create_directories(base + "texts");
  // The link dangles at first: the load creates texts/ctext.txt with the default and leaves the
  // link itself in place.
  std::filesystem::create_symlink("texts/ctext.txt", base + "ctext.txt");
  std::string problem;
  EXPECT_EQ(LoadConnectText(base, &problem).substr(0, 27), "[## Vantrelle %VERSION% ##]");
  EXPECT_TRUE(problem.empty()) << problem;
  EXPECT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status(base + "ctext.txt")));
  std::string file;
  ASSERT_TRUE(ReadWholeFile(base + "texts/ctext.txt", file));
  EXPECT_EQ(file.substr(0, 27), "[## Vantrelle %VERSION% ##]");
  // Once there, what the operator writes into it is what is sent.
  ASSERT_TRUE(WriteFileAtomic(base + "texts/ctext.txt", "Hallo %REMOTECALL%\n", 0644));
  EXPECT_EQ(LoadConnectText(base), "Hallo %REMOTECALL%\n");

  // A link pointing at itself loops, so reading fails with the ELOOP reason; the default is used
  // and the link is left untouched.
  std::filesystem::create_symlink("dtext.txt", base + "dtext.txt");
  problem.clear();
  EXPECT_EQ(LoadDisconnectText(base, &problem).substr(0, 4), "*** ");
  // The reason in German, as every text the operator reads.
  EXPECT_EQ(problem, "dtext.txt konnte nicht gelesen werden: Zu viele Ebenen symbolischer Links");
  EXPECT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status(base + "dtext.txt")));
}

TEST(StationTexts, PlaceholdersAreReplacedOnceCaseSensitive) {
  // The second argument replaces %MYCALL% and the third replaces %REMOTECALL%, in one pass: the
  // "%MYCALL%" inserted for %REMOTECALL% is not replaced again, and the lowercase %mycall% is left
  // as it is.
  EXPECT_EQ(ReplaceStationPlaceholders("%REMOTECALL% de %MYCALL% %VERSION% %mycall% %MYCALL%", "DL9TST", "%MYCALL%"),
            "%MYCALL% de DL9TST 1.03b %mycall% DL9TST");
}

TEST(StationTexts, VersionBannerAndUptime) {
  const std::string banner = GetVersionBanner();
  const auto first = banner.substr(0, banner.find('\n'));
  EXPECT_EQ(first.rfind("VANTRELLE v1.03b (", 0), 0u);
  // The processor the program was built for, not a fixed name.
#if defined(__x86_64__)
  EXPECT_NE(first.find("(x86_64-Linux)"), std::string::npos) << first;
#elif defined(__aarch64__)
  EXPECT_NE(first.find("(aarch64-Linux)"), std::string::npos) << first;
#endif
  // Four newlines and no trailing one mean exactly five lines.
  EXPECT_EQ(std::count(banner.begin(), banner.end(), '\n'), 4);
  EXPECT_NE(banner.back(), '\n');
  // The build line is checked by position: "Build: " is followed by a slash at offsets 11 and 14
  // and a colon at 20 of the 26 characters.
  const std::string build = banner.substr(banner.find('\n') + 1, 26);
  EXPECT_EQ(build.substr(0, 7), "Build: ");
  EXPECT_EQ(build[11], '/');
  EXPECT_EQ(build[14], '/');
  EXPECT_EQ(build[20], ':');
  EXPECT_NE(banner.find("\nWA8DED Hostmode Terminal for Linux\nDownload: "), std::string::npos);

  // 90061000 ms is 90061 s, that is 86400 s for one day plus 3661 s for 01:01:01; 999 ms rounds
  // down to zero seconds.
  EXPECT_EQ(GetUptimeText(90061000), "1d 01:01:01");
  EXPECT_EQ(GetUptimeText(999), "0d 00:00:00");
  EXPECT_EQ(GetUptimeText(3ull * 86400000 + 4 * 3600000 + 5 * 60000 + 6000), "3d 04:05:06");
}

}  // namespace

/*
 * Tests that PlainFileName keeps only the last part after a '/' or '\' and drops control bytes,
 * giving empty for ".", ".." or a trailing separator, and that JoinUnder adds a single slash or
 * returns empty for names that are not plain.
 */
#include "common/SafePath.h"

#include <gtest/gtest.h>

TEST(SafePath, ReducesRemoteNamesToPlainNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"file.txt", "file.txt"},      {"../../etc/passwd", "passwd"},
      {"C:\\DOS\\GAME.EXE", "GAME.EXE"}, {"..", ""},
      {".", ""},                     {"dir/", ""},
      {"a\x01" "b", "ab"},           {"", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(PlainFileName(in), want) << in;
  EXPECT_EQ(JoinUnder("/x/AutoBin/", "f.bin"), "/x/AutoBin/f.bin");
  EXPECT_EQ(JoinUnder("/x/AutoBin", "f.bin"), "/x/AutoBin/f.bin");
  EXPECT_EQ(JoinUnder("/x/AutoBin/", "../f.bin"), "");
  EXPECT_EQ(JoinUnder("/x/AutoBin/", ".."), "");
  // The length 3 keeps the NUL, and IsPlainFileName rejects it.
  EXPECT_FALSE(IsPlainFileName(std::string("a\0b", 3)));
}

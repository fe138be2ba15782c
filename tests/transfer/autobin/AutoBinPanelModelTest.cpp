/*
 * Checks the pure model behind the AutoBin progress panel: ShortenFileName, which cuts a path's
 * base name to a character count around a three-byte UTF-8 ellipsis, and AutoBinPanelFor, which
 * turns send and receive state into visibility, a label and a percentage.
 */
#include "transfer/core/AutoBinPanelModel.h"

#include <gtest/gtest.h>

TEST(AutoBinPanel, ShortenFileNameCutsOnCodePoints) {
  struct {
    std::string in;
    int32_t max;
    std::string out;
  } cases[] = {
      {"/home/x/verylongfilename_2024.tar.gz", 15, "verylon\xE2\x80\xA6" ".tar.gz"},
      {"C:\\dos\\exactly15bytes.x", 15, "exactly15bytes.x"},  // 16: cut
      {"exactly15bytes_", 15, "exactly15bytes_"},
      // 16 umlauts (32 bytes): 7 whole characters each side.
      {std::string(), 15, ""},
  };
  // Sets the second case's expectation after the table: its base name has 16 characters, one over
  // 15, so it is cut.
  cases[1].out = "exactly\xE2\x80\xA6" "bytes.x";
  std::string umlauts;
  for (int i = 0; i < 16; ++i) umlauts += "\xC3\xA4";
  std::string seven;
  for (int i = 0; i < 7; ++i) seven += "\xC3\xA4";
  for (const auto& c : cases) EXPECT_EQ(ShortenFileName(c.in, c.max), c.out) << c.in;
  // Sixteen two-byte umlauts against 15 characters give 7 whole characters on each side of the
  // ellipsis, never half a sequence.
  EXPECT_EQ(ShortenFileName(umlauts, 15), seven + "\xE2\x80\xA6" + seven);
  std::string fifteen;
  for (int i = 0; i < 15; ++i) fifteen += "\xC3\xB6";
  EXPECT_EQ(ShortenFileName(fifteen, 15), fifteen);  // 30 bytes, 15 characters: whole

  // Every length is safe, the shortest too (the ellipsis alone).
  const std::string e = "\xE2\x80\xA6";
  struct {
    std::string in;
    int32_t max;
    std::string out;
  } tiny[] = {
      {"ab", 0, e}, {"ab", 1, e},        {"ab", 2, "ab"},      {"abc", 2, "a" + e + "c"},
      {"a", 0, e},  {"", 0, ""},         {"dir/", 0, ""},      {"\xC3\xA4\xC3\xB6", 1, e},
      {"abcd", 3, "a" + e + "d"},        {"x\xFFy", 2, "x" + e + "y"},
  };
  for (const auto& c : tiny) EXPECT_EQ(ShortenFileName(c.in, c.max), c.out) << c.in << " " << c.max;
  // For every length from -1 to 40, including a name that ends inside a UTF-8 sequence, the result
  // is at most the input plus the ellipsis's three bytes.
  for (int32_t max = -1; max <= 40; ++max)
    for (const auto& name : {std::string("verylongfilename_2024.tar.gz"), umlauts, std::string("\xE2\x80")}) {
      const std::string got = ShortenFileName(name, max);
      EXPECT_LE(got.size(), name.size() + e.size()) << max;
    }
}

// With neither transfer active the panel is hidden and sending may be started; a send waiting for
// acknowledgement shows the panel and disables the send menu.
TEST(AutoBinPanel, WhatIsShown) {
  TAutobinSend s;
  TAutobinReceive r;
  EXPECT_FALSE(AutoBinPanelFor(s, r).Visible());
  EXPECT_TRUE(AutoBinPanelFor(s, r).SendMenuEnabled());

  s.Active = true;
  s.State = abWaitingAck;
  s.FileName = "verylongfilename_2024.tar.gz";
  auto m = AutoBinPanelFor(s, r);
  EXPECT_TRUE(m.SendShown);
  EXPECT_EQ(m.FileLabel, "Sende: verylon\xE2\x80\xA6" ".tar.gz");
  EXPECT_EQ(m.Percent, 0);
  EXPECT_FALSE(m.SendMenuEnabled());
  s.State = abFinished;  // confirmed, closed on the next tick: no longer shown
  EXPECT_FALSE(AutoBinPanelFor(s, r).Visible());

  r.State = abReceiving;
  r.FileName = "/data/AutoBin/ABC.TXT";
  r.FileSize = 3;
  r.BytesReceived = 1;
  m = AutoBinPanelFor(s, r);
  EXPECT_TRUE(m.ReceiveShown);
  EXPECT_EQ(m.FileLabel, "Empfange: ABC.TXT");
  EXPECT_EQ(m.Percent, 33);
  // 1 of 8 bytes is 12.5 %, and the model rounds half to even, so 12; 1 of 3 above gives 33.
  r.FileSize = 8;  // 12.5 % rounds to the even 12
  EXPECT_EQ(AutoBinPanelFor(s, r).Percent, 12);
}

#include "common/Utf8.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(Utf8Test, ValidOnlyForStrictUtf8) {
  struct Case {
    std::string Bytes;
    bool Valid;
  };
  const Case cases[] = {
      {"", true},
      {"plain ascii", true},
      {"\xC3\xA4\xC3\xB6", true},            // äö
      {"\xE2\x80\x93", true},                // en dash
      {"\xF0\x9F\x93\xBB", true},            // four bytes
      {"\xED\xA0\x80", false},               // an encoded surrogate
      {"\xE0\x80\x80", false},               // an overlong three-byte form
      {"\xF4\x90\x80\x80", false},           // above U+10FFFF
      {std::string("a\0b", 3), true},       // NUL is a character
      {"\x84\x94\x81", false},               // code page 850 umlauts
      {"\xC0\xAF", false},                   // C0 and C1 never lead
      {"\xC3", false},                       // cut short
      {"\xE2\x80", false},
      {"\xC3\x28", false},                   // continuation missing
      {"\xF5\x80\x80\x80", false},
      {"\xFF", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidUtf8(c.Bytes), c.Valid) << testing::PrintToString(c.Bytes);
}

}  // namespace

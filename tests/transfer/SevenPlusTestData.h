#pragma once
// Test data of the 7PLUS suites: the classic program's files in
// tests/fixtures/7plus and reproducible random file contents.
#include "common/AtomicFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

inline std::string SevenPlusFixture(const std::string& name) {
  std::string data;
  EXPECT_TRUE(ReadWholeFile(std::string(SEVENPLUS_FIXTURES) + "/" + name, data)) << "fixture " << name;
  return data;
}

inline std::string RandomBytes(std::size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

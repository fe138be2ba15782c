// 7PLUS files and part files a station sends draw on its day's budget:
// each is asked for before it is written and charged with what it took.
#include "common/StationStoreBudget.h"
#include "tests/fakes/FakeClock.h"
#include "tests/fakes/FakeFreeSpace.h"
#include "tests/fakes/TempDir.h"
#include "transfer/core/SevenPlusStore.h"

#include <dirent.h>
#include <gtest/gtest.h>

namespace {

size_t Entries(const std::string& dir) {
  size_t n = 0;
  DIR* d = ::opendir(dir.c_str());
  while (const dirent* e = ::readdir(d)) n += e->d_name[0] == '.' ? 0 : 1;
  ::closedir(d);
  return n;
}

TEST(SevenPlusStoreBudget, ThreeHundredPartFilesOfNewNamesStopAtTheStationsTwoHundred) {
  TTempDir dir;
  TStationStoreBudget budget(std::make_shared<TFakeClock>(), std::make_shared<TFakeFreeSpace>());
  budget.StationOnChannel = [](int32_t) { return std::string("DL1ABC-4"); };
  TSevenPlusPartArray parts;
  for (int i = 0; i < 300; ++i) parts.push_back({"t" + std::to_string(i) + ".p01", std::string(100, 'x')});
  TSevenPlusStoreAsk ask{&budget, 2, TStoreVerdict::Ok, {}};
  std::string error;
  const auto written = SaveSevenPlusPartFiles(dir.Path(), parts, error, &ask);
  EXPECT_EQ(written.size(), 200u);
  EXPECT_EQ(Entries(dir.Path()), 200u);
  EXPECT_EQ(ask.Refused, TStoreVerdict::StationFiles);
  EXPECT_EQ(ask.Station, "DL1ABC-4");
  EXPECT_EQ(budget.Use("DL1ABC").Files, 200u);
  EXPECT_GE(budget.Use("DL1ABC").Bytes, 200u * 512);
  // A whole file is refused the same way, with nothing written.
  TSevenPlusStoreAsk again{&budget, 2, TStoreVerdict::Ok, {}};
  std::string path;
  EXPECT_FALSE(SaveSevenPlusFile(dir.Path(), "ganz.txt", "daten", path, error, &again));
  EXPECT_EQ(again.Refused, TStoreVerdict::StationFiles);
  EXPECT_EQ(Entries(dir.Path()), 200u);
  // Without a gate (the operator's own decoding) nothing is asked.
  EXPECT_TRUE(SaveSevenPlusFile(dir.Path(), "ganz.txt", "daten", path, error));
}

}  // namespace

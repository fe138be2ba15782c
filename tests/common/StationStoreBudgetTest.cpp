// A station's daily share of the disk: files and allocated bytes per base
// call over a sliding day, the shared overflow record, and the free-space
// margin behind its seam.
#include "common/StationStoreBudget.h"
#include "tests/fakes/FakeFreeSpace.h"
#include "tests/fakes/FakeClock.h"
#include "tests/fakes/TempDir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

class StationStoreBudget : public testing::Test {
protected:
  std::shared_ptr<TFakeClock> Clock = std::make_shared<TFakeClock>();
  std::shared_ptr<TFakeFreeSpace> Disk = std::make_shared<TFakeFreeSpace>();
  TStationStoreBudget Budget{Clock, Disk};
};

TEST_F(StationStoreBudget, TwoHundredFilesADayForAllSsidsOfACall) {
  for (int i = 0; i < 200; ++i) {
    const std::string call = "DL1ABC-" + std::to_string(i % 16);
    ASSERT_EQ(Budget.MayStoreFor(call, "/x", 0, 1), TStoreVerdict::Ok) << i;
    Budget.Charge(call, 0, 1);
    Clock->Advance(1000);
  }
  EXPECT_EQ(Budget.MayStoreFor("dl1abc", "/x", 0, 1), TStoreVerdict::StationFiles);
  EXPECT_EQ(Budget.MayStoreFor("DL1ABC-15", "/x", 0, 1), TStoreVerdict::StationFiles);
  // Growing a file it has is no new file; another station has its own day.
  EXPECT_EQ(Budget.MayStoreFor("DL1ABC", "/x", 100, 0), TStoreVerdict::Ok);
  EXPECT_EQ(Budget.MayStoreFor("DL1ABCD", "/x", 0, 1), TStoreVerdict::Ok);
  EXPECT_EQ(Budget.Use("DL1ABC").Files, 200u);
  // A day after the first ones, they no longer count; the later ones still do.
  Clock->Advance(TStationStoreBudget::kDayMs - 200 * 1000 + TStationStoreBudget::kMergeMs);
  EXPECT_EQ(Budget.MayStoreFor("DL1ABC", "/x", 0, 1), TStoreVerdict::Ok);
  // Charges within a minute are one record and leave together: those of
  // the first two minutes are gone.
  EXPECT_EQ(Budget.Use("DL1ABC").Files, 80u);
  Clock->Advance(TStationStoreBudget::kDayMs);
  EXPECT_EQ(Budget.Use("DL1ABC").Files, 0u);
}

TEST_F(StationStoreBudget, FiftyMebibytesCountedAsTheDiskAllocatesThem) {
  // A one-byte file takes a whole block: 50 MiB hold 12,800 of them, and
  // asking for a byte is asking for the block it needs.
  Budget.Charge("DL1ABC", TStationStoreBudget::kBytesPerDay - 4096, 1);
  EXPECT_EQ(Budget.MayStoreFor("DL1ABC", "/x", 4096, 1), TStoreVerdict::Ok);
  EXPECT_EQ(Budget.MayStoreFor("DL1ABC", "/x", 4097, 1), TStoreVerdict::StationBytes);
  Budget.Charge("DL1ABC", 4096, 1);
  EXPECT_EQ(Budget.MayStoreFor("DL1ABC", "/x", 1, 0), TStoreVerdict::StationBytes);
  EXPECT_EQ(Budget.MayStoreFor("DL1ABC", "/x", 0, 1), TStoreVerdict::StationBytes);
  // A failed transfer gives its share back.
  Budget.Refund("DL1ABC-3", 5u << 20, 1);
  EXPECT_EQ(Budget.Use("DL1ABC").Bytes, TStationStoreBudget::kBytesPerDay - (5u << 20));
  EXPECT_EQ(Budget.Use("DL1ABC").Files, 1u);
  EXPECT_EQ(Budget.MayStoreFor("DL1ABC", "/x", 5u << 20, 1), TStoreVerdict::Ok);
  // What the disk says a real file takes.
  TTempDir dir;
  const std::string path = dir.Path() + "/f";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(AllocatedBytesOf(fd), 0u);
  ASSERT_EQ(::write(fd, "x", 1), 1);
  ::fsync(fd);
  EXPECT_GE(AllocatedBytesOf(fd), 512u);
  EXPECT_EQ(AllocatedBytesOf(fd), AllocatedBytesOf(path));
  ::close(fd);
  EXPECT_EQ(RoundUpToBlocks(0), 0u);
  EXPECT_EQ(RoundUpToBlocks(1), 4096u);
  EXPECT_EQ(RoundUpToBlocks(8192), 8192u);
}

TEST_F(StationStoreBudget, NothingIsStoredThatWouldLeaveTheDiskWithoutItsMargin) {
  struct {
    uint64_t Free, Total, Bytes;
    bool Allowed;
  } const cases[] = {
      {300ull << 20, 100ull << 30, 100ull << 20, true},             // 200 MiB stay free
      {300ull << 20, 100ull << 30, (100ull << 20) + 1, false},      // one block less
      {100ull << 20, 100ull << 30, 0, false},                       // already below 200 MiB
      {60ull << 20, 1ull << 30, 5ull << 20, true},                  // a small disk: 5 % margin
      {60ull << 20, 1ull << 30, 10ull << 20, false},
      {1ull << 20, 1ull << 30, 2ull << 20, false},                  // more than is free
  };
  for (const auto& c : cases) {
    Disk->Space = {c.Free, c.Total, 4096};
    EXPECT_EQ(Budget.DiskAllows("/data/AutoBin/", c.Bytes), c.Allowed) << c.Free << " " << c.Total << " " << c.Bytes;
  }
  // Before the station's own budget is used up, the disk says no.
  Disk->Space = {(200ull << 20) + 4096, 100ull << 30, 4096};
  EXPECT_EQ(Budget.MayStoreFor("DL1ABC", "/d", 4096, 1), TStoreVerdict::Ok);
  EXPECT_EQ(Budget.MayStoreFor("DL1ABC", "/d", 4097, 1), TStoreVerdict::DiskLow);
  EXPECT_EQ(Disk->Asked, "/d");
  // A disk that cannot be asked refuses nothing.
  Disk->Answers = false;
  EXPECT_EQ(Budget.MayStoreFor("DL1ABC", "/d", 1u << 20, 1), TStoreVerdict::Ok);
}

TEST_F(StationStoreBudget, ChannelsAreChargedToTheirStationAndInventedCallsShareOneRecord) {
  Budget.StationOnChannel = [](int32_t c) { return c == 1 ? std::string("DL1ABC-2") : std::string("DL2XYZ"); };
  std::string station;
  EXPECT_EQ(Budget.MayStore(1, "/x", 10, 1, &station), TStoreVerdict::Ok);
  EXPECT_EQ(station, "DL1ABC-2");
  Budget.Stored(station, 4096, 1);
  EXPECT_EQ(Budget.Use("DL1ABC").Bytes, 4096u);
  EXPECT_EQ(Budget.Use("DL2XYZ").Bytes, 0u);

  // A flood of calls: the table stops growing and the newcomers share.
  for (size_t i = 0; i < TStationStoreBudget::kMaxStations + 50; ++i) Budget.Charge("N" + std::to_string(i), 0, 1);
  for (int i = 0; i < 200; ++i) Budget.Charge("X" + std::to_string(i), 0, 1);
  EXPECT_EQ(Budget.MayStoreFor("NEU1", "/x", 0, 1), TStoreVerdict::StationFiles);
  EXPECT_EQ(Budget.Use("DL1ABC").Bytes, 4096u);  // known stations keep theirs
  // Once their day is over, a new station has its own record again.
  Clock->Advance(TStationStoreBudget::kDayMs);
  EXPECT_EQ(Budget.MayStoreFor("NEU2", "/x", 0, 1), TStoreVerdict::Ok);
}

TEST_F(StationStoreBudget, RefusalTexts) {
  EXPECT_EQ(TStationStoreBudget::StationAnswer(TStoreVerdict::StationFiles),
            "Fehler: Tageslimit f\xC3\xBCr gespeicherte Dateien erreicht (max. 200 Dateien in 24 Stunden).\r\n");
  EXPECT_EQ(TStationStoreBudget::MonitorLine(TStoreVerdict::DiskLow, "DL1ABC", "AutoBin a.bin"),
            "[Speicher] AutoBin a.bin von DL1ABC abgelehnt: zu wenig freier Speicherplatz");
  EXPECT_EQ(TStationStoreBudget::StationAnswer(TStoreVerdict::Ok), "");
}

}  // namespace

#pragma once
// What one station may make us store within a day: the files of AutoBin
// and 7PLUS reception, 7PLUS part files, text uploads and mailbox messages
// all draw on one budget per station (the base call, so its SSIDs share
// it), counted by what the disk allocates. And nothing a station sends is
// stored when the file system would be left with less than a safety margin
// free. The operator's own files and messages never come here. Kept in
// memory only: a restart gives every station a fresh day. GUI thread only.
#include "common/Clock.h"
#include "common/DiskSpace.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

enum class TStoreVerdict { Ok, StationFiles, StationBytes, DiskLow };

// What a reception asks before it creates a file for a station, and tells
// once it did. Channels are the driver's (1 = first connection).
class IStationStoreGate {
public:
  virtual ~IStationStoreGate() = default;
  // The station on channel wants about bytes stored in folder, as files
  // new files (0: an existing one grows). On Ok *station names whom it is
  // charged to, for Stored and Removed.
  virtual TStoreVerdict MayStore(int32_t channel, const std::string& folder, uint64_t bytes, uint32_t files,
                                 std::string* station) = 0;
  // What the disk allocated for it.
  virtual void Stored(const std::string& station, uint64_t allocatedBytes, uint32_t files) = 0;
  // A file charged before went again (a transfer that failed): given back.
  virtual void Removed(const std::string& station, uint64_t allocatedBytes, uint32_t files) = 0;
};

class TStationStoreBudget final : public IStationStoreGate {
public:
  // A day's worth for a station that behaves: a few dozen uploads and
  // messages, or ten of the largest AutoBin files (5 MiB). A hostile one
  // gets that far and no farther, however it splits its data.
  static constexpr uint32_t kFilesPerDay = 200;
  static constexpr uint64_t kBytesPerDay = 50ull << 20;
  static constexpr uint64_t kDayMs = 24ull * 60 * 60 * 1000;
  // Left free for the system and the operator: 200 MiB, or 5 % of a small
  // disk where that is less, so a small card is not refused at once.
  static constexpr uint64_t kMinFreeBytes = 200ull << 20;
  static constexpr uint64_t kMinFreePercent = 5;
  // Stations remembered apart; beyond that (a flood of invented calls)
  // the newcomers share one budget, so the table stays small.
  static constexpr size_t kMaxStations = 1024;
  // Charges within this time of each other are kept as one, so a
  // station's record holds at most a day's worth of minutes.
  static constexpr uint64_t kMergeMs = 60 * 1000;

  explicit TStationStoreBudget(std::shared_ptr<IClock> clock,
                               std::shared_ptr<IFreeSpace> space = SystemFreeSpace());

  // The call of the station connected on a channel (driver's); "" when
  // none is known. Set by the owner.
  std::function<std::string(int32_t channel)> StationOnChannel;

  // The same by call.
  TStoreVerdict MayStoreFor(const std::string& call, const std::string& folder, uint64_t bytes, uint32_t files);
  void Charge(const std::string& call, uint64_t allocatedBytes, uint32_t files);
  void Refund(const std::string& call, uint64_t allocatedBytes, uint32_t files);
  // What the station stored within the last 24 hours.
  struct TUse {
    uint64_t Files = 0;
    uint64_t Bytes = 0;
  };
  TUse Use(const std::string& call);
  // The disk test alone: false when storing bytes more in folder would leave
  // less than the margin free. A disk that cannot be asked passes.
  bool DiskAllows(const std::string& folder, uint64_t bytes) const;

  // IStationStoreGate
  TStoreVerdict MayStore(int32_t channel, const std::string& folder, uint64_t bytes, uint32_t files,
                         std::string* station) override;
  void Stored(const std::string& station, uint64_t allocatedBytes, uint32_t files) override {
    Charge(station, allocatedBytes, files);
  }
  void Removed(const std::string& station, uint64_t allocatedBytes, uint32_t files) override {
    Refund(station, allocatedBytes, files);
  }

  // The station's answer (German, ends with CR LF) and the operator's
  // monitor line for a refusal; what names the thing refused ("AutoBin
  // foo.bin", "Upload", ...).
  static std::string StationAnswer(TStoreVerdict verdict);
  static std::string MonitorLine(TStoreVerdict verdict, const std::string& call, const std::string& what);

private:
  struct TCharge {
    uint64_t Ms = 0;
    uint64_t Files = 0;
    uint64_t Bytes = 0;
  };
  struct TStation {
    std::deque<TCharge> Charges;  // oldest first, none older than a day
    TUse Total;
  };
  // The record a call is counted in (made when new).
  TStation& Record(const std::string& call);
  void Expire(TStation& s, uint64_t now) const;

  std::shared_ptr<IClock> Clock;
  std::shared_ptr<IFreeSpace> Space;
  std::map<std::string, TStation> Stations;
};

/*
 * Counts, per base call, the files and allocated bytes stored within a rolling window of kDayMs.
 * Each Charge adds to a time-stamped entry in the station's deque and to its running Total, and
 * Expire drops entries from the front once they age out. MayStoreFor checks a planned store
 * against the daily limits and the disk's free space, and Refund takes back a charge. Once
 * kMaxStations records exist, new stations share one overflow record.
 */
#include "common/StationStoreBudget.h"

#include "common/CallSign.h"

#include <algorithm>

namespace {

// The shared record of the stations beyond kMaxStations; no call has it.
const char* const kOverflow = "*";

}  // namespace

// A null clock falls back to the process-wide real clock. With a null Space, DiskAllows always
// allows the store.
TStationStoreBudget::TStationStoreBudget(std::shared_ptr<IClock> clock, std::shared_ptr<IFreeSpace> space)
    : Clock(clock ? std::move(clock) : SystemClock()), Space(std::move(space)) {}

void TStationStoreBudget::Expire(TStation& s, uint64_t now) const {
  // Charges are appended with a non-decreasing monotonic time, so the oldest stand at the front
  // and the loop stops at the first one still inside the window. The min calls keep the unsigned
  // totals from wrapping below zero.
  while (!s.Charges.empty() && now - s.Charges.front().Ms >= kDayMs) {
    const TCharge& c = s.Charges.front();
    s.Total.Files -= std::min(s.Total.Files, c.Files);
    s.Total.Bytes -= std::min(s.Total.Bytes, c.Bytes);
    s.Charges.pop_front();
  }
}

TStationStoreBudget::TStation& TStationStoreBudget::Record(const std::string& call) {
  const uint64_t now = Clock->NowMs();
  std::string key = BaseCall(call);
  // A call that is empty after BaseCall is kept under "?".
  if (key.empty()) key = "?";
  auto it = Stations.find(key);
  if (it == Stations.end() && Stations.size() >= kMaxStations) {
    // Forget the stations whose day is over before sharing the overflow.
    for (auto s = Stations.begin(); s != Stations.end();) {
      Expire(s->second, now);
      // Only stations with no charges left in the window are dropped, and the overflow record is
      // always kept. If the table is still full after this, the new station is counted on the
      // overflow record.
      s = s->second.Charges.empty() && s->first != kOverflow ? Stations.erase(s) : std::next(s);
    }
    if (Stations.size() >= kMaxStations) key = kOverflow;
    it = Stations.find(key);
  }
  if (it == Stations.end()) it = Stations.emplace(key, TStation{}).first;
  Expire(it->second, now);
  return it->second;
}

bool TStationStoreBudget::DiskAllows(const std::string& folder, uint64_t bytes) const {
  TDiskSpace d;
  if (!Space || !Space->Query(folder, d)) return true;
  // TotalBytes is divided by 100 first, so the percentage rounds down. The margin is the smaller
  // of kMinFreeBytes and that percentage, so a small disk does not need the full fixed amount
  // free. The rounded store must fit and still leave the margin.
  const uint64_t margin = std::min(kMinFreeBytes, d.TotalBytes / 100 * kMinFreePercent);
  const uint64_t need = RoundUpToBlocks(bytes, d.BlockSize);
  // The first test keeps the unsigned subtraction from wrapping.
  return d.FreeBytes >= need && d.FreeBytes - need >= margin;
}

TStoreVerdict TStationStoreBudget::MayStoreFor(const std::string& call, const std::string& folder, uint64_t bytes,
                                               uint32_t files) {
  const TStation& s = Record(call);
  // Files are checked before bytes, so a station over both limits gets StationFiles.
  if (s.Total.Files + files > kFilesPerDay) return TStoreVerdict::StationFiles;
  // The left test keeps kBytesPerDay - Total from wrapping. The request is rounded to 4096-byte
  // blocks here, not to the disk's own block size.
  if (s.Total.Bytes >= kBytesPerDay || RoundUpToBlocks(bytes) > kBytesPerDay - s.Total.Bytes)
    return TStoreVerdict::StationBytes;
  if (!DiskAllows(folder, bytes)) return TStoreVerdict::DiskLow;
  return TStoreVerdict::Ok;
}

void TStationStoreBudget::Charge(const std::string& call, uint64_t allocatedBytes, uint32_t files) {
  if (allocatedBytes == 0 && files == 0) return;
  TStation& s = Record(call);
  const uint64_t now = Clock->NowMs();
  // A charge within kMergeMs of the newest entry is added to it, so a burst of files makes one
  // entry. The entry keeps the time of its first charge, and the whole entry expires at that time.
  if (s.Charges.empty() || now - s.Charges.back().Ms >= kMergeMs) s.Charges.push_back({now, 0, 0});
  s.Charges.back().Files += files;
  s.Charges.back().Bytes += allocatedBytes;
  s.Total.Files += files;
  // Total.Bytes stops at UINT64_MAX instead of wrapping.
  s.Total.Bytes = s.Total.Bytes > UINT64_MAX - allocatedBytes ? UINT64_MAX : s.Total.Bytes + allocatedBytes;
}

void TStationStoreBudget::Refund(const std::string& call, uint64_t allocatedBytes, uint32_t files) {
  TStation& s = Record(call);
  // Taken from the newest charges, where the file was counted.
  uint64_t bytes = allocatedBytes, count = files;
  // The refund is taken from the newest entry backwards; any part the entries cannot cover is
  // dropped. Entries left at zero stay until they expire.
  for (auto c = s.Charges.rbegin(); c != s.Charges.rend() && (bytes || count); ++c) {
    const uint64_t b = std::min(bytes, c->Bytes), f = std::min(count, c->Files);
    c->Bytes -= b;
    c->Files -= f;
    bytes -= b;
    count -= f;
    s.Total.Bytes -= std::min(s.Total.Bytes, b);
    s.Total.Files -= std::min(s.Total.Files, f);
  }
}

TStationStoreBudget::TUse TStationStoreBudget::Use(const std::string& call) { return Record(call).Total; }

TStoreVerdict TStationStoreBudget::MayStore(int32_t channel, const std::string& folder, uint64_t bytes,
                                            uint32_t files, std::string* station) {
  // Without a StationOnChannel lookup, the call is empty and is counted under "?".
  const std::string call = StationOnChannel ? StationOnChannel(channel) : std::string();
  if (station) *station = call;
  return MayStoreFor(call, folder, bytes, files);
}

std::string TStationStoreBudget::StationAnswer(TStoreVerdict verdict) {
  switch (verdict) {
    case TStoreVerdict::StationFiles:
      // Each answer text ends in CR LF; Ok gives an empty string.
      return "Fehler: Tageslimit f\xC3\xBCr gespeicherte Dateien erreicht (max. 200 Dateien in 24 Stunden).\r\n";
    case TStoreVerdict::StationBytes:
      return "Fehler: Tageslimit f\xC3\xBCr gespeicherte Daten erreicht (max. 50 MB in 24 Stunden).\r\n";
    case TStoreVerdict::DiskLow:
      return "Fehler: Zu wenig freier Speicherplatz auf dieser Station, bitte sp\xC3\xA4ter erneut versuchen.\r\n";
    case TStoreVerdict::Ok:
      break;
  }
  return {};
}

std::string TStationStoreBudget::MonitorLine(TStoreVerdict verdict, const std::string& call, const std::string& what) {
  std::string why;
  switch (verdict) {
    case TStoreVerdict::StationFiles: why = "Tageslimit von 200 Dateien erreicht"; break;
    case TStoreVerdict::StationBytes: why = "Tageslimit von 50 MB erreicht"; break;
    case TStoreVerdict::DiskLow: why = "zu wenig freier Speicherplatz"; break;
    case TStoreVerdict::Ok: return {};
  }
  // An empty call shows as "?" in the line, and Ok gives no line at all.
  return "[Speicher] " + what + " von " + (call.empty() ? std::string("?") : call) + " abgelehnt: " + why;
}

// How many messages a station has stored lately: the mailbox takes a
// bounded number a day from each station that connects.
#include "remote/core/uBBS.h"

bool TBBSManager::StationPostLimitReached() const {
  return CountPostsSince(SessionCall, Now() - 1.0) >= MaxStationPostsPerDay;
}

std::string TBBSManager::StoreRefusal(uint64_t bytes) const {
  if (!Budget) return {};
  const TStoreVerdict verdict = Budget->MayStoreFor(SessionCall, BaseDir, bytes, 1);
  if (verdict == TStoreVerdict::Ok) return {};
  if (OnStatus) OnStatus(TStationStoreBudget::MonitorLine(verdict, SessionCall, "Mailbox-Nachricht"));
  return TStationStoreBudget::StationAnswer(verdict);
}

void TBBSManager::ChargeStored(int32_t id, uint64_t bytes) const {
  if (!Budget) return;
  const uint64_t allocated = AllocatedBytesOf(MessageFileName(id));
  Budget->Charge(SessionCall, allocated ? allocated : RoundUpToBlocks(bytes), 1);
}

// How many messages a station has stored lately: the mailbox takes a
// bounded number a day from each station that connects.
#include "remote/core/uBBS.h"

bool TBBSManager::StationPostLimitReached() const {
  return CountPostsSince(SessionCall, Now() - 1.0) >= MaxStationPostsPerDay;
}

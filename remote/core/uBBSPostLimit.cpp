// How many messages a station has stored lately: the mailbox takes a
// bounded number a day from each station that connects.
#include "common/AtomicFile.h"
#include "remote/core/BBSStoreFiles.h"
#include "remote/core/uBBS.h"

int32_t TBBSManager::CountPostsSince(std::string_view call, TDateTime since) const {
  const std::string who = BBSUpper(BBSTrim(call));
  int32_t count = 0;
  for (const auto& e : MessageFileEntries(BaseDir)) {
    // Only a message under its own name counts, as in the listings.
    if (e.Number <= 0 || MessageFileName(e.Number).substr(BaseDir.size()) != e.Name) continue;
    std::string text;
    if (!ReadWholeFile(BaseDir + e.Name, text)) continue;  // gone meanwhile
    std::string von, datum;
    for (const auto& line : BBSSplitLines(text)) {
      if (BBSTrim(line) == "---") break;
      const auto eq = line.find('=');
      if (eq == std::string::npos) continue;
      const std::string key = BBSTrim(std::string_view(line).substr(0, eq));
      if (key == "Von") von = BBSTrim(std::string_view(line).substr(eq + 1));
      if (key == "Datum") datum = BBSTrim(std::string_view(line).substr(eq + 1));
    }
    TDateTime when = 0.0;
    if (BBSUpper(von) == who && ParseMessageDate(datum, when) && when > since) ++count;
  }
  return count;
}

bool TBBSManager::StationPostLimitReached() const {
  return CountPostsSince(SessionCall, Now() - 1.0) >= MaxStationPostsPerDay;
}

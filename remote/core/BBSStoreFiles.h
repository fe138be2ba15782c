#pragma once
// Walking the mailbox folder: the "*.txt" entries that may be messages.
#include <cstdint>
#include <string>
#include <vector>

struct TBBSFileEntry {
  int32_t Number = 0;  // the name without ".txt" as a number, 0 when it is not one
  std::string Name;    // the entry's name within the folder
};

// Regular files named "*.txt" (exact case) except "counter.txt", sorted by
// number and then by name, so listings come in message-number order
// whatever order the folder gives. A missing folder gives none.
std::vector<TBBSFileEntry> MessageFileEntries(const std::string& baseDir);

// The highest number among those entries, 0 when there is none.
int32_t HighestMessageNumber(const std::string& baseDir);

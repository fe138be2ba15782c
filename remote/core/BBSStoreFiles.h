#pragma once
// The mailbox folder's message numbers, and what in it cannot be read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The highest number among the message files (see ListedMessageFiles), 0
// when there is none.
int32_t HighestMessageNumber(const std::string& baseDir);

// An entry named "*.txt" (the counter included) that is no readable file:
// a folder, a link to nothing, a file the program may not read. The
// listings pass over such an entry, so without a word its message would
// just be missing.
struct TBBSUnreadableEntry {
  std::string Name;  // within the folder
  std::string Why;   // for the operator: "ein Ordner", "Permission denied", ...
};

// Every such entry of the folder, sorted by name; a missing folder has none.
std::vector<TBBSUnreadableEntry> UnreadableStoreEntries(const std::string& baseDir);

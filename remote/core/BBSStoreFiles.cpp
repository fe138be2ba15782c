#include "remote/core/BBSStoreFiles.h"

#include <algorithm>

#include "remote/core/BBSListingCache.h"

int32_t HighestMessageNumber(const std::string& baseDir) {
  int32_t highest = 0;
  for (const auto& f : ListedMessageFiles(baseDir)) highest = std::max(highest, f.Number);
  return highest;
}

#include "remote/core/BBSStoreFiles.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "remote/core/BBSText.h"

namespace fs = std::filesystem;

std::vector<TBBSFileEntry> MessageFileEntries(const std::string& baseDir) {
  std::vector<TBBSFileEntry> entries;
  std::error_code ec;
  for (fs::directory_iterator it(baseDir, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::directory_entry& entry = *it;
    std::string name = entry.path().filename().string();
    if (name.empty() || name == "counter.txt" || !name.ends_with(".txt")) continue;
    std::error_code kindEc;
    if (!entry.is_regular_file(kindEc)) continue;
    const int32_t number = BBSParseInt(std::string_view(name).substr(0, name.size() - 4)).value_or(0);
    entries.push_back({number, std::move(name)});
  }
  std::sort(entries.begin(), entries.end(), [](const TBBSFileEntry& a, const TBBSFileEntry& b) {
    return a.Number != b.Number ? a.Number < b.Number : a.Name < b.Name;
  });
  return entries;
}

int32_t HighestMessageNumber(const std::string& baseDir) {
  int32_t highest = 0;
  for (const auto& e : MessageFileEntries(baseDir)) highest = std::max(highest, e.Number);
  return highest;
}

#include "terminal/core/config/StaleTempFiles.h"

#include "terminal/core/config/uAppConfig.h"

#include <cctype>
#include <filesystem>

namespace {

bool IsTempOf(const std::string& name, const std::string& fileName) {
  const std::string prefix = fileName + ".tmp";
  if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) return false;
  for (size_t i = prefix.size(); i < name.size(); ++i) {
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  }
  return true;
}

}  // namespace

int RemoveStaleTempFiles(const std::string& folder, const std::string& fileName) {
  int removed = 0;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeEc;
    if (!IsTempOf(it->path().filename().string(), fileName) || !it->is_regular_file(typeEc)) continue;
    std::error_code rmEc;
    if (std::filesystem::remove(it->path(), rmEc)) ++removed;
  }
  return removed;
}

void RemoveOwnStaleTempFiles() {
  RemoveStaleTempFiles(DataDir, "settings.ini");
  RemoveStaleTempFiles(SaveDir, "qso.json");
}

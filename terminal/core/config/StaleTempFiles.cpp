#include "terminal/core/config/StaleTempFiles.h"

#include "terminal/core/config/uAppConfig.h"

#include <cctype>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

bool IsTempOf(const std::string& name, const std::string& fileName) {
  const std::string prefix = fileName + ".tmp";
  if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) return false;
  for (size_t i = prefix.size(); i < name.size(); ++i) {
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  }
  return true;
}

// ".NAME.XXXXXX.part" -> NAME; "" when name is not of that pattern. The
// long-name form ".autobin.XXXXXX.part" names no reservation: *reserved
// is false for it.
std::string ReservationOf(const std::string& name, bool* reserved) {
  constexpr size_t kSuffix = 1 + 6 + 5;  // ".XXXXXX.part"
  if (name.size() < 1 + 1 + kSuffix || name[0] != '.' || name.compare(name.size() - 5, 5, ".part") != 0) return {};
  const size_t x = name.size() - kSuffix;
  if (name[x] != '.') return {};
  for (size_t i = x + 1; i < x + 7; ++i)
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return {};
  std::string target = name.substr(1, x - 1);
  *reserved = target != "autobin" && target != "." && target != "..";
  return target;
}

bool IsRegularFile(const std::string& path, off_t* size) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  *size = st.st_size;
  return true;
}

}  // namespace

int RemoveStaleAutoBinFiles(const std::string& folder) {
  int removed = 0;
  std::error_code ec;
  std::vector<std::string> parts;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    parts.push_back(it->path().filename().string());
  const std::string dir = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  for (const std::string& name : parts) {
    bool reserved = false;
    const std::string target = ReservationOf(name, &reserved);
    off_t size = 0;
    if (target.empty() || !IsRegularFile(dir + name, &size)) continue;
    if (::unlink((dir + name).c_str()) == 0) ++removed;
    if (reserved && IsRegularFile(dir + target, &size) && size == 0 && ::unlink((dir + target).c_str()) == 0)
      ++removed;
  }
  return removed;
}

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
  RemoveStaleAutoBinFiles(AutoBinDir);
}

/*
 * Finds candidate serial devices by listing a device folder and matching name prefixes, and judges
 * whether a typed port could be a serial line; both use stat to tell folders, existing paths and
 * character devices apart.
 */
#include "terminal/core/dialogs/SerialPorts.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <dirent.h>
#include <string_view>
#include <sys/stat.h>

namespace {

// Empty when the folder cannot be opened; "." and ".." are listed too but match no prefix.
std::vector<std::string> EntryNames(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (!d) return names;
  while (const dirent* e = readdir(d)) names.emplace_back(e->d_name);
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

bool IsFolder(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0;  // follows a link: a dangling one does not count
}

bool LessNoCase(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
  });
}

}  // namespace

// deviceDir must end in "/" because names are appended to it directly; add skips a path that is
// already listed.
std::vector<std::string> ScanSerialPorts(const std::string& deviceDir) {
  std::vector<std::string> ports;
  auto add = [&ports](std::string path) {
    if (std::find(ports.begin(), ports.end(), path) == ports.end()) ports.push_back(std::move(path));
  };
  const std::vector<std::string> names = EntryNames(deviceDir);
  for (std::string_view prefix : std::array<std::string_view, 4>{"ttyUSB", "ttyACM", "ttyAMA", "ttyS"}) {
    for (const std::string& name : names) {
      if (name.size() < prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
      const std::string path = deviceDir + name;
      if (!IsFolder(path)) add(path);
    }
  }
  for (const char* name : {"serial0", "serial1"}) {
    const std::string path = deviceDir + name;
    if (Exists(path)) add(path);
  }
  // The final sort is plain text order without regard to case, so ttyS10 comes before ttyS2; being
  // stable, it keeps scan order for names that differ only in case.
  std::stable_sort(ports.begin(), ports.end(), LessNoCase);
  return ports;
}

bool CouldBeSerialDevice(const std::string& port) {
  if (port.empty() || port.front() != '/') return false;
  // Anything under /dev/ passes without a check that it exists.
  if (port.compare(0, 5, "/dev/") == 0) return true;
  struct stat st{};
  return stat(port.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

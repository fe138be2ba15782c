/*
 * Scans the mailbox folder twice over: for the highest message number, through ListedMessageFiles,
 * and for ".txt" entries that cannot be opened as files. Each entry of the second kind gets a
 * German reason text for the operator.
 */
#include "remote/core/BBSStoreFiles.h"

#include "common/SystemErrorText.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "remote/core/BBSListingCache.h"

int32_t HighestMessageNumber(const std::string& baseDir) {
  int32_t highest = 0;
  // Names that are not numbers count as 0 and so never raise the result.
  for (const auto& f : ListedMessageFiles(baseDir)) highest = std::max(highest, f.Number);
  return highest;
}

namespace {

struct TDirCloser {
  void operator()(DIR* d) const { closedir(d); }
};

// Why the entry cannot be read as a file; "" when it can.
std::string WhyUnreadable(int dirFd, const char* name) {
  struct stat st{};
  // fstatat follows links, so a link to nothing fails with ENOENT; a second look without following
  // tells it apart from an entry that has vanished.
  if (fstatat(dirFd, name, &st, 0) != 0) {
    struct stat link{};
    if (errno == ENOENT && fstatat(dirFd, name, &link, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(link.st_mode))
      return "eine Verkn\xC3\xBCpfung ins Leere";
    if (errno == ENOENT) return {};  // gone since the folder was read
    return GermanSystemErrorText(errno);
  }
  if (S_ISDIR(st.st_mode)) return "ein Ordner";
  if (!S_ISREG(st.st_mode)) return "keine Datei";
  // Opened, not read: a look at every message, as the listings take anyway.
  const int fd = openat(dirFd, name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return GermanSystemErrorText(errno);
  close(fd);
  return {};
}

}  // namespace

std::vector<TBBSUnreadableEntry> UnreadableStoreEntries(const std::string& baseDir) {
  std::vector<TBBSUnreadableEntry> out;
  std::unique_ptr<DIR, TDirCloser> dir(opendir(baseDir.c_str()));
  if (!dir) return out;
  const int fd = dirfd(dir.get());
  while (const dirent* e = readdir(dir.get())) {
    const std::string name = e->d_name;
    // Unlike ListedMessageFiles, this does not exclude counter.txt, so an unreadable counter is
    // reported too.
    if (name.size() <= 4 || !name.ends_with(".txt")) continue;
    std::string why = WhyUnreadable(fd, e->d_name);
    if (!why.empty()) out.push_back({name, std::move(why)});
  }
  // Sorted by plain byte order of the names.
  std::sort(out.begin(), out.end(),
            [](const TBBSUnreadableEntry& a, const TBBSUnreadableEntry& b) { return a.Name < b.Name; });
  return out;
}

/*
 * Keeps count of the bytes in a write folder. FolderBytes sums the sizes of its regular files,
 * WouldExceed trusts the kept count and rereads the folder only when that count refuses, and Add
 * grows the count after each write.
 */
#include "terminal/core/session/WriteFolderUse.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

uint64_t TWriteFolderUse::FolderBytes(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return 0;
  uint64_t total = 0;
  while (const dirent* e = ::readdir(d)) {
    struct stat st{};
    if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    const auto size = static_cast<uint64_t>(st.st_size);
    // The sum saturates at UINT64_MAX rather than wrapping.
    total = total > UINT64_MAX - size ? UINT64_MAX : total + size;
  }
  ::closedir(d);
  return total;
}

bool TWriteFolderUse::WouldExceed(const std::string& dir, uint64_t adding, uint64_t limit) {
  // The check subtracts instead of adding, so it cannot overflow: Known 90, limit 100, adding 15
  // gives 15 > 10, which refuses.
  const auto exceeds = [&] { return *Known > limit || adding > limit - *Known; };
  if (Known && !exceeds()) return false;
  Known = FolderBytes(dir);
  ++Reads;
  return exceeds();
}

void TWriteFolderUse::Add(uint64_t bytes) {
  // Nothing is counted before the first read; that read sees the bytes anyway.
  if (Known) *Known = *Known > UINT64_MAX - bytes ? UINT64_MAX : *Known + bytes;
}

/*
 * Lists the candidate message files with their stat identity and keeps a header cache keyed by
 * name. An entry is emptied when its file's identity differs from the stored one, and the cache is
 * pruned to the names still listed. A listing calls ListedMessageFiles, then Entry for each file,
 * then Retain with the same vector.
 */
#include "remote/core/BBSListingCache.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <unordered_set>

#include "remote/core/BBSText.h"

namespace {

struct TDirCloser {
  void operator()(DIR* d) const { closedir(d); }
};

}  // namespace

std::vector<TBBSListedFile> ListedMessageFiles(const std::string& baseDir) {
  std::vector<TBBSListedFile> files;
  std::unique_ptr<DIR, TDirCloser> dir(opendir(baseDir.c_str()));
  if (!dir) return files;
  const int fd = dirfd(dir.get());
  while (const dirent* e = readdir(dir.get())) {
    std::string name = e->d_name;
    // At least one byte must come before ".txt", so an entry named ".txt" alone is skipped.
    if (name.size() <= 4 || name == "counter.txt" || !name.ends_with(".txt")) continue;
    struct stat st{};
    // Flag 0 follows links; an entry that cannot be stat'ed is silently left out.
    if (fstatat(fd, e->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
    TBBSListedFile f;
    // Names that are not numbers get 0 and therefore sort first, ordered among themselves by name.
    f.Number = BBSParseInt(std::string_view(name).substr(0, name.size() - 4)).value_or(0);
    // Times are kept in nanoseconds, so a rewrite of the same size within the same second still
    // changes the identity.
    f.Identity = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                  static_cast<uint64_t>(st.st_size),
                  static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                  static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
    f.Name = std::move(name);
    files.push_back(std::move(f));
  }
  std::sort(files.begin(), files.end(), [](const TBBSListedFile& a, const TBBSListedFile& b) {
    return a.Number != b.Number ? a.Number < b.Number : a.Name < b.Name;
  });
  return files;
}

TBBSCachedHeader& TBBSListingCache::Entry(const TBBSListedFile& file) {
  // A new name gets a default entry, which the identity check below then resets and stamps.
  TBBSCachedHeader& entry = Files[file.Name];
  // A difference resets the whole entry, Filled included, so the caller reads the file again.
  if (!(entry.Identity == file.Identity)) {
    entry = TBBSCachedHeader{};
    entry.Identity = file.Identity;
  }
  return entry;
}

void TBBSListingCache::Retain(const std::vector<TBBSListedFile>& files) {
  // The views point into the names of files, which outlive this call.
  std::unordered_set<std::string_view> present;
  present.reserve(files.size());
  for (const auto& f : files) present.insert(f.Name);
  for (auto it = Files.begin(); it != Files.end();) {
    if (present.count(it->first) == 0)
      it = Files.erase(it);
    else
      ++it;
  }
}

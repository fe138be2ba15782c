/*
 * Creates, publishes and salvages the hidden part files of text uploads in a write folder.
 * CreateUploadFile takes the first numbered name that is free and opens its hidden part
 * exclusively. PublishUpload syncs the part and moves it to that name, or to the next free one.
 * KeepCutUpload removes an empty part or moves it to a numbered cut name, and KeepStaleUploads
 * does the same at start for every hidden part left in the folder. Each move goes through
 * MoveNoReplace, so an existing file is never overwritten, and the folder is synced after a
 * successful move.
 */
#include "terminal/core/session/WriteCaptureFile.h"

#include "common/SystemErrorText.h"
#include "transfer/core/uAutoBin.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An empty dir stays empty, so the path becomes relative to the working directory: "" and "x" give
// "x".
std::string WithSlash(const std::string& dir) { return dir.empty() || dir.back() == '/' ? dir : dir + "/"; }

bool Exists(const std::string& path) {
  struct stat st {};
  // lstat is used, so a dangling symlink still counts as existing and blocks the name.
  return ::lstat(path.c_str(), &st) == 0;
}

// from moved to to only when nothing stands there; errno EEXIST otherwise.
bool MoveNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // EINVAL or ENOSYS means the flag or the call is unsupported; every other error, EEXIST
  // included, goes back to the caller in errno.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the flag: a hard link fails the same way.
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  ::unlink(from.c_str());
  return true;
}

void SyncFolder(const std::string& dir) {
  const TUniqueFd d(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // A failed open or fsync is ignored, because the move itself has already succeeded.
  if (d) ::fsync(d.Get());
}

// Moves part to the first free name that candidate(n) gives; the path, or
// "" with errno set.
template <typename F>
std::string MoveToFree(const std::string& part, F candidate) {
  // kAutoBinLastNumbered + 2 candidates are tried, n = 0 first; any error other than EEXIST stops
  // the search at once.
  for (int n = 0; n <= kAutoBinLastNumbered + 1; ++n) {
    const std::string to = candidate(n);
    if (MoveNoReplace(part, to)) return to;
    if (errno != EEXIST) return {};
  }
  errno = EEXIST;
  return {};
}

std::string Bytes(uint64_t n) { return std::to_string(n) + " Bytes"; }

// ".NAME.upload" -> NAME; "" when name is not of that pattern.
std::string UploadOfPart(const std::string& name) {
  const size_t suffix = std::strlen(kUploadPartSuffix);
  // At least one character must stand between the dot and the suffix. With ".upload" (7 chars),
  // ".x.upload" (9) passes, while ".upload" (7) and "..upload" (8) fail.
  if (name.size() <= 1 + suffix || name[0] != '.' || !name.ends_with(kUploadPartSuffix)) return {};
  std::string upload = name.substr(1, name.size() - 1 - suffix);
  // A name that itself begins with a dot, as in "..x.upload", is refused.
  return upload.front() == '.' ? std::string() : upload;
}

}  // namespace

std::string UploadPartPath(const std::string& dir, const std::string& name) {
  return WithSlash(dir) + "." + name + kUploadPartSuffix;
}

TUniqueFd CreateUploadFile(const std::string& dir, const std::string& name, const TLocalTime& now,
                           std::string* used) {
  for (int n = 0; n <= kAutoBinLastNumbered + 1; ++n) {
    const std::string path = AutoBinNameCandidate(dir, name, n, now);
    // The bare file name becomes both the part's name and *used.
    const std::string candidate = path.substr(path.find_last_of('/') + 1);
    // A final name that is already taken is skipped before its part is tried.
    if (Exists(path)) continue;
    TUniqueFd fd(::open(UploadPartPath(dir, candidate).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        0644));
    if (!fd) {
      if (errno == EEXIST) continue;  // another channel's upload of that name runs
      // On any other open failure, the invalid descriptor is returned with errno from open.
      return fd;
    }
    *used = candidate;
    return fd;
  }
  errno = EEXIST;
  return TUniqueFd();
}

bool PublishUpload(const std::string& dir, const std::string& used, int fd, std::string* final) {
  // A disk that is full may take the writes and fail only here.
  if (::fsync(fd) != 0) return false;
  // The time is read afresh for the candidates, not taken from the time given to CreateUploadFile.
  const TLocalTime now = TSystemClock().LocalNow();
  const std::string to =
      MoveToFree(UploadPartPath(dir, used), [&](int n) { return AutoBinNameCandidate(dir, used, n, now); });
  // errno from MoveToFree stands, and the part keeps its hidden name.
  if (to.empty()) return false;
  SyncFolder(dir);
  *final = to.substr(to.find_last_of('/') + 1);
  return true;
}

TCutUpload KeepCutUpload(const std::string& dir, const std::string& used) {
  TCutUpload cut;
  const std::string part = UploadPartPath(dir, used);
  // Path starts as the part, so each failure below reports where the data still lies.
  cut.Path = part;
  struct stat st {};
  if (::lstat(part.c_str(), &st) != 0) {
    cut.Problem = GermanSystemErrorText(errno);
    return cut;
  }
  if (!S_ISREG(st.st_mode)) {
    cut.Problem = "keine Datei";
    return cut;
  }
  cut.Bytes = static_cast<uint64_t>(st.st_size);
  // If the unlink fails, the empty part is kept like a non-empty one.
  if (cut.Bytes == 0 && ::unlink(part.c_str()) == 0) {
    cut.Removed = true;
    return cut;
  }
  const TLocalTime now = TSystemClock().LocalNow();
  const std::string kept = MoveToFree(
      part, [&](int n) { return AutoBinNameCandidate(dir, used + kUploadCutSuffix, n, now); });
  if (kept.empty()) {
    cut.Problem = GermanSystemErrorText(errno);
    return cut;
  }
  SyncFolder(dir);
  cut.Path = kept;
  return cut;
}

std::string CutUploadText(const TCutUpload& cut) {
  if (cut.Removed) return "nichts empfangen, leere Datei entfernt";
  if (!cut.Problem.empty())
    return Bytes(cut.Bytes) + " bleiben in " + cut.Path + " (umbenennen nicht m\xC3\xB6glich: " + cut.Problem + ")";
  return Bytes(cut.Bytes) + " als " + cut.Path + " behalten";
}

std::vector<std::string> KeepStaleUploads(const std::string& dir) {
  std::vector<std::string> names;
  {
    struct TDirCloser {
      void operator()(DIR* d) const { ::closedir(d); }
    };
    std::unique_ptr<DIR, TDirCloser> d(::opendir(dir.c_str()));
    // A folder that cannot be opened gives no lines.
    if (!d) return {};
    while (const dirent* e = ::readdir(d.get())) names.emplace_back(e->d_name);
  }
  // All names are collected and the directory is closed before any move, so the renames don't
  // disturb the listing; sorting fixes the order of the lines.
  std::sort(names.begin(), names.end());
  std::vector<std::string> told;
  for (const std::string& name : names) {
    const std::string upload = UploadOfPart(name);
    struct stat st {};
    // Only regular files named .NAME.upload qualify; lstat makes a symlink of that name be
    // skipped.
    if (upload.empty() || ::lstat((WithSlash(dir) + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    told.push_back("*** Abgebrochener Upload von " + upload +
                   " beim Start gefunden (das Programm endete w\xC3\xA4hrend des Uploads): " +
                   CutUploadText(KeepCutUpload(dir, upload)) + " ***");
  }
  return told;
}

/*
 * Writes files so that a reader sees either the old contents or all of the new ones: the data goes
 * into a temporary file in the same folder, is synced and closed, then renamed into place, and the
 * folder is synced after that. WriteOwnFileAtomic first follows symbolic links, so the file a link
 * points to is replaced and the link itself stays. WriteNewFileAtomic never replaces anything; it
 * moves the temporary file to the first candidate name that is free. Failures fill *error, when it
 * is given, with a German message plus the system text for errno. ReadWholeFile reads a regular
 * file in one piece.
 */
#include "common/AtomicFile.h"

#include "common/SystemErrorText.h"

#include <cerrno>
#include <cstring>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <stdio.h>
#include <unistd.h>
#include <vector>

namespace {

// For example, "a/b" gives "a", "/x" gives "/" and "x" gives ".".
std::string DirOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Always returns false, so callers can write return Fail(...); it reads errno, which must still
// hold the failure.
bool Fail(std::string* error, const std::string& what) {
  if (error) *error = what + ": " + GermanSystemErrorText(errno);
  return false;
}

}  // namespace

namespace {

// The contents in a temporary file beside path, synced and with its mode;
// "" on failure (nothing left behind). It is named path.tmpXXXXXX, which the
// clean-up at start knows, unless path's own name is too long for that.
std::string WriteTemporary(const std::string& path, std::string_view contents, mode_t mode,
                           std::string* error) {
  const size_t slash = path.rfind('/');
  const size_t nameLength = slash == std::string::npos ? path.size() : path.size() - slash - 1;
  constexpr size_t kSuffix = 10;  // ".tmpXXXXXX"
  // With NAME_MAX at 255, a name of 246 characters plus the 10-character suffix makes 256, so the
  // template becomes dir/.tmpXXXXXX instead.
  std::string tmpl = nameLength + kSuffix <= NAME_MAX ? path + ".tmpXXXXXX" : DirOf(path) + "/.tmpXXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  // mkostemp fills in the X's in the writable buffer and creates the file exclusively.
  const int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    Fail(error, "Hilfsdatei f\xC3\xBCr " + path + " kann nicht angelegt werden");
    return {};
  }
  const std::string tmp(name.data());

  auto abandon = [&](const std::string& what) {
    // close and unlink may change errno, so the original failure is saved and restored for Fail to
    // report.
    const int saved = errno;
    ::close(fd);
    ::unlink(tmp.c_str());
    errno = saved;
    Fail(error, what);
    return std::string();
  };

  if (::fchmod(fd, mode) != 0) return abandon("Rechte von " + tmp + " k\xC3\xB6nnen nicht gesetzt werden");
  const char* p = contents.data();
  size_t left = contents.size();
  while (left > 0) {
    // Short writes move p forward and loop again; EINTR retries the same write.
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return abandon(tmp + " kann nicht geschrieben werden");
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  // The data is synced before the rename, so the name never points at contents that are not yet on
  // disk.
  if (::fsync(fd) != 0) return abandon(tmp + " kann nicht auf den Datentr\xC3\xA4ger gebracht werden");
  // close can still report a deferred write error, which also discards the temporary file.
  if (::close(fd) != 0) {
    const int saved = errno;
    ::unlink(tmp.c_str());
    errno = saved;
    Fail(error, tmp + " kann nicht geschlossen werden");
    return {};
  }
  return tmp;
}

// Make a rename itself durable.
void SyncFolderOf(const std::string& path) {
  // A folder that cannot be opened or synced is skipped; the write still counts as done.
  const int dfd = ::open(DirOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

// tmp moved to path only when nothing stands there; errno EEXIST otherwise.
bool MoveNoReplace(const std::string& tmp, const std::string& path) {
  if (::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return true;
  // EINVAL or ENOSYS means the flag is not supported; any other error, EEXIST included, goes back
  // to the caller.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the flag: a hard link fails the same way.
  if (::link(tmp.c_str(), path.c_str()) != 0) return false;
  ::unlink(tmp.c_str());
  return true;
}

}  // namespace

bool WriteFileAtomic(const std::string& path, std::string_view contents, mode_t mode,
                     std::string* error) {
  const std::string tmp = WriteTemporary(path, contents, mode, error);
  if (tmp.empty()) return false;
  // rename replaces whatever is at path in one step; on failure the temporary file is removed.
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    const int saved = errno;
    ::unlink(tmp.c_str());
    errno = saved;
    return Fail(error, tmp + " kann nicht in " + path + " umbenannt werden");
  }
  SyncFolderOf(path);
  return true;
}

bool ResolveOwnFileLink(const std::string& path, std::string& target, std::string* error) {
  std::string at = path;
  for (int hop = 0;; ++hop) {
    struct stat st{};
    // Not there, or not to be looked at: the write itself says what is wrong.
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      target = at;
      return true;
    }
    // After kMaxLinkHops links the chain is refused with ELOOP, which also stops cycles.
    if (hop == kMaxLinkHops) {
      errno = ELOOP;
      return Fail(error, "den Verkn\xC3\xBCpfungen von " + path + " kann nicht gefolgt werden");
    }
    std::vector<char> buf(PATH_MAX + 1);
    const ssize_t n = ::readlink(at.c_str(), buf.data(), buf.size());
    if (n < 0) return Fail(error, "die Verkn\xC3\xBCpfung " + at + " kann nicht gelesen werden");
    // A result that fills the whole buffer may be cut off, so it is refused as too long.
    if (n == 0 || static_cast<size_t>(n) >= buf.size()) {
      errno = n == 0 ? ENOENT : ENAMETOOLONG;
      return Fail(error, "der Verkn\xC3\xBCpfung " + at + " kann nicht gefolgt werden");
    }
    const std::string dest(buf.data(), static_cast<size_t>(n));
    // A relative link is read from the folder that holds it.
    at = dest.front() == '/' ? dest : DirOf(at) + "/" + dest;
  }
}

bool WriteOwnFileAtomic(const std::string& path, std::string_view contents, mode_t mode,
                        std::string* error) {
  std::string target;
  if (!ResolveOwnFileLink(path, target, error)) return false;
  return WriteFileAtomic(target, contents, mode, error);
}

std::string WriteNewFileAtomic(const std::function<std::string(int n)>& candidate, int lastN,
                               std::string_view contents, mode_t mode, std::string* error) {
  const std::string first = candidate(0);
  // The temporary file is named after candidate(0), so it sits in that candidate's folder.
  const std::string tmp = WriteTemporary(first, contents, mode, error);
  if (tmp.empty()) return {};
  // Tries names 0 through lastN in order; EEXIST means the name is taken, so the next one is
  // tried.
  for (int n = 0; n <= lastN; ++n) {
    const std::string path = n == 0 ? first : candidate(n);
    if (MoveNoReplace(tmp, path)) {
      SyncFolderOf(path);
      return path;
    }
    if (errno != EEXIST) {
      const int saved = errno;
      ::unlink(tmp.c_str());
      errno = saved;
      Fail(error, tmp + " kann nicht nach " + path + " verschoben werden");
      return {};
    }
  }
  ::unlink(tmp.c_str());
  // Every name was taken; this message has no system text, because the last errno here is only
  // EEXIST.
  if (error) *error = "kein freier Name f\xC3\xBCr " + first;
  return {};
}

bool ReadWholeFile(const std::string& path, std::string& contents) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st{};
  // Anything but a regular file is refused: a directory sets EISDIR, anything else EINVAL.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const bool isDir = S_ISDIR(st.st_mode);
    ::close(fd);
    errno = isDir ? EISDIR : EINVAL;
    return false;
  }
  std::string out;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  // The caller's string changes only on success; on any failure it keeps its old contents.
  contents.swap(out);
  return true;
}

#include "transfer/core/AutoBinFiles.h"

#include "common/SafePath.h"
#include "common/SystemErrorText.h"
#include "transfer/core/uAutoBin.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string NameOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string DirOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// In German, as the operator reads every other notice.
void SetError(std::string* error, int err) {
  if (error) *error = GermanSystemErrorText(err);
}

// Creates the first free candidate exclusively; the descriptor is closed at
// once, the file stays as the reservation.
bool ReserveName(const std::string& dir, const std::string& name, const TLocalTime& now, int fromN,
                 TAutobinReceive& rec, std::string* error) {
  for (int n = fromN; n <= kAutoBinLastNumbered + 100; ++n) {
    const std::string path = AutoBinNameCandidate(dir, name, n, now);
    TUniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd) {
      if (errno == EEXIST) continue;
      SetError(error, errno);
      rec.FileName = path;  // the file that could not be made
      return false;
    }
    struct stat st {};
    ::fstat(fd.Get(), &st);
    rec.FileName = path;
    rec.PlaceholderDev = st.st_dev;
    rec.PlaceholderIno = st.st_ino;
    return true;
  }
  if (error) *error = "kein freier Dateiname";
  rec.FileName = AutoBinNameCandidate(dir, name, 0, now);
  return false;
}

bool PlaceholderStillOurs(const TAutobinReceive& rec) {
  struct stat st {};
  return ::lstat(rec.FileName.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0 &&
         st.st_dev == rec.PlaceholderDev && st.st_ino == rec.PlaceholderIno;
}

}  // namespace

TSendOpen OpenSendFile(const std::string& path, TSendFile& out) {
  // Non-blocking open so that a FIFO put in the file's place cannot hang
  // the window; it is refused below as not a regular file.
  TUniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!fd) return errno == ENOENT ? TSendOpen::Missing : TSendOpen::Unreadable;
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return TSendOpen::Unreadable;
  bool ok = false;
  int64_t size = 0;
  const uint16_t crc = AutoBinCrc16Stream(fd.Get(), &ok, &size);
  if (!ok) return TSendOpen::Unreadable;
  out.Size = size;
  out.Crc = crc;
  out.Header = FormatAutoBinHeader(size, crc, DateTimeToDosDateTime(AutoBinFileDateFd(fd.Get())), NameOf(path));
  out.Fd = std::move(fd);
  return TSendOpen::Ok;
}

std::string AutoBinDirFile(const std::string& folder, const std::string& name) {
  if (!IsPlainFileName(name) || folder.empty()) return {};
  return JoinUnder(folder, name);
}

bool CreateReceiveTarget(const std::string& dir, const std::string& name, const TLocalTime& now,
                         TAutobinReceive& rec, std::string* error) {
  if (!IsPlainFileName(name)) {
    if (error) *error = "ungültiger Dateiname";
    rec.FileName = name;
    return false;
  }
  if (!ReserveName(dir, name, now, 0, rec, error)) return false;
  std::string tmpl = DirOf(rec.FileName) + "/." + NameOf(rec.FileName) + ".XXXXXX.part";
  if (tmpl.size() - dir.size() > 250) tmpl = DirOf(rec.FileName) + "/.autobin.XXXXXX.part";
  const int fd = ::mkostemps(tmpl.data(), 5, O_CLOEXEC);
  if (fd < 0) {
    SetError(error, errno);
    // The reservation goes; FileName still names the file the data would
    // have become.
    ::unlink(rec.FileName.c_str());
    return false;
  }
  ::fchmod(fd, 0644);  // mkostemps makes 0600; a received file is an ordinary file
  rec.Stream.Reset(fd);
  rec.TempName = tmpl;
  return true;
}

bool CommitReceiveTarget(TAutobinReceive& rec, const TLocalTime& now, std::string* error) {
  if (::fsync(rec.Stream.Get()) != 0 && errno != EINVAL) {
    SetError(error, errno);
    return false;
  }
  rec.Stream.Reset();
  if (PlaceholderStillOurs(rec)) {
    if (::rename(rec.TempName.c_str(), rec.FileName.c_str()) != 0) {
      SetError(error, errno);
      return false;
    }
    rec.TempName.clear();
    return true;
  }
  // Someone put another file at our name: never replace it, take the next
  // free one (link fails rather than replace).
  const std::string dir = DirOf(rec.FileName), name = NameOf(rec.FileName);
  for (int n = 1; n <= kAutoBinLastNumbered + 100; ++n) {
    const std::string path = AutoBinNameCandidate(dir, name, n, now);
    if (::link(rec.TempName.c_str(), path.c_str()) == 0) {
      ::unlink(rec.TempName.c_str());
      rec.TempName.clear();
      rec.FileName = path;
      return true;
    }
    if (errno != EEXIST) {
      SetError(error, errno);
      return false;
    }
  }
  if (error) *error = "kein freier Dateiname";
  return false;
}

void DiscardReceiveTarget(TAutobinReceive& rec) {
  rec.Stream.Reset();
  rec.Pending.clear();
  if (!rec.TempName.empty()) ::unlink(rec.TempName.c_str());
  rec.TempName.clear();
  if (!rec.FileName.empty() && PlaceholderStillOurs(rec)) ::unlink(rec.FileName.c_str());
}

bool WriteAll(int fd, const char* data, size_t n, std::string* error) {
  while (n > 0) {
    const ssize_t w = ::write(fd, data, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      SetError(error, w < 0 ? errno : ENOSPC);
      return false;
    }
    data += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

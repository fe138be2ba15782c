#pragma once
// A small tmpfs of the test's own on a folder (made when missing), for the
// whole-program checks of a full or read-only disk; unmounted at the end.
// Mounting needs root: a test skips where IsMounted() is false.
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

class TSmallDisk {
public:
  // options as for mount -o, e.g. "size=256k,mode=0755".
  TSmallDisk(std::string at, std::string options) : At(std::move(at)), Options(std::move(options)) {
    std::filesystem::create_directories(At);
    Mounted = ::mount("tmpfs", At.c_str(), "tmpfs", 0, Options.c_str()) == 0;
  }
  ~TSmallDisk() {
    if (Mounted) ::umount2(At.c_str(), MNT_DETACH);
  }
  TSmallDisk(const TSmallDisk&) = delete;
  TSmallDisk& operator=(const TSmallDisk&) = delete;
  bool IsMounted() const { return Mounted; }
  // Takes every byte that is left (into a file of the test's own, named
  // so that nothing of the program's takes it for its own).
  bool Fill() {
    const int fd = ::open(Filler().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const std::string block(4096, 'x');
    ssize_t n = 0;
    while ((n = ::write(fd, block.data(), block.size())) > 0) {
    }
    const bool full = n < 0 && errno == ENOSPC;
    while (::write(fd, "x", 1) == 1) {
    }
    ::close(fd);
    return full;
  }
  void Free() { ::unlink(Filler().c_str()); }
  bool SetReadOnly(bool readOnly) {
    return ::mount(nullptr, At.c_str(), nullptr, MS_REMOUNT | (readOnly ? MS_RDONLY : 0), Options.c_str()) == 0;
  }

private:
  std::string Filler() const { return At + "/zz-filler-of-the-test"; }
  std::string At, Options;
  bool Mounted = false;
};

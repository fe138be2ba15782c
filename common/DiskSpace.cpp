/*
 * Wraps statvfs behind IFreeSpace and reads a file's real allocation from st_blocks.
 * RoundUpToBlocks turns a planned size into the space the disk will actually take for it.
 */
#include "common/DiskSpace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace {

class TSystemFreeSpace final : public IFreeSpace {
public:
  bool Query(const std::string& path, TDiskSpace& out) const override {
    struct statvfs v {};
    if (::statvfs(path.c_str(), &v) != 0) return false;
    // statvfs counts blocks in f_frsize units, and f_bsize is used only when that is 0. f_bavail
    // leaves out the blocks reserved for root.
    const uint64_t unit = v.f_frsize ? v.f_frsize : v.f_bsize;
    out.FreeBytes = static_cast<uint64_t>(v.f_bavail) * unit;
    out.TotalBytes = static_cast<uint64_t>(v.f_blocks) * unit;
    out.BlockSize = v.f_bsize ? v.f_bsize : 4096;
    return true;
  }
};

// st_blocks counts 512-byte units, whatever the file system's own block size is.
uint64_t Allocated(const struct stat& st) { return st.st_blocks > 0 ? static_cast<uint64_t>(st.st_blocks) * 512 : 0; }

}  // namespace

std::shared_ptr<IFreeSpace> SystemFreeSpace() { return std::make_shared<TSystemFreeSpace>(); }

uint64_t AllocatedBytesOf(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? Allocated(st) : 0;
}

uint64_t AllocatedBytesOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? Allocated(st) : 0;
}

uint64_t RoundUpToBlocks(uint64_t bytes, uint64_t blockSize) {
  if (blockSize == 0) blockSize = 4096;
  // For example, 5000 bytes with 4096-byte blocks is 1 + 1 = 2 blocks, or 8192 bytes; 0 bytes
  // gives 0. A product past UINT64_MAX is capped at UINT64_MAX.
  const uint64_t blocks = bytes / blockSize + (bytes % blockSize ? 1 : 0);
  return blocks > UINT64_MAX / blockSize ? UINT64_MAX : blocks * blockSize;
}

#pragma once
// What the disk has left and what a file takes on it. The free-space query
// is a seam, so tests can play a disk that is nearly full.
#include <cstdint>
#include <memory>
#include <string>

struct TDiskSpace {
  uint64_t FreeBytes = 0;   // what an unprivileged writer may still use
  uint64_t TotalBytes = 0;
  uint64_t BlockSize = 4096;
};

class IFreeSpace {
public:
  virtual ~IFreeSpace() = default;
  // The file system holding path; false when it cannot be asked.
  virtual bool Query(const std::string& path, TDiskSpace& out) const = 0;
};

// statvfs of the running system.
std::shared_ptr<IFreeSpace> SystemFreeSpace();

// What the disk allocated for the file behind fd or path (st_blocks), 0
// when it cannot be asked; a link is not followed.
uint64_t AllocatedBytesOf(int fd);
uint64_t AllocatedBytesOf(const std::string& path);
// bytes rounded up to whole blocks: what a file of that size will take.
uint64_t RoundUpToBlocks(uint64_t bytes, uint64_t blockSize = 4096);

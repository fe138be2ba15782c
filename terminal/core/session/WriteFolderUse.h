#pragma once
// The bytes the text uploads hold in the write folder. The folder is read
// once, at the first upload, and the count is kept up to date with what
// the uploads add: reading a folder of a hundred thousand files takes a
// quarter of a second of the GUI thread, and it must not be paid at every
// //WRITE. Only when the kept count refuses is the folder read again, for
// the operator may have made room meanwhile; each refusal ends an upload,
// and every new one costs the station a file of its day's budget, so those
// readings stay few. GUI thread only.
#include <cstdint>
#include <optional>
#include <string>

class TWriteFolderUse {
public:
  // The bytes held by the regular files directly in dir (links are not
  // followed); 0 for a folder that cannot be read.
  static uint64_t FolderBytes(const std::string& dir);

  // True when adding bytes more to dir would take it beyond limit.
  bool WouldExceed(const std::string& dir, uint64_t adding, uint64_t limit);
  // An upload wrote bytes into the folder.
  void Add(uint64_t bytes);
  // A write failed half-way: what it added is unknown, so count afresh.
  void Forget() { Known.reset(); }
  // How often the folder has been read.
  uint32_t Readings() const { return Reads; }

private:
  std::optional<uint64_t> Known;
  uint32_t Reads = 0;
};

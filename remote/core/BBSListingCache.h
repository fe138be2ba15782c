#pragma once
// What the mailbox listings took from each message file, kept between
// listings: a file whose identity (device, inode, size, modification and
// change time) is unchanged is not read again, so a listing of thousands of
// messages costs one look at each file instead of reading them all. A file
// replaced or edited behind the mailbox's back has another identity and is
// read anew. Only the header is kept, never the message text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "remote/core/uBBSMessage.h"

struct TBBSFileIdentity {
  uint64_t Device = 0, Inode = 0, Size = 0;
  int64_t ModifiedNs = 0, ChangedNs = 0;
  bool operator==(const TBBSFileIdentity&) const = default;
};

struct TBBSListedFile {
  int32_t Number = 0;  // the name without ".txt" as a number, 0 when it is not one
  std::string Name;    // within the folder
  TBBSFileIdentity Identity;
};

// The files that may be messages: regular files named "*.txt" (exact case,
// a link followed) except "counter.txt", sorted by number and then by name,
// so listings come in message-number order whatever order the folder gives,
// each with its identity. A missing folder gives none.
std::vector<TBBSListedFile> ListedMessageFiles(const std::string& baseDir);

struct TBBSCachedHeader {
  TBBSFileIdentity Identity;
  bool Filled = false;  // the file was read for this identity
  // The message as LoadMessage gives it, its text left out; only a file
  // under its message's own name loads.
  bool Loads = false;
  TBBSMessage Loaded;
  size_t BodyBytes = 0;  // of GetBodyText
  // The header lines as they stand in the file.
  TBBSMessage Raw;
};

class TBBSListingCache {
public:
  // The entry of file, emptied when the file's identity changed.
  TBBSCachedHeader& Entry(const TBBSListedFile& file);
  // Forgets the files not among files (deleted meanwhile).
  void Retain(const std::vector<TBBSListedFile>& files);
  size_t Size() const { return Files.size(); }

private:
  std::unordered_map<std::string, TBBSCachedHeader> Files;
};

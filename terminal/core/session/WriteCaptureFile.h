#pragma once
// The file of a text upload and what becomes of it. While the upload runs
// it is written under a hidden name of its own (".NAME.upload" in the write
// folder); it takes its name only once its end mark is in and its data is
// on the disk. An upload cut short (a full disk, a write error, a limit,
// the station gone, a close) is kept as NAME.unvollstaendig: nothing the
// station sent is thrown away, and a part never stands under the name of a
// whole file. One cut by a kill is still under its hidden name; the next
// start keeps it the same way and names it. Names of the write folder never
// begin with a dot (SanitizeFileName), so the hidden names are ours alone.
#include "common/Clock.h"
#include "common/UniqueFd.h"

#include <cstdint>
#include <string>
#include <vector>

inline constexpr const char* kUploadPartSuffix = ".upload";
inline constexpr const char* kUploadCutSuffix = ".unvollstaendig";

// dir + "." + name + ".upload" (dir ends with "/" or gets one).
std::string UploadPartPath(const std::string& dir, const std::string& name);

// The part file of a new upload called name, or of the first of name_1,
// name_2, ... that is free: neither the name nor its part file exists. The
// part is created exclusively and never through a link. *used gets the
// name; an invalid descriptor with errno set when none can be made.
TUniqueFd CreateUploadFile(const std::string& dir, const std::string& name, const TLocalTime& now,
                           std::string* used);

// The end mark is in: the part (open as fd) is synced and takes the name
// used, or the first free numbered one when something took that name since
// (*final gets it). False with errno set when the data cannot be made safe
// or no name is free; the part is then still where it was.
bool PublishUpload(const std::string& dir, const std::string& used, int fd, std::string* final);

// What became of an upload cut short.
struct TCutUpload {
  uint64_t Bytes = 0;
  bool Removed = false;  // nothing had arrived: the empty part went
  std::string Path;      // where the part is now (kept, or left where it was)
  std::string Problem;   // why it could not be moved (German); "" when it was
};
// Keeps the part of upload used as used.unvollstaendig (or a numbered
// used_1.unvollstaendig, ... when taken); an empty part is removed.
TCutUpload KeepCutUpload(const std::string& dir, const std::string& used);

// The monitor's words for it: "791 Bytes als PATH behalten", ...
std::string CutUploadText(const TCutUpload& cut);

// At start: every part an upload cut by a kill left in dir is kept in the
// same way; one line for the monitor each.
std::vector<std::string> KeepStaleUploads(const std::string& dir);

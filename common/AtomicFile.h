#pragma once
// Every file the system keeps is written through here: a temporary file in
// the same folder, fsync, the given mode, then rename over the target. A
// crash leaves either the old file or the new one, never half of either.
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>

// Returns true on success. On failure the target is untouched, the
// temporary file is removed and *error (when given) says why.
bool WriteFileAtomic(const std::string& path, std::string_view contents, mode_t mode,
                     std::string* error = nullptr);

// The same for the operator's own files (settings, history, MHeard list,
// station texts), which may be kept as symbolic links to files elsewhere:
// a link at path is followed (to its end, at most kMaxLinkHops links) and
// the file it leads to is written the same way, its temporary file beside
// it, so the link stays and the write stays atomic; a dangling link gets
// its target created. A name that comes from a station never goes through
// here: WriteFileAtomic replaces a link and writes nothing where it led.
bool WriteOwnFileAtomic(const std::string& path, std::string_view contents, mode_t mode,
                        std::string* error = nullptr);

// Where the links at path lead: path itself when it is no link (or does
// not exist), else the end of its chain of links (which may not exist).
// False with *error for links that lead round or on for more than
// kMaxLinkHops, or that cannot be read.
inline constexpr int kMaxLinkHops = 40;  // the kernel's own limit for a path
bool ResolveOwnFileLink(const std::string& path, std::string& target, std::string* error = nullptr);

// The same for a file that must never replace another: written once, then
// moved to the first of candidate(0), candidate(1), ... candidate(lastN)
// that does not exist (an existing link counts, and is never followed).
// Returns the path used, or "" with *error; nothing is left behind then.
std::string WriteNewFileAtomic(const std::function<std::string(int n)>& candidate, int lastN,
                               std::string_view contents, mode_t mode, std::string* error = nullptr);

// Reads a whole file. Returns false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& contents);

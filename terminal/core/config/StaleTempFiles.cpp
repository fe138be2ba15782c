/*
 * Clears leftovers of interrupted writes from the program's folders at start and returns a German
 * monitor line for each. Folder names are listed in sorted order and matched against two patterns:
 * TargetOf for "NAME.tmpXXXXXX" and ReservationOf for hidden AutoBin ".NAME.XXXXXX.part" files.
 * Only regular files are removed, tested with lstat so symlinks are never followed. A line is
 * produced only after its unlink succeeds. RemoveOwnStaleTempFiles limits each folder to the
 * target names the program writes there.
 */
#include "terminal/core/config/StaleTempFiles.h"

#include "terminal/core/config/uAppConfig.h"
#include "terminal/core/session/WriteCaptureFile.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t kRandomPart = 6;  // the XXXXXX of mkostemp

// The range is half-open, [from, to); each byte is cast to unsigned char, because isalnum is
// undefined for negative values other than EOF.
bool AllAlnum(const std::string& s, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i)
    if (!std::isalnum(static_cast<unsigned char>(s[i]))) return false;
  return true;
}

// "NAME.tmpXXXXXX" -> NAME; "" when name is not of that pattern.
std::string TargetOf(const std::string& name) {
  constexpr size_t kSuffix = 4 + kRandomPart;  // ".tmpXXXXXX"
  // Example: "settings.ini.tmpAb12Cd" has 22 characters, so at is 12 and the target is
  // "settings.ini". A name that is nothing but the suffix has no target.
  if (name.size() <= kSuffix) return {};
  const size_t at = name.size() - kSuffix;
  if (name.compare(at, 4, ".tmp") != 0 || !AllAlnum(name, at + 4, name.size())) return {};
  return name.substr(0, at);
}

// ".NAME.XXXXXX.part" -> NAME; "" when name is not of that pattern. The
// long-name form ".autobin.XXXXXX.part" names no reservation: *reserved
// is false for it.
std::string ReservationOf(const std::string& name, bool* reserved) {
  constexpr size_t kSuffix = 1 + kRandomPart + 5;  // ".XXXXXX.part"
  // The shortest match is 14 characters, as in ".a.Xy12Zq.part": x is 14 - 12 = 2, name[2] is '.',
  // and the target is "a".
  if (name.size() < 1 + 1 + kSuffix || name[0] != '.' || name.compare(name.size() - 5, 5, ".part") != 0) return {};
  const size_t x = name.size() - kSuffix;
  if (name[x] != '.' || !AllAlnum(name, x + 1, x + 1 + kRandomPart)) return {};
  std::string target = name.substr(1, x - 1);
  *reserved = target != "autobin" && target != "." && target != "..";
  return target;
}

bool IsRegularFile(const std::string& path, off_t* size) {
  struct stat st {};
  // A symlink or directory counts as not regular, and *size stays untouched.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  *size = st.st_size;
  return true;
}

std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // An error ends the listing quietly; a missing folder yields no names.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string WithSlash(const std::string& folder) {
  return folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

std::string Bytes(off_t size) { return std::to_string(static_cast<long long>(size)) + " Bytes"; }

bool IsOneOf(const std::string& name, std::initializer_list<const char*> names) {
  return std::any_of(names.begin(), names.end(), [&](const char* n) { return name == n; });
}

// The mailbox's own names: "000022.txt" (a message number, six digits or
// more, "-" before a negative one), "counter.txt", "DL1ABC.usr".
bool IsMailboxFile(const std::string& name) {
  // Example: "000022.txt" has 6 digits and "-000022.txt" has 6 after the sign; "00022.txt", with 5
  // digits, is not a mailbox file.
  if (name == "counter.txt") return true;
  if (name.size() > 4 && name.ends_with(".usr")) {
    const std::string call = name.substr(0, name.size() - 4);
    return call.size() <= 9 && std::all_of(call.begin(), call.end(), [](unsigned char c) {
             return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == '-';
           });
  }
  if (!name.ends_with(".txt")) return false;
  const size_t from = name.starts_with("-") ? 1 : 0;
  const size_t digits = name.size() - 4 - from;
  return digits >= 6 && digits <= 10 &&
         std::all_of(name.begin() + static_cast<long>(from), name.end() - 4,
                     [](unsigned char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::vector<std::string> RemoveStaleAutoBinFiles(const std::string& folder) {
  std::vector<std::string> told;
  const std::string dir = WithSlash(folder);
  for (const std::string& name : NamesIn(folder)) {
    bool reserved = false;
    const std::string target = ReservationOf(name, &reserved);
    off_t partSize = 0, targetSize = 0;
    if (target.empty() || !IsRegularFile(dir + name, &partSize)) continue;
    // When the unlink fails, the entry is skipped and gets no line.
    if (::unlink((dir + name).c_str()) != 0) continue;
    // The reserved target goes only when it is an empty regular file and its .part file was
    // removed first.
    const bool reservationGone = reserved && IsRegularFile(dir + target, &targetSize) && targetSize == 0 &&
                                 ::unlink((dir + target).c_str()) == 0;
    told.push_back("*** Abgebrochener AutoBin-Empfang" + (reserved ? " von " + target : std::string()) +
                   " beim Start entfernt: " + dir + name + " (" + Bytes(partSize) + ")" +
                   (reservationGone ? " und die leere Datei " + dir + target : std::string()) +
                   " - die Datei muss neu gesendet werden ***");
  }
  return told;
}

std::vector<std::string> RemoveStaleTempFiles(const std::string& folder,
                                              const std::function<bool(const std::string& target)>& ours) {
  std::vector<std::string> told;
  const std::string dir = WithSlash(folder);
  for (const std::string& name : NamesIn(folder)) {
    const std::string target = TargetOf(name);
    off_t size = 0;
    // The target must be accepted by ours before the file is examined at all.
    if (target.empty() || !ours(target) || !IsRegularFile(dir + name, &size)) continue;
    if (::unlink((dir + name).c_str()) != 0) continue;
    struct stat st {};
    // lstat accepts any kind of entry at the target, so a symlink or directory there also counts
    // as kept.
    const bool targetThere = ::lstat((dir + target).c_str(), &st) == 0;
    told.push_back("*** Rest eines unterbrochenen Schreibvorgangs beim Start entfernt: " + dir + name + " (" +
                   Bytes(size) + ") - " + target +
                   (targetThere ? " ist in der zuletzt vollständig geschriebenen Fassung erhalten"
                                : " wurde nicht geschrieben") +
                   " ***");
  }
  return told;
}

std::vector<std::string> RemoveOwnStaleTempFiles() {
  std::vector<std::string> told;
  auto add = [&told](std::vector<std::string> more) { told.insert(told.end(), more.begin(), more.end()); };
  add(RemoveStaleTempFiles(DataDir, [](const std::string& t) {
    return IsOneOf(t, {"settings.ini", "ctext.txt", "dtext.txt", "info.txt"});
  }));
  add(RemoveStaleTempFiles(SaveDir, [](const std::string& t) {
    return IsOneOf(t, {"qso.json", "mhlist.ini", "sysop.ini"});
  }));
  // Mailbox files are matched by their pattern rather than by a fixed list of names.
  add(RemoveStaleTempFiles(BBSDir, IsMailboxFile));
  add(RemoveStaleAutoBinFiles(AutoBinDir));
  add(KeepStaleUploads(WriteDir));
  return told;
}

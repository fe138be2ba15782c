/*
 * Lists a folder's files for a remote DIR. The mask loses its path pieces first, and then at most
 * kListingScanEntries entries are read. Regular files that match the mask and are not rejected by
 * skip are counted and totalled, and the first kShown of them in read order become fixed-width
 * rows. Those rows are sorted without regard to case and followed by a note on files not shown, a
 * note if the scan stopped early, and a total line. Every line ends in CR LF.
 */
#include "remote/core/AutoBinListing.h"

#include "common/UniqueFd.h"
#include "remote/core/RemoteCommandText.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

namespace {

// Only this many files get a row of their own; every matching file still counts in the totals.
constexpr size_t kShown = 50;

// Searches from the start again after each erase, so "a..b" with ".." becomes "ab".
std::string RemoveAll(std::string text, const std::string& what) {
  for (size_t at; (at = text.find(what)) != std::string::npos;) text.erase(at, what.size());
  return text;
}

// Name left-aligned in 32 columns (a longer name pushes the rest right), size right-aligned in 10,
// then the local modification time; tm_year % 100 gives the two-digit year.
std::string ListLine(const std::string& name, int64_t size, time_t mtime) {
  struct tm t {};
  localtime_r(&mtime, &t);
  char when[32];
  std::snprintf(when, sizeof when, "%02d.%02d.%02d %02d:%02d", t.tm_mday, t.tm_mon + 1, t.tm_year % 100, t.tm_hour,
                t.tm_min);
  char line[512];
  std::snprintf(line, sizeof line, "%-32s %10lld  %s", name.c_str(), static_cast<long long>(size), when);
  return line;
}

}  // namespace

std::string ListAutoBinFolder(const std::string& folder, const std::string& maskIn,
                              const std::function<bool(const std::string& name)>& skip) {
  // The deleter closes the folder on every return path.
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
  if (!dir) return "(AutoBin-Verzeichnis nicht vorhanden)\r\n";
  std::string mask = maskIn;
  // Parent references and separators are removed so the mask can only match names in this folder;
  // a mask left empty lists everything.
  for (const char* what : {"..", "/", "\\", ":"}) mask = RemoveAll(mask, what);
  if (mask.empty()) mask.assign(1, '*');

  const int dfd = ::dirfd(dir.get());
  std::vector<std::string> lines;
  int64_t count = 0, total = 0;
  long read = 0;
  bool cut = false;
  while (const dirent* e = ::readdir(dir.get())) {
    // Every entry read counts, "." and ".." and non-matching names too, so the cap bounds the work
    // done rather than the files listed.
    if (++read > kListingScanEntries) {
      cut = true;
      break;
    }
    const std::string name = e->d_name;
    if (name == "." || name == ".." || !MaskMatches(mask, name)) continue;
    // d_type drops obvious non-files cheaply; DT_UNKNOWN, from filesystems that do not fill it in,
    // falls through to the fstatat check.
    if (e->d_type != DT_REG && e->d_type != DT_UNKNOWN) continue;
    struct stat st {};
    // With AT_SYMLINK_NOFOLLOW a link reports as a link and fails S_ISREG, so only regular files
    // in the folder itself are listed.
    if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    if (skip && skip(name)) continue;
    // The rows kept are the first kShown matches in read order, sorted afterwards, not the first
    // kShown alphabetically.
    if (static_cast<size_t>(count) < kShown) lines.push_back(ListLine(name, st.st_size, st.st_mtime));
    ++count;
    total += st.st_size;
  }
  char more[160];
  std::snprintf(more, sizeof more, "... (mehr als %ld Eintraege im Verzeichnis, nur diese gezaehlt)\r\n",
                kListingScanEntries);
  // With no files, cut decides whether the reply also says that the scan stopped early.
  if (count == 0) return cut ? std::string("(keine Dateien unter den ersten Eintraegen)\r\n") + more
                             : std::string("(keine Dateien)\r\n");
  std::sort(lines.begin(), lines.end(),
            [](const std::string& a, const std::string& b) { return ::strcasecmp(a.c_str(), b.c_str()) < 0; });
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  char tail[160];
  // For example, 73 matching files give 50 rows and then "23 weitere Dateien nicht angezeigt".
  if (count > static_cast<int64_t>(kShown)) {
    std::snprintf(tail, sizeof tail, "... (%lld weitere Dateien nicht angezeigt)\r\n",
                  static_cast<long long>(count - static_cast<int64_t>(kShown)));
    out += tail;
  }
  if (cut) out += more;
  // count and total cover every matching file, the unshown ones included.
  std::snprintf(tail, sizeof tail, "--- %lld Datei(en), %lld Bytes gesamt ---\r\n", static_cast<long long>(count),
                static_cast<long long>(total));
  out += tail;
  return out;
}

/*
 * Reduces a name sent by a station to one plain folder entry, checks the folder, asks an optional
 * station gate, then writes through WriteNewFileAtomic with AutoBin-style fallback names and
 * reports the space used back to the gate. Part files go through the same save one by one, sharing
 * one ask.
 */
#include "transfer/core/SevenPlusStore.h"

#include "common/AtomicFile.h"
#include "common/Clock.h"
#include "common/SafePath.h"
#include "transfer/core/uAutoBin.h"

#include <sys/stat.h>

namespace {
constexpr mode_t FileMode = 0644;
}

std::string ReduceSevenPlusFileName(std::string_view name) {
  const auto cut = name.find_last_of("/\\");
  if (cut != std::string_view::npos) name.remove_prefix(cut + 1);
  // Starts true, so an empty name also counts as blanks only and is refused.
  bool blanksOnly = true;
  for (const char c : name) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) return {};
    if (c != ' ') blanksOnly = false;
  }
  if (blanksOnly || name == "." || name == ".." || !IsPlainFileName(name)) return {};
  return std::string(name);
}

bool SaveSevenPlusFile(const std::string& folder, std::string_view name, std::string_view data,
                       std::string& path, std::string& error, TSevenPlusStoreAsk* ask) {
  path.clear();
  error.clear();
  const std::string plain = ReduceSevenPlusFileName(name);
  if (plain.empty()) {
    error = "unzul\xC3\xA4ssiger Dateiname";
    return false;
  }
  const std::string target = JoinUnder(folder, plain);
  struct stat st{};
  // The folder is checked only after the name, so a bad name is reported first.
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    error = folder + " ist kein Ordner";
    return false;
  }
  if (ask && ask->Gate) {
    // The verdict stays in ask->Refused, which SaveSevenPlusPartFiles reads to stop before the
    // next part.
    ask->Refused = ask->Gate->MayStore(ask->Channel, folder, data.size(), 1, &ask->Station);
    if (ask->Refused != TStoreVerdict::Ok) {
      error = "Speicherlimit der Station";
      return false;
    }
  }
  const TLocalTime now = SystemClock()->LocalNow();
  path = WriteNewFileAtomic(
      [&](int n) { return n == 0 ? target : AutoBinNameCandidate(folder, plain, n, now); },
      kAutoBinLastNumbered + 1, data, FileMode, &error);
  if (!path.empty() && ask && ask->Gate) {
    const uint64_t allocated = AllocatedBytesOf(path);
    // When the allocation reads as 0, the data size rounded up to blocks is charged instead.
    ask->Gate->Stored(ask->Station, allocated ? allocated : RoundUpToBlocks(data.size()), 1);
  }
  return !path.empty();
}

std::vector<std::string> SaveSevenPlusPartFiles(const std::string& folder,
                                                const TSevenPlusPartArray& parts,
                                                std::string& error, TSevenPlusStoreAsk* ask) {
  error.clear();
  std::vector<std::string> written;
  for (const TSevenPlusPart& part : parts) {
    std::string path, why;
    // Only a gate refusal ends the loop; any other failure keeps error at the first one and the
    // next part is still tried.
    if (ask && ask->Refused != TStoreVerdict::Ok) break;
    if (SaveSevenPlusFile(folder, part.FileName, part.Data, path, why, ask)) {
      // Keeps the name after the last slash; with no slash, npos + 1 wraps to 0 and the whole path
      // is kept.
      written.push_back(path.substr(path.find_last_of('/') + 1));
    } else if (error.empty()) {
      error = part.FileName + ": " + why;
    }
  }
  return written;
}

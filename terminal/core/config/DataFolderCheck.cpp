#include "terminal/core/config/DataFolderCheck.h"

#include "common/SystemErrorText.h"
#include "terminal/core/config/uAppConfig.h"

#include <cerrno>
#include <unistd.h>

int ProbeFolderWritable(const std::string& folder) {
  // access() also answers for a read-only mount and for root, who may
  // write anywhere else.
  return ::access(folder.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

std::string UnwritableFoldersNotice(const std::vector<std::string>& folders, const TFolderProbe& probe) {
  if (folders.empty()) return {};
  const std::string& top = folders[0];
  // Folders with the same reason side by side, those below a data folder
  // named before them by their own name: the line stays readable.
  std::string named;
  int lastErr = 0;
  bool topNamed = false;
  for (size_t i = 0; i < folders.size(); ++i) {
    const int err = probe(folders[i]);
    if (err == 0) continue;
    if (lastErr != 0 && err != lastErr) named += " (" + GermanSystemErrorText(lastErr) + "), ";
    else if (lastErr != 0) named += ", ";
    named += topNamed && folders[i].rfind(top, 0) == 0 ? folders[i].substr(top.size()) : folders[i];
    topNamed = topNamed || i == 0;
    lastErr = err;
    // Below a data folder that is missing, its subfolders are too.
    if (i == 0 && err == ENOENT) break;
  }
  if (named.empty()) return {};
  return "*** Kein Schreibzugriff auf " + named + " (" + GermanSystemErrorText(lastErr) +
         "): Einstellungen, Verlauf und empfangene Dateien können dort nicht gespeichert werden ***";
}

std::string UnwritableDataFoldersNotice(const TFolderProbe& probe) {
  return UnwritableFoldersNotice({DataDir, SaveDir, AutoBinDir, WriteDir, SevenPlusDir, BBSDir}, probe);
}

/*
 * Builds the German question for a failed write and runs the close writes in order, retrying each
 * failed one until it succeeds or the operator answers EndWithout.
 */
#include "terminal/core/window/CloseWrites.h"

std::string CloseWriteQuestion(const std::string& path, const std::string& why) {
  return "Die Datei " + path + " konnte nicht geschrieben werden:\n" + why +
         "\n\nDie bisherige Datei bleibt unverändert. Beim Beenden ohne sie gehen die Änderungen dieses Laufs "
         "daran verloren.";
}

std::vector<std::string> WriteFilesAtClose(const std::vector<TCloseWrite>& writes, const TCloseWriteAsker& ask) {
  std::vector<std::string> unwritten;
  for (const TCloseWrite& w : writes) {
    // Every answer but EndWithout runs the same write again, with a fresh reason.
    for (;;) {
      std::string why;
      if (w.Write(&why)) break;
      if (ask(CloseWriteQuestion(w.Path, why)) == TCloseWriteAnswer::EndWithout) {
        unwritten.push_back(w.Path);
        break;
      }
    }
  }
  return unwritten;
}

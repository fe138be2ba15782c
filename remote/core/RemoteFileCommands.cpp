// The remote commands that reach into the folders: DIR, WRITE and RBIN.
#include "remote/core/AutoBinListing.h"
#include "remote/core/RemoteCommandText.h"
#include "remote/core/RemoteCommands.h"
#include "terminal/core/config/uAppConfig.h"
#include "common/SystemErrorText.h"
#include "terminal/core/session/WriteCapture.h"
#include "terminal/core/session/WriteCaptureFile.h"
#include "terminal/core/window/ThemeColors.h"
#include "transfer/core/uAutoBin.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// mkdir -p; false with errno set.
bool MakeFolders(const std::string& dir) {
  // Each prefix that ends at a "/" or at the last byte is created, skipping the bare root, and
  // EEXIST is accepted. For example "a/b" tries "a/" and then "a/b".
  std::string part;
  for (size_t i = 0; i < dir.size(); ++i) {
    part.push_back(dir[i]);
    if ((dir[i] == '/' || i + 1 == dir.size()) && part != "/") {
      if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
  }
  // A prefix that exists as a plain file also yields EEXIST, so the final stat confirms the whole
  // path is a folder, with errno ENOTDIR otherwise.
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    return false;
  }
  return true;
}

}  // namespace

std::string TRemoteCommands::Dir(const std::string& args) const {
  std::string out = "AutoBin-Inhalt:";
  if (!args.empty()) out += " (Maske: " + args + ")";
  out += "\r\n";
  // The arguments act as the mask, and files that a reception is still writing are left out
  // through Host.BeingReceived.
  return out + ListAutoBinFolder(AutoBinDir, args, [this](const std::string& name) { return Host.BeingReceived(name); });
}

std::string TRemoteCommands::Write(int32_t index, const std::string& args) {
  TChannelRecord& ch = State.Channel(index);
  // These answers carry no line end; AnswerTail in Dispatch adds it.
  if (args.empty()) return "Fehler: Kein Dateiname angegeben. Verwendung: //write <dateiname>";
  if (ch.WriteModeActive) return "Fehler: Schreibmodus bereits aktiv f\xC3\xBCr diesen Kanal.";
  std::string name = SanitizeFileName(args);
  // An overlong name is cut to kMaxWriteName (100) bytes and cleaned again, because the cut can
  // leave blanks or dots at the end.
  if (name.size() > kMaxWriteName) name = SanitizeFileName(name.substr(0, kMaxWriteName));
  if (!MakeFolders(WriteDir)) {
    return "Fehler beim Erstellen der Datei: \"" + name + "\": " + GermanSystemErrorText(errno);
  }
  // Not even an empty file once the uploads have filled their folder.
  if (State.WriteFolderUse.WouldExceed(WriteDir, 1, TWriteCapture::kFolderLimit)) return TWriteCapture::kFolderFullAnswer;
  // Each upload is a file of the station's day's budget.
  std::string station;
  if (State.StoreBudget) {
    // The station's budget is asked about one more file of zero bytes on the 1-based channel, and
    // the station is filled in. A refusal is logged on the monitor and answered.
    const TStoreVerdict verdict = State.StoreBudget->MayStore(index + 1, WriteDir, 0, 1, &station);
    if (verdict != TStoreVerdict::Ok) {
      Output.AddMonitorLine(TStationStoreBudget::MonitorLine(verdict, station, "Upload \"" + name + "\" auf Kanal " +
                                                                                   std::to_string(index + 1)),
                            ThemeColors.ColorMonitorAlert);
      return TStationStoreBudget::StationAnswer(verdict);
    }
  }
  // Never over an existing file, never through a link: the first free
  // name of name, name_1, name_2, ..., written under its part file until
  // the end mark is in.
  std::string used;
  TUniqueFd fd = CreateUploadFile(WriteDir, name, Clock.LocalNow(), &used);
  if (!fd) {
    // EEXIST here means every candidate name was already taken.
    if (errno == EEXIST) return "Fehler beim Erstellen der Datei: \"" + name + "\": kein freier Dateiname";
    return "Fehler beim Erstellen der Datei: \"" + name + "\": " + GermanSystemErrorText(errno);
  }
  // The charge comes only after the file exists, so a failed create costs the station nothing.
  if (State.StoreBudget) State.StoreBudget->Charge(station, 0, 1);
  // The channel now owns the open file. WriteModeActive also refuses a second //write and drops
  // the prompt in AnswerTail.
  ch.WriteModeStreams = std::move(fd);
  ch.WriteModeActive = true;
  ch.WriteModeFileNames = used;
  return "Schreibe in Textdatei: \"" + used + "\" (Maximal 1MB), beende mit ^Z oder ***END.";
}

bool TRemoteCommands::RBin(int32_t index, const std::string& args) {
  if (args.empty()) return AnswerTail(index, "Fehler: Dateiname fehlt. Verwendung: //rbin <dateiname>\r\n");
  const std::string name = SanitizeFileName(args);
  std::string folder = AutoBinDir;
  if (folder.empty() || folder.back() != '/') folder.push_back('/');
  struct stat st {};
  // lstat does not follow links, so a symbolic link is not a regular file here and is refused like
  // a missing one, as is a file still being received.
  const bool regular = ::lstat((folder + name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
  if (!regular || Host.BeingReceived(name)) {
    return AnswerTail(index, "Fehler: Datei \"" + name + "\" nicht im AutoBin-Verzeichnis.\r\n");
  }
  if (Host.AutoBinSendActive(index)) {
    return AnswerTail(index, "Fehler: Auf diesem Kanal laeuft bereits ein AutoBin-Transfer.\r\n");
  }
  const int64_t size = st.st_size;
  // The size must be 1 to kMaxRbinSize (5,242,880 bytes), so an empty file is refused.
  if (size < 1 || size > kMaxRbinSize) {
    char buf[400];
    std::snprintf(buf, sizeof buf, "Fehler: Datei \"%s\" hat ungueltige Groesse (%lld Bytes, max %d).\r\n",
                  name.c_str(), static_cast<long long>(size), static_cast<int>(kMaxRbinSize));
    return AnswerTail(index, buf);
  }
  char buf[600];
  std::snprintf(buf, sizeof buf, "[Remote-Befehl] %s fordert AutoBin-Datei \"%s\" (%lld Bytes) auf Kanal %d an",
                State.Channel(index).ChannelRemoteCalls.c_str(), name.c_str(), static_cast<long long>(size),
                index + 1);
  Output.AddMonitorLine(buf, ThemeColors.ColorSuccessText);
  // No answer text goes out on success; the request is logged and the AutoBin send carries on.
  Host.StartAutoBinSendFromDir(index, name);
  return true;
}

#include "terminal/core/session/WriteCapture.h"

#include "common/TextTrim.h"
#include "terminal/core/config/uAppConfig.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string Tag(int32_t channel) { return "[Schreibmodus Kanal " + std::to_string(channel) + "] "; }

// Appends all of data; false with errno set when the file refuses.
bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

uint64_t FileSize(int fd) {
  struct stat st{};
  return ::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

}  // namespace

const char* const TWriteCapture::kFolderFullAnswer = "Fehler: Schreibverzeichnis voll (max. 50 MB).";

bool TWriteCapture::BudgetRefuses(int32_t c, uint64_t bytes, std::string& station) {
  if (!State.StoreBudget) return false;
  const TStoreVerdict verdict = State.StoreBudget->MayStore(c, WriteDir, bytes, 0, &station);
  if (verdict == TStoreVerdict::Ok) return false;
  const int32_t i = c - 1;
  const std::string name = State.Channel(i).WriteModeFileNames;
  Finish(i);
  std::string answer = TStationStoreBudget::StationAnswer(verdict);
  answer.resize(answer.size() - 2);  // its line end follows the notice
  Tell(c, answer + " \xE2\x80\x93 Schreibmodus beendet.\r\n");
  Output.AddMonitorLine(Tag(c) + TStationStoreBudget::MonitorLine(verdict, station, "Upload \"" + name + "\""),
                        ThemeColors.ColorMonitorAlert);
  return true;
}

bool TWriteCapture::IsEndMark(const std::string& text) {
  if (text == "\x1A") return true;
  size_t e = text.size();
  while (e > 0 && (text[e - 1] == '\r' || text[e - 1] == '\n' || text[e - 1] == ' ')) --e;
  if (e > 0 && text[e - 1] == '\x1A') return true;
  const std::string t = TrimBlanksAndControls(text);
  return t == "***END" || t == "^Z" || text.find("***END") != std::string::npos;
}

bool TWriteCapture::Active(int32_t i) const { return State.ValidChannel(i) && State.Channel(i).WriteModeActive; }

void TWriteCapture::Tell(int32_t channel, const std::string& text) {
  if (State.Driver) State.Outgoing.SendInfo(channel, text);
}

void TWriteCapture::Finish(int32_t i) {
  State.Channel(i).WriteModeStreams.Reset();
  State.Channel(i).WriteModeActive = false;
}

bool TWriteCapture::Capture(int32_t c, const std::string& text) {
  if (c < 1 || c > State.ChannelCount) return false;
  const int32_t i = c - 1;
  if (!Active(i)) return false;
  const std::string& name = State.Channel(i).WriteModeFileNames;
  TUniqueFd& file = State.Channel(i).WriteModeStreams;
  if (!file) {
    // Nothing to write into: no capture, so nothing is swallowed and no
    // success is claimed.
    State.Channel(i).WriteModeActive = false;
    return false;
  }
  const bool end = IsEndMark(text);
  const uint64_t size = FileSize(file.Get());
  if (size + text.size() + 2 > kLimit) {
    Finish(i);
    if (end) {
      Tell(c, "Fehler: Dateigr\xC3\xB6\xC3\x9F" "enlimit \xC3\xBC" "berschritten (max. 1024 KB).\r\n");
      Output.AddMonitorLine(Tag(c) + "Datei \"" + name + "\" wegen Gr\xC3\xB6\xC3\x9F" "enlimit geschlossen.",
                            ThemeColors.ColorErrorText);
    } else {
      Tell(c, "Fehler: Dateigr\xC3\xB6\xC3\x9F" "enlimit \xC3\xBC" "berschritten \xE2\x80\x93 Schreibmodus beendet.\r\n");
      Output.AddMonitorLine(Tag(c) + "Limit \xC3\xBC" "berschritten, Datei geschlossen.",
                            ThemeColors.ColorMonitorAlert);
    }
    // The station hears only that the limit was hit: nothing was written
    // successfully, whatever mark the piece carried.
    return true;
  }
  if (State.WriteFolderUse.WouldExceed(WriteDir, text.size(), kFolderLimit)) {
    // What came before stays in the file; this piece does not go in.
    Finish(i);
    Tell(c, "Fehler: Schreibverzeichnis voll (max. 50 MB) \xE2\x80\x93 Schreibmodus beendet.\r\n");
    Output.AddMonitorLine(Tag(c) + "Schreibverzeichnis voll, Datei \"" + name + "\" geschlossen.",
                          ThemeColors.ColorMonitorAlert);
    return true;
  }
  // The disk takes whole blocks: what the file grows by on it.
  const uint64_t grows = RoundUpToBlocks(size + text.size()) - RoundUpToBlocks(size);
  std::string station;
  if (BudgetRefuses(c, grows, station)) return true;
  const bool wrote = WriteAll(file.Get(), text);
  // A write that failed half-way may have added some of it.
  if (wrote) State.WriteFolderUse.Add(text.size());
  else State.WriteFolderUse.Forget();
  if (State.StoreBudget) State.StoreBudget->Charge(station, grows, 0);
  if (!wrote) {
    const std::string why = std::strerror(errno);
    Finish(i);
    Tell(c, "Fehler: Datei konnte nicht geschrieben werden \xE2\x80\x93 Schreibmodus beendet.\r\n");
    Output.AddMonitorLine(Tag(c) + "Schreibfehler bei Datei \"" + name + "\": " + why, ThemeColors.ColorErrorText);
    return true;
  }
  if (end) {
    Finish(i);
    Tell(c, "Datei \"" + name + "\" erfolgreich geschrieben.\r\n");
    Output.AddMonitorLine(Tag(c) + "Datei \"" + name + "\" geschlossen.", ThemeColors.ColorSuccessText);
  }
  return true;
}

void TWriteCapture::EndOnDisconnect(int32_t c) {
  if (c < 1 || c > State.ChannelCount) return;
  const int32_t i = c - 1;
  if (!Active(i)) return;
  Finish(i);
  Output.AddMonitorLine(Tag(c) + "Verbindung getrennt, Datei \"" + State.Channel(i).WriteModeFileNames + "\" geschlossen.",
                        ThemeColors.ColorMonitorAlert);
}

void TWriteCapture::EndAllOnLinkClose() {
  for (int32_t c = 1; c <= State.ChannelCount; ++c) {
    const int32_t i = c - 1;
    if (!Active(i)) continue;
    Finish(i);
    Output.AddMonitorLine(Tag(c) + "TNC getrennt, Datei \"" + State.Channel(i).WriteModeFileNames + "\" geschlossen.",
                          ThemeColors.ColorMonitorAlert);
  }
}

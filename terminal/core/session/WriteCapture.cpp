/*
 * Runs the text-upload capture per channel. The channel number c is the driver's (1-based) and i =
 * c - 1 indexes State. Capture checks each piece in turn against the 1 MiB file limit, the 50 MiB
 * folder limit and the station's store budget before writing it. On an end mark it publishes the
 * file under its final name. Every other ending goes through Cut, which stops the capture, keeps
 * the part as incomplete and names it in the monitor. Tell reaches the station only while a driver
 * exists.
 */
#include "terminal/core/session/WriteCapture.h"

#include "common/SystemErrorText.h"
#include "common/TextTrim.h"
#include "terminal/core/config/uAppConfig.h"
#include "terminal/core/session/WriteCaptureFile.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Monitor prefix carrying the driver channel number.
std::string Tag(int32_t channel) { return "[Schreibmodus Kanal " + std::to_string(channel) + "] "; }

// Appends all of data; false with errno set when the file refuses.
bool WriteAll(int fd, const std::string& data) {
  // Short writes continue from where they stopped and EINTR retries. A zero-byte write is turned
  // into EIO so the caller's error text has an errno to show.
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

// A failed fstat and an empty file both give 0.
uint64_t FileSize(int fd) {
  struct stat st{};
  return ::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

}  // namespace

const char* const TWriteCapture::kFolderFullAnswer = "Fehler: Schreibverzeichnis voll (max. 50 MB).";

// With no StoreBudget set, nothing is ever refused. MayStore fills station, which Capture later
// passes to Charge. A refusal tells the station, cuts the capture and returns true, so the piece
// counts as taken but is not written.
bool TWriteCapture::BudgetRefuses(int32_t c, uint64_t bytes, std::string& station) {
  if (!State.StoreBudget) return false;
  const TStoreVerdict verdict = State.StoreBudget->MayStore(c, WriteDir, bytes, 0, &station);
  if (verdict == TStoreVerdict::Ok) return false;
  const int32_t i = c - 1;
  const std::string name = State.Channel(i).WriteModeFileNames;
  std::string answer = TStationStoreBudget::StationAnswer(verdict);
  answer.resize(answer.size() - 2);  // its line end follows the notice
  Tell(c, answer + " \xE2\x80\x93 Schreibmodus beendet.\r\n");
  Output.AddMonitorLine(Tag(c) + TStationStoreBudget::MonitorLine(verdict, station, "Upload \"" + name + "\""),
                        ThemeColors.ColorMonitorAlert);
  Cut(i);
  return true;
}

// For example, "text\x1A\r\n" and "  ^Z  " are end marks, and so is "abc ***END def", because
// "***END" is found anywhere in the raw text.
bool TWriteCapture::IsEndMark(const std::string& text) {
  if (text == "\x1A") return true;
  size_t e = text.size();
  while (e > 0 && (text[e - 1] == '\r' || text[e - 1] == '\n' || text[e - 1] == ' ')) --e;
  if (e > 0 && text[e - 1] == '\x1A') return true;
  const std::string t = TrimBlanksAndControls(text);
  return t == "***END" || t == "^Z" || text.find("***END") != std::string::npos;
}

bool TWriteCapture::Active(int32_t i) const { return State.ValidChannel(i) && State.Channel(i).WriteModeActive; }

// Without a driver, the message is dropped while the capture state still changes.
void TWriteCapture::Tell(int32_t channel, const std::string& text) {
  if (State.Driver) State.Outgoing.SendInfo(channel, text);
}

void TWriteCapture::Finish(int32_t i) {
  State.Channel(i).WriteModeStreams.Reset();
  State.Channel(i).WriteModeActive = false;
}

// Finish comes first, so no later piece can write into the part that KeepCutUpload keeps.
TCutUpload TWriteCapture::Cut(int32_t i) {
  Finish(i);
  const std::string& name = State.Channel(i).WriteModeFileNames;
  TCutUpload cut = KeepCutUpload(WriteDir, name);
  Output.AddMonitorLine(Tag(i + 1) + "Upload \"" + name + "\" unvollst\xC3\xA4ndig: " + CutUploadText(cut),
                        ThemeColors.ColorMonitorAlert);
  return cut;
}

// False leaves the text to the normal handling; true means the piece was consumed, whether or not
// it was written.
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
  // The check adds two bytes to the piece. For example, a 1048570-byte file and a 5-byte piece
  // give 1048577 > kLimit, so the capture is cut and even an end mark does not complete it.
  if (size + text.size() + 2 > kLimit) {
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
    Cut(i);
    return true;
  }
  // The folder check runs before the station budget, so a full folder ends the capture without
  // touching the budget.
  if (State.WriteFolderUse.WouldExceed(WriteDir, text.size(), kFolderLimit)) {
    // What came before is kept as incomplete; this piece does not go in.
    Tell(c, "Fehler: Schreibverzeichnis voll (max. 50 MB) \xE2\x80\x93 Schreibmodus beendet.\r\n");
    Output.AddMonitorLine(Tag(c) + "Schreibverzeichnis voll, Datei \"" + name + "\" geschlossen.",
                          ThemeColors.ColorMonitorAlert);
    Cut(i);
    return true;
  }
  // The disk takes whole blocks: what the file grows by on it.
  const uint64_t grows = RoundUpToBlocks(size + text.size()) - RoundUpToBlocks(size);
  std::string station;
  if (BudgetRefuses(c, grows, station)) return true;
  bool wrote = WriteAll(file.Get(), text);
  // A write that failed half-way may have added some of it.
  if (wrote) State.WriteFolderUse.Add(text.size());
  else State.WriteFolderUse.Forget();
  if (State.StoreBudget) State.StoreBudget->Charge(station, grows, 0);
  // PublishUpload fills final, the name the file takes, which the success messages use instead of
  // the part name.
  std::string final;
  // The whole file takes its name only once it is on the disk.
  if (wrote && end) wrote = PublishUpload(WriteDir, name, file.Get(), &final);
  if (!wrote) {
    // errno is read first, before Tell and the monitor output can change it. It comes from
    // WriteAll or PublishUpload.
    const std::string why = GermanSystemErrorText(errno);
    Tell(c, "Fehler: Datei konnte nicht geschrieben werden \xE2\x80\x93 Schreibmodus beendet.\r\n");
    Output.AddMonitorLine(Tag(c) + "Schreibfehler bei Datei \"" + name + "\": " + why, ThemeColors.ColorErrorText);
    Cut(i);
    return true;
  }
  // A completed upload uses Finish, not Cut, so no incomplete part is kept, and the channel's file
  // name becomes the published one.
  if (end) {
    Finish(i);
    State.Channel(i).WriteModeFileNames = final;
    Tell(c, "Datei \"" + final + "\" erfolgreich geschrieben.\r\n");
    Output.AddMonitorLine(Tag(c) + "Datei \"" + final + "\" geschlossen.", ThemeColors.ColorSuccessText);
  }
  return true;
}

// Ignores channels outside 1..ChannelCount and channels without a running capture.
void TWriteCapture::EndOnDisconnect(int32_t c) {
  if (c < 1 || c > State.ChannelCount) return;
  const int32_t i = c - 1;
  if (!Active(i)) return;
  Output.AddMonitorLine(Tag(c) + "Verbindung getrennt, Datei \"" + State.Channel(i).WriteModeFileNames + "\" geschlossen.",
                        ThemeColors.ColorMonitorAlert);
  Cut(i);
}

void TWriteCapture::EndAllAtClose(bool programEnds) {
  for (int32_t c = 1; c <= State.ChannelCount; ++c) {
    const int32_t i = c - 1;
    if (!Active(i)) continue;
    const std::string name = State.Channel(i).WriteModeFileNames;
    // The size is read before Cut resets the channel's stream.
    const std::string bytes = std::to_string(FileSize(State.Channel(i).WriteModeStreams.Get())) + " Bytes";
    // The station hears it while the link still carries text: the close
    // calls this before its deinit.
    Tell(c, std::string("Fehler: ") + (programEnds ? "Programm wird beendet" : "TNC wird geschlossen") +
                " \xE2\x80\x93 Schreibmodus beendet, Datei \"" + name + "\" unvollst\xC3\xA4ndig (" + bytes +
                ").\r\n");
    Output.AddMonitorLine(Tag(c) + (programEnds ? "Programm beendet" : "TNC getrennt") + ", Datei \"" + name +
                              "\" geschlossen.",
                          ThemeColors.ColorMonitorAlert);
    // Only the program end uses the cut result, writing it into the channel history.
    const TCutUpload cut = Cut(i);
    // The monitor goes with the window; the channel's history is what the
    // next start shows.
    if (programEnds)
      Output.AddChannelText(i, "\r*** Upload \"" + name + "\" abgebrochen (Programm beendet): " + CutUploadText(cut) +
                                   " ***\r",
                            ThemeColors.ColorErrorText);
  }
}

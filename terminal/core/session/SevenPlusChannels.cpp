#include "terminal/core/session/SevenPlusChannels.h"

#include "terminal/core/config/uAppConfig.h"

#include <optional>

namespace {

std::string Trimmed(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= 32) s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32) s.remove_suffix(1);
  return std::string(s);
}

// The driver as the send queue sees it.
class TDriverLink final : public ISevenPlusSendLink {
public:
  explicit TDriverLink(ITerminalDriver& d) : D(d) {}
  bool InHostmode() const override { return D.InHostmode(); }
  void SendInfo(int32_t channel, const std::string& piece) override { D.SendInfo(channel, piece); }
  std::size_t QueuedBlocks() const override { return D.TxQueueCount(); }

private:
  ITerminalDriver& D;
};

// The name a file with a refused name is kept under.
constexpr const char* FallbackName = "7plus-datei.bin";

}  // namespace

TSevenPlusChannels::TSevenPlusChannels(TVantrelleState& state, TChannelOutput& output,
                                       std::shared_ptr<IGuiPoster> poster)
    : State(state), Output(output), Store(std::move(poster)) {
  Receiver.OnTransferComplete = [this](int32_t c, TSevenPlusCompleteTransfer t) { DecodeAndStore(c, std::move(t)); };
  Receiver.OnFile = [this](int32_t c, const std::string& n, const std::string& d, int32_t cor, int32_t mis) {
    HandleSevenPlusFile(c, n, d, cor, mis);
  };
  Receiver.OnLog = [this](int32_t c, const std::string& m, bool e) { HandleSevenPlusLog(c, m, e); };
  Receiver.OnMarkerLine = [this](int32_t c, const std::string& l) { HandleSevenPlusMarker(c, l); };
  Receiver.OnPartFiles = [this](int32_t c, TSevenPlusPartArray p) { HandleSevenPlusPartFiles(c, std::move(p)); };
  Receiver.OnStationNotice = [this](int32_t c, const std::string& text) {
    if (State.Driver) State.Outgoing.SendInfo(c, text);
  };
}

void TSevenPlusChannels::ProcessText(int32_t channel, const std::string& text, std::string& passThrough) {
  Receiver.OnEarlyPassThrough = HandOnEarly;
  Receiver.ProcessText(channel, text, passThrough);
}

void TSevenPlusChannels::Terminal(int32_t c, const std::string& text, TColor color) {
  if (State.ValidChannel(c - 1)) Output.AddChannelText(c - 1, text, color);
}

void TSevenPlusChannels::MenuSevenPlusSendClick() {
  auto message = [this](const std::string& text) {
    if (ShowMessage) ShowMessage(text);
  };
  if (!State.Driver || !State.Driver->InHostmode()) {
    message("TNC nicht verbunden / Hostmode nicht aktiv.");
    return;
  }
  if (State.CurrentChannel < 0) return;
  const int32_t channel = State.CurrentChannel + 1;
  if (!State.Driver->GetChannelStatus(channel).Connected) {
    message("Kanal " + std::to_string(channel) + " ist nicht verbunden.");
    return;
  }
  // A file being sent owns the channel: a second one would land inside it.
  if (const std::string owner = State.Outgoing.Owner(channel); !owner.empty()) {
    message("Es l\xC3\xA4uft bereits eine \xC3\x9C" "bertragung auf diesem Kanal: " + owner + ".");
    return;
  }
  if (AutoBinBusy && AutoBinBusy()) {
    message("Es l\xC3\xA4uft bereits eine \xC3\x9C" "bertragung auf diesem Kanal.");
    return;
  }
  if (!ChooseFile) return;
  const std::string file = ChooseFile(SevenPlusDir, "Datei f\xC3\xBCr 7plus-Transfer w\xC3\xA4hlen",
                                      "Alle Dateien (*.*)|*.*");
  if (file.empty()) return;
  const std::string name = StripPath(file);
  // The dialog may have run a while: the send goes to the channel chosen
  // when the menu was opened, whatever the operator selects meanwhile.
  Terminal(channel, "\r<7plus>: Sende " + name + "...\r\n", ThemeColors.ColorTransferText);
  Output.AddMonitorLine("[7plus] Sende " + name + " auf Kanal " + std::to_string(channel),
                        ThemeColors.ColorSuccessText);
  int32_t parts = 0, bytes = 0;
  std::string error;
  SendChannel = channel;
  SendNames[channel] = name;
  const bool ok = SendFileAsSevenPlus(
      file, [this](const std::string& piece, std::string& why) { return SendSevenPlusChunk(piece, why); }, 0,
      0, parts, bytes, error);
  SendChannel = 0;
  if (ok) {
    Output.AddMonitorLine("[7plus] " + std::to_string(parts) + " Teil(e), " + std::to_string(bytes) +
                              " Bytes in TX-Queue gestellt.",
                          ThemeColors.ColorSuccessText);
    Terminal(channel, "\r<7plus>: " + std::to_string(parts) + " Teil(e) in Sende-Queue.\r\n",
             ThemeColors.ColorTransferText);
    SendTick();  // the first pieces go out at once
  } else {
    Output.AddMonitorLine("[7plus] Encode-Fehler: " + error, ThemeColors.ColorMonitorAlert);
    message("7plus-Encode-Fehler: " + error);
  }
}

bool TSevenPlusChannels::SendSevenPlusChunk(const std::string& piece, std::string& error) {
  if (!State.Driver || !State.Driver->InHostmode()) {
    error = "TNC nicht verbunden / Hostmode nicht aktiv.";
    return false;
  }
  if (SendChannel < 1) {
    error = "Kein Kanal f\xC3\xBCr den 7plus-Versand";
    return false;
  }
  SendQueue.Add(SendChannel, piece);
  return true;
}

void TSevenPlusChannels::SendTick() {
  if (SendQueue.Empty()) return;
  if (!State.Driver) {
    for (int32_t c = 1; c <= kChannels; ++c) SendQueue.Cancel(c);
    Output.AddMonitorLine("[7plus] Senden abgebrochen: kein TNC", ThemeColors.ColorMonitorAlert);
    return;
  }
  TDriverLink link(*State.Driver);
  for (const auto& r : SendQueue.Tick(link)) {
    const std::string counts = std::to_string(r.Sent) + " von " + std::to_string(r.Total) + " Bytes";
    if (r.Failed) {
      Output.AddMonitorLine("[7plus] Kanal " + std::to_string(r.Channel) +
                                ": Senden abgebrochen, TNC nicht im Hostmode (" + counts + " gesendet)",
                            ThemeColors.ColorMonitorAlert);
      Terminal(r.Channel, "\r<7plus>: Senden abgebrochen (" + counts + " gesendet).\r\n",
               ThemeColors.ColorErrorText);
    } else {
      Output.AddMonitorLine("[7plus] Kanal " + std::to_string(r.Channel) + ": alle " +
                                std::to_string(r.Total) + " Bytes an den TNC \xC3\xBC" "bergeben.",
                            ThemeColors.ColorSuccessText);
    }
  }
}

std::string TSevenPlusChannels::RunningSend(int32_t channel) const {
  if (channel < 1 || channel > kChannels || !SendQueue.Busy(channel)) return {};
  return "7plus-Versand von " + SendNames[channel];
}

void TSevenPlusChannels::CancelSends(const std::string& why) {
  for (int32_t c = 1; c <= kChannels; ++c) {
    if (!SendQueue.Cancel(c)) continue;
    Output.AddMonitorLine("[7plus] Kanal " + std::to_string(c) + ": Senden abgebrochen (" + why + ")",
                          ThemeColors.ColorMonitorAlert);
    Terminal(c, "\r<7plus>: Senden abgebrochen (" + why + ").\r\n", ThemeColors.ColorErrorText);
  }
}

void TSevenPlusChannels::ProgramEnding() {
  // What is being written is finished first; then the last parts are
  // written at once, so that their notices reach the saved history.
  Store.Finish();
  Receiver.EndAll("Programmende");
}

void TSevenPlusChannels::ChannelDisconnected(int32_t channel) {
  Receiver.EndChannel(channel, "Verbindung getrennt");
  if (SendQueue.Cancel(channel))
    Output.AddMonitorLine("[7plus] Kanal " + std::to_string(channel) +
                              ": Verbindung getrennt, Senden abgebrochen",
                          ThemeColors.ColorMonitorAlert);
}

void TSevenPlusChannels::HandleSevenPlusLog(int32_t c, const std::string& msg, bool isError) {
  Output.AddMonitorLine(msg, isError ? ThemeColors.ColorMonitorAlert : ThemeColors.ColorMonitorInfo);
  if (!isError && msg.find("Teil ") != std::string::npos && msg.find('%') != std::string::npos)
    Terminal(c, msg + "\r\n", ThemeColors.ColorTransferText);
}

void TSevenPlusChannels::DecodeAndStore(int32_t c, TSevenPlusCompleteTransfer transfer) {
  const std::size_t bytes = transfer.Bytes();
  auto shared = std::make_shared<TSevenPlusCompleteTransfer>(std::move(transfer));
  Store.Submit(
      [this, c, shared, folder = SevenPlusDir]() -> TSevenPlusStoreWorker::TDone {
        TSevenPlusDecodeOutcome out = DecodeCompleteTransfer(std::move(*shared));
        std::optional<TStoredFile> file;
        if (out.Decoded)
          file = StoreFile(folder, out.Result.FileName, out.Result.Data, out.Result.Stats.CorruptLines,
                           out.Result.Stats.MissingLines);
        std::optional<TStoredParts> parts;
        if (!out.PartFiles.empty()) parts = StoreParts(folder, out.PartFiles);
        return [this, c, error = std::move(out.Error), file = std::move(file), parts = std::move(parts)] {
          if (!error.empty()) HandleSevenPlusLog(c, "[7plus] Decode-Fehler: " + error, true);
          if (file) TellFile(c, *file);
          if (parts) TellParts(c, *parts);
        };
      },
      bytes);
}

void TSevenPlusChannels::HandleSevenPlusFile(int32_t c, const std::string& fileName, const std::string& data,
                                             int32_t corrupted, int32_t missing) {
  Store.Submit(
      [this, c, fileName, data, corrupted, missing, folder = SevenPlusDir]() -> TSevenPlusStoreWorker::TDone {
        return [this, c, file = StoreFile(folder, fileName, data, corrupted, missing)] { TellFile(c, file); };
      },
      data.size());
}

void TSevenPlusChannels::HandleSevenPlusPartFiles(int32_t c, TSevenPlusPartArray parts) {
  std::size_t bytes = 0;
  for (const auto& p : parts) bytes += p.Data.size();
  auto shared = std::make_shared<const TSevenPlusPartArray>(std::move(parts));
  Store.Submit(
      [this, c, shared, folder = SevenPlusDir]() -> TSevenPlusStoreWorker::TDone {
        return [this, c, stored = StoreParts(folder, *shared)] { TellParts(c, stored); };
      },
      bytes);
}

TSevenPlusChannels::TStoredFile TSevenPlusChannels::StoreFile(const std::string& folder, const std::string& fileName,
                                                              const std::string& data, int32_t corrupted,
                                                              int32_t missing) {
  TStoredFile f;
  f.FileName = fileName;
  f.Size = data.size();
  f.Corrupted = corrupted;
  f.Missing = missing;
  // Every code line is in (a corrupt copy was replaced by a good one): the
  // file is whole. Otherwise the part files are written instead.
  if (missing > 0) return f;
  std::string name = ReduceSevenPlusFileName(fileName);
  f.Refused = name.empty();
  if (f.Refused) name = FallbackName;
  SaveSevenPlusFile(folder, name, data, f.Path, f.Error);
  return f;
}

TSevenPlusChannels::TStoredParts TSevenPlusChannels::StoreParts(const std::string& folder,
                                                                const TSevenPlusPartArray& parts) {
  TStoredParts p;
  p.Folder = folder;
  p.Written = SaveSevenPlusPartFiles(folder, parts, p.Error);
  return p;
}


void TSevenPlusChannels::TellFile(int32_t c, const TStoredFile& f) {
  const std::string kanal = "[7plus] Kanal " + std::to_string(c) + ": ";
  const std::string& fileName = f.FileName;
  if (f.Missing > 0) {
    Terminal(c,
             "\r<7plus>: Empfang FEHLERHAFT \xE2\x80\x93 " + fileName + " nicht gespeichert (" +
                 std::to_string(f.Corrupted) + " korrupt, " + std::to_string(f.Missing) +
                 " fehlend). Bitte erneut senden lassen.\r\n",
             ThemeColors.ColorErrorText);
    Output.AddMonitorLine(kanal + fileName + " VERWORFEN \xE2\x80\x93 " + std::to_string(f.Corrupted) +
                              " korrupt, " + std::to_string(f.Missing) + " fehlend",
                          ThemeColors.ColorMonitorAlert);
    return;
  }
  if (f.Path.empty()) {
    Output.AddMonitorLine("[7plus] Fehler beim Speichern: " + f.Error, ThemeColors.ColorMonitorAlert);
    return;
  }
  const std::string stored = f.Path.substr(f.Path.find_last_of('/') + 1);
  if (f.Refused)
    Output.AddMonitorLine(kanal + "Dateiname \"" + fileName + "\" unzul\xC3\xA4ssig, gespeichert als " + stored,
                          ThemeColors.ColorMonitorAlert);
  // The sender's name; the one it is stored under beside it when they differ
  // (reduced, or the name was taken).
  Terminal(c,
           "\r<7plus>: Datei empfangen: " + fileName + " (" + std::to_string(f.Size) + " Bytes)" +
               (stored == fileName ? std::string() : ", gespeichert als " + stored) + "\r\n",
           ThemeColors.ColorTransferText);
  Output.AddMonitorLine(kanal + fileName + " gespeichert als " + f.Path, ThemeColors.ColorSuccessText);
}

void TSevenPlusChannels::TellParts(int32_t c, const TStoredParts& p) {
  if (!p.Error.empty())
    Output.AddMonitorLine("[7plus] Fehler beim Speichern: " + p.Error, ThemeColors.ColorMonitorAlert);
  if (p.Written.empty()) return;
  std::string list;
  for (const auto& w : p.Written) list += (list.empty() ? "" : ", ") + w;
  Terminal(c,
           "\r<7plus>: Die empfangenen Teile liegen als " + list + " in " + p.Folder +
               " (mit den fehlenden Teilen sp\xC3\xA4ter decodierbar).\r\n",
           ThemeColors.ColorTransferText);
  Output.AddMonitorLine("[7plus] Kanal " + std::to_string(c) + ": Teildateien gespeichert: " + list,
                        ThemeColors.ColorMonitorInfo);
}

void TSevenPlusChannels::HandleSevenPlusMarker(int32_t c, const std::string& line) {
  std::string text;
  const bool start = line.rfind(" go_7+.", 0) == 0;
  if (start)
    text = "<7plus> \xE2\x94\x80\xE2\x94\x80 START: " + Trimmed(std::string_view(line).substr(7, 54));
  else if (line.rfind(" stop_7+.", 0) == 0)
    text = "<7plus> \xE2\x94\x80\xE2\x94\x80 ENDE: " + Trimmed(std::string_view(line).substr(10, 52));
  else
    text = "<7plus>: " + line;
  if (!State.ValidChannel(c - 1)) return;
  Output.AddLineOfItsOwn(c - 1, text, ThemeColors.ColorTransferText, start);
}

#include "terminal/core/session/SevenPlusChannels.h"

#include "terminal/core/config/uAppConfig.h"

#include <algorithm>
#include <memory>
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
  bool SendInfo(int32_t channel, const std::string& piece) override { return D.SendInfo(channel, piece); }
  std::size_t QueuedBlocks(int32_t channel) const override {
    const int32_t n = D.FramesNotSent(channel);
    return n > 0 ? static_cast<std::size_t>(n) : 0;
  }
  uint64_t QueueClears(int32_t channel) const override { return D.TxQueueClears(channel); }

private:
  ITerminalDriver& D;
};

// The name a file with a refused name is kept under.
constexpr const char* FallbackName = "7plus-datei.bin";

// A station's budget or the disk refused a file: the station and the
// operator are told; what was stored before stays.
bool TellStoreRefusal(TVantrelleState& state, TChannelOutput& output, int32_t c, const TSevenPlusStoreAsk& ask,
                      const std::string& what) {
  if (ask.Refused == TStoreVerdict::Ok) return false;
  if (state.Driver) state.Outgoing.SendInfo(c, TStationStoreBudget::StationAnswer(ask.Refused));
  output.AddMonitorLine(TStationStoreBudget::MonitorLine(ask.Refused, ask.Station, what + " auf Kanal " + std::to_string(c)),
                        ThemeColors.ColorMonitorAlert);
  return true;
}

// The station budget belongs to the GUI thread. A job on the store worker
// gets what is left of the station's day as an allowance of its own, and
// the GUI thread charges what the job used once the job is done.
class TStoreAllowance final : public IStationStoreGate {
public:
  TStoreAllowance(std::string station, uint64_t bytes, uint64_t files)
      : Station(std::move(station)), BytesLeft(bytes), FilesLeft(files) {}
  TStoreVerdict MayStore(int32_t, const std::string&, uint64_t bytes, uint32_t files, std::string* station) override {
    if (station) *station = Station;
    if (files > FilesLeft) return TStoreVerdict::StationFiles;
    if (RoundUpToBlocks(bytes) > BytesLeft) return TStoreVerdict::StationBytes;
    return TStoreVerdict::Ok;
  }
  void Stored(const std::string&, uint64_t allocatedBytes, uint32_t files) override {
    BytesLeft -= std::min(BytesLeft, allocatedBytes);
    FilesLeft -= std::min<uint64_t>(FilesLeft, files);
    UsedBytes += allocatedBytes;
    UsedFiles += files;
  }
  void Removed(const std::string&, uint64_t, uint32_t) override {}

  const std::string Station;
  uint64_t UsedBytes = 0;
  uint32_t UsedFiles = 0;

private:
  uint64_t BytesLeft, FilesLeft;
};

}  // namespace

// One store job's share of the station's budget: the allowance the worker
// asks, what it says of a refusal, and what was set aside for the job on
// the GUI thread, so that jobs still waiting for the worker count against
// the station's day as well.
struct TSevenPlusChannels::TJobBudget {
  TJobBudget(std::string station, uint64_t bytes, uint64_t files, int32_t channel)
      : Allowance(std::move(station), bytes, files), Ask{&Allowance, channel, TStoreVerdict::Ok, {}} {}
  TStoreAllowance Allowance;
  TSevenPlusStoreAsk Ask;
  uint64_t ReservedBytes = 0;
  uint32_t ReservedFiles = 0;
};

std::shared_ptr<TSevenPlusChannels::TJobBudget> TSevenPlusChannels::OpenBudget(int32_t c, uint64_t firstBytes,
                                                                                uint64_t bytes, uint32_t files,
                                                                                const std::string& what,
                                                                                bool& refused) {
  refused = false;
  if (!State.StoreBudget || files == 0) return nullptr;
  TStationStoreBudget& gate = *State.StoreBudget;
  TSevenPlusStoreAsk ask{&gate, c, TStoreVerdict::Ok, {}};
  ask.Refused = gate.MayStore(c, SevenPlusDir, firstBytes, 1, &ask.Station);
  if (TellStoreRefusal(State, Output, c, ask, what)) {
    refused = true;
    return nullptr;
  }
  const TStationStoreBudget::TUse use = gate.Use(ask.Station);
  const auto left = [](uint64_t limit, uint64_t used) { return used < limit ? limit - used : 0; };
  const uint64_t bytesLeft = left(TStationStoreBudget::kBytesPerDay, use.Bytes);
  const uint32_t reservedFiles =
      static_cast<uint32_t>(std::min<uint64_t>(files, left(TStationStoreBudget::kFilesPerDay, use.Files)));
  // The job may write no more files than were set aside for it, so jobs
  // waiting side by side never pass the day's count together. Its bytes are
  // an estimate (what the disk allocates may differ a little): it may use
  // the rest of the day, and is charged what it used.
  auto budget = std::make_shared<TJobBudget>(ask.Station, bytesLeft, reservedFiles, c);
  budget->ReservedBytes = std::min(bytes, bytesLeft);
  budget->ReservedFiles = reservedFiles;
  gate.Charge(ask.Station, budget->ReservedBytes, budget->ReservedFiles);
  return budget;
}

bool TSevenPlusChannels::CloseBudget(int32_t c, const std::shared_ptr<TJobBudget>& budget, const std::string& what) {
  if (!budget) return false;
  if (State.StoreBudget) {
    const TStoreAllowance& a = budget->Allowance;
    State.StoreBudget->Refund(a.Station, budget->ReservedBytes, budget->ReservedFiles);
    State.StoreBudget->Charge(a.Station, a.UsedBytes, a.UsedFiles);
  }
  return TellStoreRefusal(State, Output, c, budget->Ask, what);
}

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
    if (r.Cut) {
      // The driver dropped pieces of it (its link was gone after a resync,
      // or a write to the TNC was cut): the station has a hole.
      Output.AddMonitorLine("[7plus] Kanal " + std::to_string(r.Channel) +
                                ": Senden abgebrochen, Teile nicht zum TNC gelangt (" + counts + " \xC3\xBC" "bergeben)",
                            ThemeColors.ColorMonitorAlert);
      Terminal(r.Channel, "\r<7plus>: Senden abgebrochen, Teile nicht zum TNC gelangt.\r\n", ThemeColors.ColorErrorText);
    } else if (r.Failed) {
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
  for (int32_t c = 1; c <= Receiver.ChannelCount(); ++c) TellPartCutByEnd(c);
  Receiver.EndAll("Programmende");
}

void TSevenPlusChannels::TellPartCutByEnd(int32_t c) {
  const TSevenPlusReceiver::TChannelState& ch = Receiver.Channel(c);
  if (!ch.Active) return;
  const TSevenPlusReceiver::TTransfer* t =
      ch.CurrentTransfer >= 0 && ch.CurrentTransfer < static_cast<int32_t>(ch.Transfers.size())
          ? &ch.Transfers[static_cast<std::size_t>(ch.CurrentTransfer)]
          : nullptr;
  const std::string name = t && !t->Id.ShortName.empty() ? t->Id.ShortName : "?";
  // With complete parts the part-file notice follows and names the rest.
  Terminal(c,
           "\r<7plus>: Empfang von " + name + " abgebrochen (Programm beendet): Teil " +
               std::to_string(ch.CurrentPart + 1) + "/" + std::to_string(ch.PartCount) +
               " unvollst\xC3\xA4ndig, nicht gespeichert" +
               (t && t->PartsReceived > 0 ? std::string() : " \xE2\x80\x93 die Datei muss neu gesendet werden") +
               "\r\n",
           ThemeColors.ColorErrorText);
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
  // The job writes the decoded file, which is smaller than its code lines,
  // or else a part file of each part that came: that much is held for it.
  // Asked first for one file of the code lines' size.
  uint64_t mayAllocate = 0;
  uint32_t mayWrite = 0;
  for (const auto& in : transfer.Inputs) {
    if (in.Data.empty()) continue;
    mayAllocate += RoundUpToBlocks(in.Data.size());
    ++mayWrite;
  }
  bool refused = false;
  auto budget = OpenBudget(c, bytes, std::max(mayAllocate, RoundUpToBlocks(bytes)), std::max<uint32_t>(mayWrite, 1),
                           "7PLUS-Datei", refused);
  if (refused) return;
  auto shared = std::make_shared<TSevenPlusCompleteTransfer>(std::move(transfer));
  Store.Submit(
      [this, c, shared, budget, folder = SevenPlusDir]() -> TSevenPlusStoreWorker::TDone {
        TSevenPlusStoreAsk* ask = budget ? &budget->Ask : nullptr;
        TSevenPlusDecodeOutcome out = DecodeCompleteTransfer(std::move(*shared));
        std::optional<TStoredFile> file;
        if (out.Decoded)
          file = StoreFile(folder, out.Result.FileName, out.Result.Data, out.Result.Stats.CorruptLines,
                           out.Result.Stats.MissingLines, ask);
        std::optional<TStoredParts> parts;
        if (!out.PartFiles.empty()) parts = StoreParts(folder, out.PartFiles, ask);
        return [this, c, budget, error = std::move(out.Error), file = std::move(file), parts = std::move(parts)]() mutable {
          if (!error.empty()) HandleSevenPlusLog(c, "[7plus] Decode-Fehler: " + error, true);
          const bool refused = CloseBudget(c, budget, file ? "7PLUS-Datei " + file->FileName : "7PLUS-Teildateien");
          if (refused && parts) parts->Error.clear();
          if (file && !(refused && file->Path.empty())) TellFile(c, *file);
          if (parts) TellParts(c, *parts);
        };
      },
      bytes);
}

void TSevenPlusChannels::HandleSevenPlusFile(int32_t c, const std::string& fileName, const std::string& data,
                                             int32_t corrupted, int32_t missing) {
  bool refused = false;
  auto budget = missing > 0 ? nullptr
                            : OpenBudget(c, data.size(), RoundUpToBlocks(data.size()), 1, "7PLUS-Datei " + fileName, refused);
  if (refused) return;
  Store.Submit(
      [this, c, fileName, data, corrupted, missing, budget, folder = SevenPlusDir]() -> TSevenPlusStoreWorker::TDone {
        TStoredFile file = StoreFile(folder, fileName, data, corrupted, missing, budget ? &budget->Ask : nullptr);
        return [this, c, budget, file = std::move(file)] {
          if (CloseBudget(c, budget, "7PLUS-Datei " + file.FileName) && file.Path.empty()) return;
          TellFile(c, file);
        };
      },
      data.size());
}

void TSevenPlusChannels::HandleSevenPlusPartFiles(int32_t c, TSevenPlusPartArray parts) {
  std::size_t bytes = 0;
  uint64_t mayAllocate = 0;
  for (const auto& p : parts) {
    bytes += p.Data.size();
    mayAllocate += RoundUpToBlocks(p.Data.size());
  }
  // Refused here when not even the first part fits; the worker asks again
  // for each one and stops at the first that does not.
  bool refused = false;
  auto budget = OpenBudget(c, parts.empty() ? 0 : parts.front().Data.size(), mayAllocate,
                           static_cast<uint32_t>(parts.size()), "7PLUS-Teildateien", refused);
  if (refused) return;
  auto shared = std::make_shared<const TSevenPlusPartArray>(std::move(parts));
  Store.Submit(
      [this, c, shared, budget, folder = SevenPlusDir]() -> TSevenPlusStoreWorker::TDone {
        TStoredParts stored = StoreParts(folder, *shared, budget ? &budget->Ask : nullptr);
        return [this, c, budget, stored = std::move(stored)]() mutable {
          if (CloseBudget(c, budget, "7PLUS-Teildateien")) stored.Error.clear();
          TellParts(c, stored);
        };
      },
      bytes);
}

TSevenPlusChannels::TStoredFile TSevenPlusChannels::StoreFile(const std::string& folder, const std::string& fileName,
                                                              const std::string& data, int32_t corrupted,
                                                              int32_t missing, TSevenPlusStoreAsk* ask) {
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
  SaveSevenPlusFile(folder, name, data, f.Path, f.Error, ask);
  return f;
}

TSevenPlusChannels::TStoredParts TSevenPlusChannels::StoreParts(const std::string& folder,
                                                                const TSevenPlusPartArray& parts,
                                                                TSevenPlusStoreAsk* ask) {
  TStoredParts p;
  p.Folder = folder;
  p.Written = SaveSevenPlusPartFiles(folder, parts, p.Error, ask);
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

#include "terminal/core/session/SevenPlusChannels.h"

#include "terminal/core/config/uAppConfig.h"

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
  uint64_t QueueClears() const override { return D.TxQueueClears(); }

private:
  ITerminalDriver& D;
};

// The name a file with a refused name is kept under.
constexpr const char* FallbackName = "7plus-datei.bin";

}  // namespace

TSevenPlusChannels::TSevenPlusChannels(TVantrelleState& state, TChannelOutput& output)
    : State(state), Output(output) {
  Receiver.OnFile = [this](int32_t c, const std::string& n, const std::string& d, int32_t cor, int32_t mis) {
    HandleSevenPlusFile(c, n, d, cor, mis);
  };
  Receiver.OnLog = [this](int32_t c, const std::string& m, bool e) { HandleSevenPlusLog(c, m, e); };
  Receiver.OnMarkerLine = [this](int32_t c, const std::string& l) { HandleSevenPlusMarker(c, l); };
  Receiver.OnPartFiles = [this](int32_t c, const TSevenPlusPartArray& p) { HandleSevenPlusPartFiles(c, p); };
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
      // Its last pieces were still in the driver's queue when a resync
      // emptied it: ended as a resync ends a send.
      Output.AddMonitorLine("[7plus] Kanal " + std::to_string(r.Channel) + ": Senden abgebrochen (Resync)",
                            ThemeColors.ColorMonitorAlert);
      Terminal(r.Channel, "\r<7plus>: Senden abgebrochen (Resync).\r\n", ThemeColors.ColorErrorText);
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

void TSevenPlusChannels::ChannelDisconnected(int32_t channel) {
  Receiver.CancelTransfer(channel);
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

void TSevenPlusChannels::HandleSevenPlusFile(int32_t c, const std::string& fileName, const std::string& data,
                                             int32_t corrupted, int32_t missing) {
  const std::string kanal = "[7plus] Kanal " + std::to_string(c) + ": ";
  // Every code line is in (a corrupt copy was replaced by a good one): the
  // file is whole. Otherwise the part files are written instead.
  if (missing > 0) {
    Terminal(c,
             "\r<7plus>: Empfang FEHLERHAFT \xE2\x80\x93 " + fileName + " nicht gespeichert (" +
                 std::to_string(corrupted) + " korrupt, " + std::to_string(missing) +
                 " fehlend). Bitte erneut senden lassen.\r\n",
             ThemeColors.ColorErrorText);
    Output.AddMonitorLine(kanal + fileName + " VERWORFEN \xE2\x80\x93 " + std::to_string(corrupted) +
                              " korrupt, " + std::to_string(missing) + " fehlend",
                          ThemeColors.ColorMonitorAlert);
    return;
  }
  std::string name = ReduceSevenPlusFileName(fileName);
  const bool refused = name.empty();
  if (refused) name = FallbackName;
  std::string path, error;
  if (!SaveSevenPlusFile(SevenPlusDir, name, data, path, error)) {
    Output.AddMonitorLine("[7plus] Fehler beim Speichern: " + error, ThemeColors.ColorMonitorAlert);
    return;
  }
  const std::string stored = path.substr(path.find_last_of('/') + 1);
  if (refused)
    Output.AddMonitorLine(kanal + "Dateiname \"" + fileName + "\" unzul\xC3\xA4ssig, gespeichert als " + stored,
                          ThemeColors.ColorMonitorAlert);
  // The sender's name; the one it is stored under beside it when they differ
  // (reduced, or the name was taken).
  Terminal(c,
           "\r<7plus>: Datei empfangen: " + fileName + " (" + std::to_string(data.size()) + " Bytes)" +
               (stored == fileName ? std::string() : ", gespeichert als " + stored) + "\r\n",
           ThemeColors.ColorTransferText);
  Output.AddMonitorLine(kanal + fileName + " gespeichert als " + path, ThemeColors.ColorSuccessText);
}

void TSevenPlusChannels::HandleSevenPlusPartFiles(int32_t c, const TSevenPlusPartArray& parts) {
  std::string error;
  const std::vector<std::string> written = SaveSevenPlusPartFiles(SevenPlusDir, parts, error);
  if (!error.empty())
    Output.AddMonitorLine("[7plus] Fehler beim Speichern: " + error, ThemeColors.ColorMonitorAlert);
  if (written.empty()) return;
  std::string list;
  for (const auto& w : written) list += (list.empty() ? "" : ", ") + w;
  Terminal(c,
           "\r<7plus>: Die empfangenen Teile liegen als " + list + " in " + SevenPlusDir +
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

#include "transfer/core/SevenPlusReceiver.h"

#include <algorithm>
#include <utility>

namespace {

constexpr std::string_view HeaderStart = " go_7+.";
constexpr std::string_view FooterStart = " stop_7+.";

bool IsHeaderLine(std::string_view l) {
  return l.size() == SevenPlusLineLength && l.substr(0, HeaderStart.size()) == HeaderStart;
}
bool IsFooterLine(std::string_view l) {
  return l.size() == SevenPlusLineLength && l.substr(0, FooterStart.size()) == FooterStart;
}
// The line after part 1's header that carries the full file name: its name
// may hold blanks, so it is no code line.
bool IsExtNameLine(std::string_view l) {
  return l.size() == SevenPlusLineLength && l[0] == '/' && l.substr(62, 4) == "\xB0\xB1\xB2*";
}

std::string_view TrimControl(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= 32) s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32) s.remove_suffix(1);
  return s;
}

// A header field (0-based offset) as a number; fallback when it is none.
int64_t Field(std::string_view line, std::size_t at, std::size_t len, int base, int64_t fallback) {
  const std::string_view t = TrimControl(line.substr(at, len));
  if (t.empty()) return fallback;
  int64_t v = 0;
  for (const char ch : t) {
    int d;
    if (ch >= '0' && ch <= '9') d = ch - '0';
    else if (base == 16 && ch >= 'A' && ch <= 'F') d = ch - 'A' + 10;
    else if (base == 16 && ch >= 'a' && ch <= 'f') d = ch - 'a' + 10;
    else return fallback;
    v = v * base + d;
  }
  return v;
}

std::string Kanal(int32_t c) { return "[7plus] Kanal " + std::to_string(c) + ": "; }

std::string SizeText(std::size_t bytes) {
  if (bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes >> 10) + " KiB";
}

// The heap bytes a string holds (a short one lives inside the object).
std::size_t Allocated(const std::string& s) {
  static const std::size_t inside = std::string().capacity();
  return s.capacity() > inside ? s.capacity() : 0;
}

// The heap bytes a string holds once n more bytes are appended (its growth
// doubles).
std::size_t AllocatedAfter(const std::string& s, std::size_t n) {
  const std::size_t need = s.size() + n;
  return need <= s.capacity() ? Allocated(s) : std::max(need, 2 * s.capacity());
}

}  // namespace

bool IsSevenPlusCodeLine(std::string_view line) {
  if (line.size() != SevenPlusLineLength) return false;
  for (const char ch : line)
    if (SevenPlusCodeValues[static_cast<unsigned char>(ch)] == 255) return false;
  return true;
}

bool IsSevenPlusHeaderPrefix(std::string_view text) {
  const std::size_t n = std::min(text.size(), HeaderStart.size());
  return text.substr(0, n) == HeaderStart.substr(0, n);
}

TSevenPlusReceiver::TSevenPlusReceiver(int32_t channelCount, std::size_t heldBytesPerChannel)
    : Channels(static_cast<std::size_t>(std::max(channelCount, 0))), Count(std::max(channelCount, 0)),
      Budget(heldBytesPerChannel) {}

TSevenPlusReceiver::~TSevenPlusReceiver() {
  for (int32_t i = 0; i < Count; ++i) ResetChannel(i);
}

void TSevenPlusReceiver::ResetChannel(int32_t index) {
  if (index < 0 || index >= Count) return;
  TChannelState& ch = Channels[static_cast<std::size_t>(index)];
  ch = TChannelState{};
  ch.NextProgress = 25;
}

void TSevenPlusReceiver::CancelTransfer(int32_t channel) {
  if (channel >= 1 && channel <= Count) ResetChannel(channel - 1);
}

void TSevenPlusReceiver::EndChannel(int32_t c, const std::string& why) {
  if (c < 1 || c > Count) return;
  if (State(c).Active) DropCurrentPart(c, why);
  // Out of the channel before the events: a handler may feed it again.
  std::vector<TTransfer> left = std::move(State(c).Transfers);
  ResetChannel(c - 1);
  for (TTransfer& t : left) {
    if (t.PartsReceived == 0) continue;
    EndUnfinished(c, std::move(t), "abgebrochen", why);
  }
}

void TSevenPlusReceiver::EndAll(const std::string& why) {
  for (int32_t c = 1; c <= Count; ++c) EndChannel(c, why);
}

std::size_t TSevenPlusReceiver::HeldBytes(int32_t c) const {
  if (c < 1 || c > Count) return 0;
  const TChannelState& ch = Channels[static_cast<std::size_t>(c - 1)];
  std::size_t n = Allocated(ch.Current) + Allocated(ch.Pending);
  for (const TTransfer& t : ch.Transfers) n += t.Held;
  return n;
}

bool TSevenPlusReceiver::IsReceiving(int32_t channel) const {
  return channel >= 1 && channel <= Count && Channels[static_cast<std::size_t>(channel - 1)].Active;
}

bool TSevenPlusReceiver::ProcessText(int32_t c, std::string_view text, std::string& passThrough) {
  passThrough.clear();
  if (c < 1 || c > Count) {
    passThrough.assign(text);
    return false;
  }
  State(c).Pending.append(text);
  std::string* const outer = std::exchange(Out, &passThrough);
  const bool taken = ProcessBuffer(c, passThrough);
  Out = outer;
  return taken;
}

void TSevenPlusReceiver::FlushPassThrough(int32_t c) {
  if (!OnEarlyPassThrough || !Out || Out->empty()) return;
  const std::string text = std::move(*Out);
  Out->clear();
  OnEarlyPassThrough(c, text);
}

bool TSevenPlusReceiver::ProcessBuffer(int32_t c, std::string& passThrough) {
  TChannelState& ch = State(c);
  std::string buf = std::move(ch.Pending);
  ch.Pending.clear();
  bool taken = false;
  std::size_t begin = 0;
  // The other half of a CR LF or LF CR that the last text ended with.
  if (ch.LastLineEnd != 0 && !buf.empty() && (buf[0] == '\r' || buf[0] == '\n') &&
      buf[0] != ch.LastLineEnd)
    begin = 1;
  ch.LastLineEnd = 0;
  char lone = 0;  // set only after the lines: a finished transfer resets the channel

  for (std::size_t i = begin;; ++i) {
    i = static_cast<std::size_t>(SevenPlusFindLineEnd(buf.data() + i, buf.data() + buf.size()) - buf.data());
    if (i >= buf.size()) break;
    const char e = buf[i];
    const std::string_view line(buf.data() + begin, i - begin);
    const char other = e == '\r' ? '\n' : '\r';
    if (i + 1 < buf.size()) {
      if (buf[i + 1] == other) ++i;
    } else {
      lone = e;
    }
    begin = i + 1;
    if (!line.empty()) {
      if (ProcessLine(c, line)) {
        taken = true;
      } else {
        passThrough.append(line);
        passThrough.append("\r\n");
      }
    } else if (ch.Active) {
      taken = true;
    } else {
      passThrough.append("\r\n");
    }
  }

  const std::string_view rest(buf.data() + begin, buf.size() - begin);
  if (!rest.empty()) {
    if (!ch.Active && !IsSevenPlusHeaderPrefix(rest)) {
      passThrough.append(rest);
    } else if (rest.size() > SevenPlusPendingLimit) {
      // Too long for any 7PLUS line: the station's text, which a part does
      // not take.
      if (ch.Active) RefuseForeignLine(c);
      passThrough.append(rest);
    } else {
      ch.Pending.assign(rest);
    }
  }
  ch.LastLineEnd = lone;
  return taken;
}

bool TSevenPlusReceiver::ProcessLine(int32_t c, std::string_view line) {
  TChannelState& ch = State(c);
  if (!ch.Active) {
    if (!IsHeaderLine(line)) return false;
    StartPart(c, line);
    return true;
  }
  if (IsFooterLine(line)) {
    ch.Current.append(line);
    ch.Current.push_back('\n');
    Marker(c, line);
    PartComplete(c);
    return true;
  }
  if (IsHeaderLine(line)) {
    // The footer of the part being collected was lost: that part goes, the
    // parts already complete (of its file or of others) stay.
    const TTransfer& t = ch.Transfers[static_cast<std::size_t>(ch.CurrentTransfer)];
    if (t.PartsReceived == 0) {
      DoLog(c, Kanal(c) + "Neuer Header, alten Transfer verworfen", false);
      ch.Transfers.erase(ch.Transfers.begin() + ch.CurrentTransfer);
    } else {
      DoLog(c,
            Kanal(c) + "Neuer Header, unvollst\xC3\xA4ndiger Teil " + std::to_string(ch.CurrentPart + 1) + "/" +
                std::to_string(t.Id.PartCount) + " verworfen",
            false);
    }
    ch.Current.clear();
    ch.CurrentTransfer = -1;
    ch.CurrentPart = -1;
    ch.Active = false;
    StartPart(c, line);
    return true;
  }
  const bool extName = std::exchange(ch.SkipNextLine, false) && IsExtNameLine(line);
  if (!extName && !IsSevenPlusCodeLine(line)) {
    // The station's own text between code lines, or a line that cannot be
    // part of any file: it is shown, the part goes on without it.
    RefuseForeignLine(c);
    return false;
  }
  if (ch.LinesTaken >= ch.LineCap) {
    DropCurrentPart(c, "mehr als " + std::to_string(ch.LineCap) + " Zeilen");
    return false;  // ordinary text again: this line is shown
  }
  if (!MakeRoom(c, AllocatedAfter(ch.Current, line.size() + 1) - Allocated(ch.Current))) {
    RefuseCurrentPart(c);
    return false;
  }
  ch.Current.append(line);
  ch.Current.push_back('\n');
  ++ch.LinesTaken;
  if (extName) return true;
  ++ch.LinesReceived;
  if (ch.LinesExpected > 0) {
    const int32_t pct =
        static_cast<int32_t>(std::min<int64_t>(int64_t{ch.LinesReceived} * 100 / ch.LinesExpected, 100));
    if (pct >= ch.NextProgress || ch.LinesReceived >= ch.LinesExpected) {
      DoLog(c,
            "[7plus] Teil " + std::to_string(ch.CurrentPart + 1) + "/" + std::to_string(ch.PartCount) +
                ": " + std::to_string(pct) + "%",
            false);
      ch.NextProgress = pct + 25;
    }
  }
  return true;
}

int32_t TSevenPlusReceiver::TransferFor(int32_t c, const TSevenPlusTransferId& id) {
  TChannelState& ch = State(c);
  for (std::size_t i = 0; i < ch.Transfers.size(); ++i)
    if (ch.Transfers[i].Id == id) return static_cast<int32_t>(i);
  // Room for the new one: a station's stale transfers never crowd out the
  // file that comes now. The one unused longest goes first.
  while (ch.Transfers.size() >= SevenPlusTransfersPerChannel) {
    std::size_t oldest = 0;
    for (std::size_t i = 1; i < ch.Transfers.size(); ++i)
      if (ch.Transfers[i].LastUse < ch.Transfers[oldest].LastUse) oldest = i;
    DropTransfer(c, oldest, "zu viele offene Transfers");
  }
  TTransfer t;
  t.Id = id;
  t.PartLines.assign(static_cast<std::size_t>(id.PartCount), std::string());
  t.PartPresent.assign(static_cast<std::size_t>(id.PartCount), false);
  t.Held = t.PartLines.capacity() * sizeof(std::string);
  ch.Transfers.push_back(std::move(t));
  return static_cast<int32_t>(ch.Transfers.size() - 1);
}

bool TSevenPlusReceiver::MakeRoom(int32_t c, std::size_t more) {
  TChannelState& ch = State(c);
  while (HeldBytes(c) + more > Budget) {
    // The one unused longest of the others; the part being collected and the
    // parts of its own file are never crowded out by it.
    int32_t victim = -1;
    for (std::size_t i = 0; i < ch.Transfers.size(); ++i) {
      if (static_cast<int32_t>(i) == ch.CurrentTransfer) continue;
      if (victim < 0 || ch.Transfers[i].LastUse < ch.Transfers[static_cast<std::size_t>(victim)].LastUse)
        victim = static_cast<int32_t>(i);
    }
    if (victim < 0) return false;
    DropTransfer(c, static_cast<std::size_t>(victim), "Speichergrenze von " + SizeText(Budget) + " je Kanal");
  }
  return true;
}

void TSevenPlusReceiver::RefuseCurrentPart(int32_t c) {
  TChannelState& ch = State(c);
  const std::string part = std::to_string(ch.CurrentPart + 1) + "/" + std::to_string(ch.PartCount);
  const TTransfer& t = ch.Transfers[static_cast<std::size_t>(ch.CurrentTransfer)];
  const std::string name = t.Id.ShortName.empty() ? "?" : t.Id.ShortName;
  DropCurrentPart(c, "Speichergrenze von " + SizeText(Budget) + " je Kanal erreicht");
  if (OnStationNotice)
    OnStationNotice(c, "*** 7plus: Speichergrenze erreicht, Teil " + part + " von " + name +
                           " nicht angenommen. ***\r");
}

void TSevenPlusReceiver::RefuseForeignLine(int32_t c) {
  TChannelState& ch = State(c);
  if (std::exchange(ch.ForeignLineTold, true)) return;
  DoLog(c,
        Kanal(c) + "Teil " + std::to_string(ch.CurrentPart + 1) + "/" + std::to_string(ch.PartCount) +
            ": Zeile ohne 7plus-Code nicht \xC3\xBC" "bernommen",
        false);
}

void TSevenPlusReceiver::DropTransfer(int32_t c, std::size_t index, const std::string& why) {
  TChannelState& ch = State(c);
  TTransfer t = std::move(ch.Transfers[index]);
  ch.Transfers.erase(ch.Transfers.begin() + static_cast<std::ptrdiff_t>(index));
  if (ch.CurrentTransfer > static_cast<int32_t>(index)) --ch.CurrentTransfer;
  // Not "verworfen": its complete parts go on to the part files.
  EndUnfinished(c, std::move(t), "beendet", why);
}

void TSevenPlusReceiver::EndUnfinished(int32_t c, TTransfer&& t, const char* ended, const std::string& why) {
  DoLog(c,
        Kanal(c) + "unvollst\xC3\xA4ndiger Transfer " + (t.Id.ShortName.empty() ? "?" : t.Id.ShortName) + " (" +
            std::to_string(t.PartsReceived) + " von " + std::to_string(t.Id.PartCount) + " Teilen) " + ended +
            " (" + why + ")",
        true);
  EmitPartFiles(c, std::move(t));
}

void TSevenPlusReceiver::EmitPartFiles(int32_t c, TTransfer&& t) {
  if (!OnPartFiles || t.PartsReceived == 0) return;
  std::string base = BaseFileName(t.Id.ShortName);
  if (base.empty()) base = "7plus";
  TSevenPlusPartArray files;
  for (std::size_t k = 0; k < t.PartLines.size(); ++k)
    if (t.PartPresent[k])
      files.push_back(
          {SevenPlusPartFileName(base, static_cast<int32_t>(k + 1), t.Id.PartCount), std::move(t.PartLines[k])});
  t.PartLines.clear();
  t.Held = 0;
  OnPartFiles(c, std::move(files));
}

void TSevenPlusReceiver::StartPart(int32_t c, std::string_view line) {
  TSevenPlusTransferId id;
  id.PartCount = 1;
  if (line.substr(11, 4) == " of ")
    id.PartCount = static_cast<int32_t>(std::clamp<int64_t>(Field(line, 15, 3, 10, 1), 1, 255));
  id.ShortName = std::string(TrimControl(line.substr(19, 12)));
  id.FileSize = Field(line, 32, 7, 10, -1);
  id.LineCount = static_cast<int32_t>(std::min<int64_t>(Field(line, 45, 3, 16, 0), 0xFFF));
  int64_t lines = Field(line, 40, 4, 16, 0) / 64;
  if (lines < 1) lines = Field(line, 45, 3, 16, 0);
  const int64_t number = Field(line, 8, 3, 10, 0);
  const int32_t parts = id.PartCount;

  TChannelState& ch = State(c);
  const bool known = std::any_of(ch.Transfers.begin(), ch.Transfers.end(),
                                 [&](const TTransfer& t) { return t.Id == id; });
  ch.CurrentTransfer = TransferFor(c, id);
  TTransfer& t = ch.Transfers[static_cast<std::size_t>(ch.CurrentTransfer)];
  t.LastUse = ++Uses;
  ch.PartCount = parts;
  if (known) {
    DoLog(c,
          Kanal(c) + "Empfange Teil " +
              std::to_string(number >= 1 && number <= parts ? number : t.PartsReceived + 1) + "/" +
              std::to_string(parts),
          false);
  } else {
    DoLog(c, Kanal(c) + "Transfer startet (" + std::to_string(parts) + " Teil(e))", false);
  }

  ch.LinesReceived = 0;
  ch.LinesExpected = static_cast<int32_t>(std::min<int64_t>(lines, 0xFFFF));
  ch.NextProgress = 25;
  // Only part 1 carries the extended-name line.
  ch.SkipNextLine = number == 1 && line.size() > 65 && line[65] == '*';
  // Each part by the number in its header; one without a usable number
  // takes the first free slot (the decoder then names the fault).
  int32_t slot = -1;
  if (number >= 1 && number <= parts) {
    slot = static_cast<int32_t>(number - 1);
  } else {
    const auto free = std::find(t.PartPresent.begin(), t.PartPresent.end(), false);
    slot = free == t.PartPresent.end() ? 0 : static_cast<int32_t>(free - t.PartPresent.begin());
  }
  ch.CurrentPart = slot;
  // Room for the announced lines at once (grown by doubling, the parts of a
  // transfer would hold up to twice their size), when the budget allows;
  // otherwise the part grows line by line until a line no longer fits.
  ch.Current.clear();
  ch.Current.shrink_to_fit();
  const std::size_t room =
      static_cast<std::size_t>(std::min<int64_t>(lines, SevenPlusMaxPartLines) + 3) * (SevenPlusLineLength + 1);
  if (MakeRoom(c, room)) ch.Current.reserve(room);
  ch.ForeignLineTold = false;
  ch.Current.append(line);
  ch.Current.push_back('\n');
  ch.LinesTaken = 0;
  ch.LineCap = static_cast<int32_t>(std::min<int64_t>(lines, SevenPlusMaxPartLines)) +
               (ch.SkipNextLine ? 1 : 0) + SevenPlusPartLineMargin;
  ch.Active = true;
  Marker(c, line);
}

void TSevenPlusReceiver::PartComplete(int32_t c) {
  TChannelState& ch = State(c);
  TTransfer& t = ch.Transfers[static_cast<std::size_t>(ch.CurrentTransfer)];
  const auto slot = static_cast<std::size_t>(ch.CurrentPart);
  if (!t.PartPresent[slot]) ++t.PartsReceived;
  t.PartPresent[slot] = true;
  // What the part did not use of the room its header asked for goes back.
  if (ch.Current.capacity() - ch.Current.size() > SevenPlusLineLength + 1) ch.Current.shrink_to_fit();
  t.Held -= Allocated(t.PartLines[slot]);
  t.PartLines[slot] = std::move(ch.Current);  // a repeated part replaces the earlier copy
  t.Held += Allocated(t.PartLines[slot]);
  ch.Current = std::string();
  ch.CurrentPart = -1;
  DoLog(c,
        Kanal(c) + "Teil " + std::to_string(t.PartsReceived) + " von " + std::to_string(t.Id.PartCount) +
            " empfangen",
        false);
  ch.Active = false;
  const int32_t index = std::exchange(ch.CurrentTransfer, -1);
  if (t.PartsReceived >= t.Id.PartCount) FinishTransfer(c, index);
}

void TSevenPlusReceiver::DropCurrentPart(int32_t c, const std::string& why) {
  TChannelState& ch = State(c);
  DoLog(c,
        Kanal(c) + "Teil " + std::to_string(ch.CurrentPart + 1) + "/" + std::to_string(ch.PartCount) +
            " verworfen (" + why + ")",
        true);
  ch.Current.clear();
  ch.Current.shrink_to_fit();
  ch.CurrentPart = -1;
  ch.Active = false;
  ch.SkipNextLine = false;
  // A transfer that holds nothing else waits for nothing.
  if (ch.CurrentTransfer >= 0 && ch.Transfers[static_cast<std::size_t>(ch.CurrentTransfer)].PartsReceived == 0)
    ch.Transfers.erase(ch.Transfers.begin() + ch.CurrentTransfer);
  ch.CurrentTransfer = -1;
}

void TSevenPlusReceiver::FinishTransfer(int32_t c, int32_t index) {
  TChannelState& ch = State(c);
  // Out of the channel before the events: a handler may feed it again.
  TTransfer t = std::move(ch.Transfers[static_cast<std::size_t>(index)]);
  ch.Transfers.erase(ch.Transfers.begin() + index);
  ch.PartCount = 0;
  TSevenPlusCompleteTransfer done;
  done.PartBase = BaseFileName(t.Id.ShortName);
  if (done.PartBase.empty()) done.PartBase = "7plus";
  done.PartCount = t.Id.PartCount;
  done.Inputs.reserve(t.PartLines.size());
  for (std::size_t k = 0; k < t.PartLines.size(); ++k)
    done.Inputs.push_back({"part" + std::to_string(k + 1), std::move(t.PartLines[k])});
  FlushPassThrough(c);
  if (OnTransferComplete) {
    OnTransferComplete(c, std::move(done));
    return;
  }
  TSevenPlusDecodeOutcome out = DecodeCompleteTransfer(std::move(done));
  if (!out.Decoded) DoLog(c, "[7plus] Decode-Fehler: " + out.Error, true);
  if (out.Decoded && OnFile)
    OnFile(c, out.Result.FileName, out.Result.Data, out.Result.Stats.CorruptLines, out.Result.Stats.MissingLines);
  if (!out.PartFiles.empty() && OnPartFiles) OnPartFiles(c, std::move(out.PartFiles));
}

std::size_t TSevenPlusCompleteTransfer::Bytes() const {
  std::size_t n = 0;
  for (const auto& in : Inputs) n += in.Data.size();
  return n;
}

TSevenPlusDecodeOutcome DecodeCompleteTransfer(TSevenPlusCompleteTransfer transfer) {
  TSevenPlusDecodeOutcome out;
  try {
    out.Result = SevenPlusDecode(transfer.Inputs);
    out.Decoded = true;
  } catch (const ESevenPlusError& e) {
    out.Error = e.what();
  }
  // Part files keep what came when the parts do not make the whole file.
  if (!out.Decoded || out.Result.Stats.MissingLines > 0) {
    for (std::size_t k = 0; k < transfer.Inputs.size(); ++k)
      if (!transfer.Inputs[k].Data.empty())
        out.PartFiles.push_back({SevenPlusPartFileName(transfer.PartBase, static_cast<int32_t>(k + 1),
                                                       transfer.PartCount),
                                 std::move(transfer.Inputs[k].Data)});
  }
  return out;
}

void TSevenPlusReceiver::DoLog(int32_t c, const std::string& msg, bool isError) {
  FlushPassThrough(c);
  if (OnLog) OnLog(c, msg, isError);
}

void TSevenPlusReceiver::Marker(int32_t c, std::string_view line) {
  FlushPassThrough(c);
  if (OnMarkerLine) OnMarkerLine(c, std::string(line));
}

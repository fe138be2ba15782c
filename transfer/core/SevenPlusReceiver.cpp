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

}  // namespace

bool IsSevenPlusHeaderPrefix(std::string_view text) {
  const std::size_t n = std::min(text.size(), HeaderStart.size());
  return text.substr(0, n) == HeaderStart.substr(0, n);
}

TSevenPlusReceiver::TSevenPlusReceiver(int32_t channelCount)
    : Channels(static_cast<std::size_t>(std::max(channelCount, 0))), Count(std::max(channelCount, 0)) {}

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

  for (std::size_t i = begin; i < buf.size(); ++i) {
    const char e = buf[i];
    if (e != '\r' && e != '\n') continue;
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
      if (ch.Active) DropCurrentPart(c, "Zeile ohne Ende");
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
    DoLog(c, Kanal(c) + "Neuer Header, alten Transfer verworfen", false);
    ResetChannel(c - 1);
    StartPart(c, line);
    return true;
  }
  if (ch.LinesTaken >= ch.LineCap) {
    DropCurrentPart(c, "mehr als " + std::to_string(ch.LineCap) + " Zeilen");
    return false;  // ordinary text again: this line is shown
  }
  ch.Current.append(line);
  ch.Current.push_back('\n');
  ++ch.LinesTaken;
  if (ch.SkipNextLine) {
    ch.SkipNextLine = false;
    return true;
  }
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

void TSevenPlusReceiver::StartPart(int32_t c, std::string_view line) {
  int32_t parts = 1;
  if (line.substr(11, 4) == " of ") parts = static_cast<int32_t>(std::clamp<int64_t>(Field(line, 15, 3, 10, 1), 1, 255));
  int64_t lines = Field(line, 40, 4, 16, 0) / 64;
  if (lines < 1) lines = Field(line, 45, 3, 16, 0);
  const int64_t number = Field(line, 8, 3, 10, 0);

  TChannelState& ch = State(c);
  auto begin = [&] {
    ch.PartCount = parts;
    ch.PartsReceived = 0;
    ch.PartLines.assign(static_cast<std::size_t>(parts), std::string());
    ch.PartPresent.assign(static_cast<std::size_t>(parts), false);
    ch.ShortName = std::string(TrimControl(line.substr(19, 12)));
  };
  if (ch.PartCount != 0) {
    if (ch.PartCount == parts) {
      DoLog(c,
            Kanal(c) + "Empfange Teil " +
                std::to_string(number >= 1 && number <= parts ? number : ch.PartsReceived + 1) + "/" +
                std::to_string(ch.PartCount),
            false);
    } else {
      DoLog(c, "[7plus] Inkonsistente Teile-Anzahl, Transfer verworfen", true);
      ResetChannel(c - 1);
      begin();
    }
  } else {
    begin();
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
    const auto free = std::find(ch.PartPresent.begin(), ch.PartPresent.end(), false);
    slot = free == ch.PartPresent.end() ? 0 : static_cast<int32_t>(free - ch.PartPresent.begin());
  }
  ch.CurrentPart = slot;
  // Room for the announced lines at once: grown by doubling, the parts of a
  // transfer would hold up to twice their size until the last one is in.
  ch.Current.clear();
  ch.Current.reserve(static_cast<std::size_t>(std::min<int64_t>(lines, SevenPlusMaxPartLines) + 3) *
                     (SevenPlusLineLength + 1));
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
  const auto slot = static_cast<std::size_t>(ch.CurrentPart);
  if (!ch.PartPresent[slot]) ++ch.PartsReceived;
  ch.PartPresent[slot] = true;
  ch.PartLines[slot] = std::move(ch.Current);  // a repeated part replaces the earlier copy
  ch.Current.clear();
  ch.CurrentPart = -1;
  DoLog(c,
        Kanal(c) + "Teil " + std::to_string(ch.PartsReceived) + " von " + std::to_string(ch.PartCount) +
            " empfangen",
        false);
  ch.Active = false;
  if (ch.PartsReceived >= ch.PartCount) FinishTransfer(c);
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
  if (ch.PartsReceived == 0) ResetChannel(c - 1);  // nothing else waits
}

void TSevenPlusReceiver::FinishTransfer(int32_t c) {
  TChannelState& ch = State(c);
  TSevenPlusDecodeInputArray inputs;
  inputs.reserve(ch.PartLines.size());
  for (std::size_t k = 0; k < ch.PartLines.size(); ++k)
    inputs.push_back({"part" + std::to_string(k + 1), std::move(ch.PartLines[k])});
  const std::string base = [&] {
    std::string b = BaseFileName(ch.ShortName);
    return b.empty() ? std::string("7plus") : b;
  }();
  const int32_t parts = ch.PartCount;
  auto partFiles = [&] {
    TSevenPlusPartArray files;
    for (std::size_t k = 0; k < inputs.size(); ++k)
      files.push_back({SevenPlusPartFileName(base, static_cast<int32_t>(k + 1), parts), inputs[k].Data});
    return files;
  };
  ResetChannel(c - 1);  // before the events: a handler may feed the channel again
  FlushPassThrough(c);

  TSevenPlusDecodeResult result;
  try {
    result = SevenPlusDecode(inputs);
  } catch (const ESevenPlusError& e) {
    DoLog(c, std::string("[7plus] Decode-Fehler: ") + e.what(), true);
    if (OnPartFiles) OnPartFiles(c, partFiles());
    return;
  }
  if (OnFile)
    OnFile(c, result.FileName, result.Data, result.Stats.CorruptLines, result.Stats.MissingLines);
  if (result.Stats.MissingLines > 0 && OnPartFiles) OnPartFiles(c, partFiles());
}

void TSevenPlusReceiver::DoLog(int32_t c, const std::string& msg, bool isError) {
  FlushPassThrough(c);
  if (OnLog) OnLog(c, msg, isError);
}

void TSevenPlusReceiver::Marker(int32_t c, std::string_view line) {
  FlushPassThrough(c);
  if (OnMarkerLine) OnMarkerLine(c, std::string(line));
}

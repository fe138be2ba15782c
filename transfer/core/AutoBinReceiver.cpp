/*
 * Runs one AutoBin reception per channel, kept in Receives at channel minus one. ProcessAutoBinRx
 * routes each received piece: while a reception runs it goes to ReceiveAutoBinData, otherwise a
 * header is looked for and, after the size and busy checks, StartAutoBinReceive asks the store
 * gate, reserves the file through CreateReceiveTarget and charges the budget. Data are CRC'd as
 * they come and written in kWriteBlock chunks, and reaching FileSize calls Finish, which commits
 * or discards by CRC. Each ending that loses the file discards the target and calls GiveBack,
 * whose Charged flag refunds at most once.
 */
#include "transfer/core/AutoBinReceiver.h"

#include "transfer/core/AutoBinFiles.h"
#include "transfer/core/uAutoBin.h"

#include <charconv>

namespace {

const char kEnDash[] = "\xE2\x80\x93";
const char kAbortLine[] = "#ABORT#\r";
// What the station reads after the "#ABORT#" of a reception that failed
// here; the reason is the system's, never a path of this station.
const char kStationAbortStart[] = "Die \xC3\x9C" "bertragung wurde abgebrochen: ";

std::string NameOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Dec(int64_t v) { return std::to_string(v); }

// One decimal, "." whatever the locale.
std::string OneDecimal(double v) {
  char buf[64];
  // Only percentages from 0 to 100 come here, so the buffer is ample; for example 1/3·100 gives
  // "33.3".
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 1);
  return std::string(buf, r.ptr);
}

bool LineEndByte(char c) { return c == '\r' || c == '\n'; }

}  // namespace

TAutoBinReceiver::TAutoBinReceiver(IAutoBinPort& port, IClock& clock, int32_t channelCount, std::string folder)
    : Port(port), Clock(clock), Folder(std::move(folder)) {
  // Going through SetChannelCount turns a negative count into zero.
  SetChannelCount(channelCount);
}

// A reception still running when the window goes (ProgramEnding has named
// those of a close) has no CRC: its partial data go with it.
TAutoBinReceiver::~TAutoBinReceiver() {
  for (auto& r : Receives)
    if (r.State == abReceiving) DiscardReceiveTarget(r);
}

void TAutoBinReceiver::SetChannelCount(int32_t count) {
  if (count < 0) count = 0;
  // Slots past the new count are ended before resize drops them, so their placeholder and
  // temporary file are removed and their charge returned.
  for (int32_t i = count; i < ChannelCount(); ++i)
    if (Receives[i].State == abReceiving) EndSilently(i, "Kanal entfernt");
  Receives.resize(count);
}

TAutoBinRxResult TAutoBinReceiver::ProcessAutoBinRx(int32_t c, const std::string& data) {
  TAutoBinRxResult result;
  // A running reception takes every piece whole, so a header-like line inside file data never
  // starts a second reception.
  if (Valid(c - 1) && Receives[c - 1].State == abReceiving) {
    ReceiveAutoBinData(c, data);
    result.Taken = true;
    return result;
  }
  const TAutoBinHeader h = ReadAutoBinHeader(data);
  if (!h.Found) return result;
  if (!h.Valid) {
    Port.MonitorNotice("Ung\xC3\xBCltiger AutoBin-Header: " + h.Candidate, TAutoBinColor::MonitorAlert);
    return result;
  }
  // A refused header is not taken: Taken stays false and the piece goes on through the dispatch as
  // ordinary text.
  if (h.Size > kSizeLimit) {
    Port.SendInfo(c, "#ABORT#\r");
    Port.MonitorNotice("AutoBin abgelehnt: " + h.Name + " ist " + Dec(h.Size) + " Bytes gro\xC3\x9F (Limit " +
                           Dec(kSizeLimit) + " Bytes) auf Kanal " + Dec(c),
                       TAutoBinColor::MonitorAlert);
    if (Valid(c - 1))
      Port.ChannelNotice(c - 1,
                         std::string("\r<VN>: AutoBin abgelehnt ") + kEnDash + " Datei zu gro\xC3\x9F (" + Dec(h.Size) +
                             " Bytes, max " + Dec(kSizeLimit) + ").\r",
                         TAutoBinColor::ChannelInfo);
    return result;
  }
  if (!Valid(c - 1) || Receives[c - 1].State != abIdle) {
    Port.MonitorNotice("AutoBin-Empfang auf Kanal " + Dec(c) + " bereits aktiv " + kEnDash + " Header ignoriert",
                       TAutoBinColor::MonitorAlert);
    return result;
  }

  // The station's text in front of the header is its own: it goes first.
  size_t lead = h.Start;
  // If the header starts at byte 1 after a CR, lead becomes 0 and the header is handled now. If it
  // starts at byte 6 after a CR, HeaderAt is 5, so that CR is offered again together with the
  // header.
  if (lead > 0 && LineEndByte(data[lead - 1])) --lead;  // the header's own line end
  if (lead > 0) {
    result.HeaderAt = lead;
    return result;
  }

  // Only the line end that closes the header line belongs to it (CR LF,
  // or one CR or LF: a file may begin with line ends); what follows in the
  // piece is file data when it holds anything but line ends (a sender that
  // did not wait for "#OK#").
  std::string rest = data.substr(h.RestStart);
  // When the header line ends exactly at the piece end, its line end may arrive as the next
  // piece's first byte; ReceiveAutoBinData drops that one byte.
  bool lineEndPending = rest.empty();
  if (rest.rfind("\r\n", 0) == 0) rest.erase(0, 2);
  else if (!rest.empty() && LineEndByte(rest.front())) rest.erase(0, 1);
  // Rest made only of line ends is not data. For example "\r\n\r\n" leaves "\r\n", hasData is
  // false and "#OK#" is sent.
  const bool hasData = rest.find_first_not_of("\r\n") != std::string::npos;

  result.Taken = true;

  // An empty file has no data to wait for: it is confirmed at once.
  StartAutoBinReceive(c, h.Name, h.Size, h.Crc, !hasData || h.Size == 0);
  // Start may have refused (size, budget, file creation); the piece is still taken and nothing
  // more is done with it.
  if (Receives[c - 1].State != abReceiving) return result;
  Receives[c - 1].HeaderLineEndPending = lineEndPending;
  if (hasData) ReceiveAutoBinData(c, rest);
  return result;
}

void TAutoBinReceiver::StartAutoBinReceive(int32_t c, const std::string& name, int64_t size, uint16_t crc,
                                           bool sendOk) {
  if (!Valid(c - 1)) return;
  // The size check repeats here because this method is public and may be called without
  // ProcessAutoBinRx.
  if (size < 0 || size > kSizeLimit) {
    Port.SendInfo(c, "#ABORT#\r");
    Port.MonitorNotice("StartAutoBinReceive: ung\xC3\xBCltige Gr\xC3\xB6\xC3\x9F" "e " + Dec(size) + " f\xC3\xBCr \"" +
                           name + "\" auf Kanal " + Dec(c) + " " + kEnDash + " abgelehnt",
                       TAutoBinColor::MonitorAlert);
    return;
  }
  std::string station;
  if (Gate) {
    // On refusal the station gets "#ABORT#" followed by the gate's own answer line.
    const TStoreVerdict verdict = Gate->MayStore(c, Folder, static_cast<uint64_t>(size), 1, &station);
    if (verdict != TStoreVerdict::Ok) {
      Port.SendInfo(c, "#ABORT#\r");
      Port.SendInfo(c, TStationStoreBudget::StationAnswer(verdict));
      Port.MonitorNotice(TStationStoreBudget::MonitorLine(verdict, station,
                                                         "AutoBin-Datei " + NameOf(name) + " auf Kanal " + Dec(c)),
                         TAutoBinColor::MonitorAlert);
      return;
    }
  }
  TAutobinReceive rec;
  std::string error;
  // NameOf keeps only the last path segment the station sent. On failure rec.FileName names the
  // file that could not be made, which the notice uses.
  if (!CreateReceiveTarget(Folder, NameOf(name), Clock.LocalNow(), rec, &error)) {
    const std::string text = "Fehler beim Anlegen der Datei " + rec.FileName + " (AutoBin-Empfang auf Kanal " +
                             Dec(c) + "): " + error;
    Port.MonitorNotice(text, TAutoBinColor::ErrorText);
    Port.ChannelNotice(c - 1, "\r" + text + "\r", TAutoBinColor::ErrorText);
    AbortToStation(c, "Datei kann hier nicht angelegt werden (" + error + ")");
    return;
  }
  rec.State = abReceiving;
  rec.FileSize = size;
  rec.ExpectedCrc = crc;
  rec.LastTick = Clock.NowMs();
  rec.Pending.reserve(kWriteBlock);
  // Charged at the start, as the disk will allocate it, so that receptions
  // on several channels cannot overrun the budget together.
  if (Gate) {
    rec.BudgetStation = station;
    rec.BudgetBytes = RoundUpToBlocks(static_cast<uint64_t>(size));
    rec.Charged = true;
    Gate->Stored(station, rec.BudgetBytes, 1);
  }
  // The slot is replaced whole, so counters and flags of an earlier reception start from a new
  // TAutobinReceive's values.
  Receives[c - 1] = std::move(rec);
  // The stored name may differ from the announced one when the reservation took a numbered
  // candidate.
  const std::string stored = NameOf(Receives[c - 1].FileName);
  if (sendOk) {
    Port.SendInfo(c, "#OK#\r");
    Port.MonitorNotice("AutoBin-Empfang (mit OK) gestartet: " + stored + " (" + Dec(size) + " Bytes) auf Kanal " + Dec(c),
                       TAutoBinColor::SuccessText);
    Port.ChannelNotice(c - 1, "\rAutoBin-Empfang gestartet: " + stored + " (" + Dec(size) + " Bytes)",
                       TAutoBinColor::TransferText);
  } else {
    const std::string shown = NameOf(name);
    Port.MonitorNotice("Bin-Empfang (BoxBin) gestartet: " + shown + " (" + Dec(size) + " Bytes) auf Kanal " + Dec(c),
                       TAutoBinColor::SuccessText);
    Port.ChannelNotice(c - 1, "\rBin-Empfang (BoxBin) gestartet: " + shown + " (" + Dec(size) + " Bytes)",
                       TAutoBinColor::TransferText);
  }
  // With nothing to wait for, Finish compares the untouched CRC with the announced one at once.
  if (size == 0) Finish(c);
}

void TAutoBinReceiver::ReceiveAutoBinData(int32_t c, const std::string& data) {
  if (!Valid(c - 1) || Receives[c - 1].State != abReceiving) return;
  TAutobinReceive& r = Receives[c - 1];
  std::string_view s(data);
  // At most one byte is dropped, and only if it is a line end; the flag clears on the first
  // non-empty piece either way.
  if (r.HeaderLineEndPending && !s.empty()) {
    r.HeaderLineEndPending = false;
    if (LineEndByte(s.front())) s.remove_prefix(1);
  }
  r.LastTick = Clock.NowMs();
  // Bytes past the announced size are ignored: with FileSize 1000 and 980 received, a 50-byte
  // piece adds only 20.
  const int64_t n = std::min<int64_t>(static_cast<int64_t>(s.size()), r.FileSize - r.BytesReceived);
  if (n > 0) {
    r.Pending.append(s.data(), static_cast<size_t>(n));
    r.Crc = AutoBinCrc16(r.Crc, s.data(), static_cast<size_t>(n));
    r.BytesReceived += n;
    // Writing happens once 64 KiB are gathered or the last byte has come. Pending is cleared even
    // when the write fails.
    if (r.Pending.size() >= kWriteBlock || r.BytesReceived >= r.FileSize) {
      std::string error;
      const bool ok = WriteAll(r.Stream.Get(), r.Pending.data(), r.Pending.size(), &error);
      r.Pending.clear();
      if (!ok) {
        // Fail has ended the reception, so progress and Finish are skipped.
        Fail(c, error);
        return;
      }
    }
  }
  // Progress shows when BytesReceived lands less than 256 bytes past a multiple of a tenth. With
  // FileSize 10000, 3050 shows and 3300 does not. Files under 10 bytes give step 0 and show none.
  const int64_t step = r.FileSize / 10;
  if (n > 0 && step > 0 && r.BytesReceived % step < 256) {
    const std::string text = "Empfange " + NameOf(r.FileName) + ": " + Dec(r.BytesReceived) + " / " + Dec(r.FileSize) +
                             " Bytes (" +
                             OneDecimal(static_cast<double>(r.BytesReceived) / static_cast<double>(r.FileSize) * 100.0) +
                             "%)";
    Port.MonitorNotice(text, TAutoBinColor::SuccessText);
    Port.ChannelNotice(c - 1, "\r" + text, TAutoBinColor::TransferText);
  }
  if (r.BytesReceived >= r.FileSize) Finish(c);
}

void TAutoBinReceiver::Finish(int32_t c) {
  TAutobinReceive& r = Receives[c - 1];
  if (r.Crc == r.ExpectedCrc) {
    std::string error;
    // A failed commit goes through Fail, which discards the data, returns the budget and sets the
    // state idle.
    if (!CommitReceiveTarget(r, Clock.LocalNow(), &error)) {
      Fail(c, error);
      return;
    }
    // After a commit FileName may be a numbered name if the placeholder had been replaced.
    const std::string name = NameOf(r.FileName), crc = Dec(r.Crc);
    Port.SendInfo(c, "#OK#" + crc + "\r");
    Port.MonitorNotice("AutoBin-Empfang abgeschlossen: " + name + " (CRC " + crc + " OK)\r", TAutoBinColor::SuccessText);
    Port.ChannelNotice(c - 1, "\rAutoBin-Empfang abgeschlossen: " + name + " (CRC " + crc + " OK)\r",
                       TAutoBinColor::TransferText);
  } else {
    Port.SendInfo(c, "#ABORT#\r");
    DiscardReceiveTarget(r);
    GiveBack(r);
    // DiscardReceiveTarget leaves FileName, so the notice still names the file.
    const std::string text = "CRC-Fehler bei " + NameOf(r.FileName) + " (erwartet " + Dec(r.ExpectedCrc) +
                             ", erhalten " + Dec(r.Crc) + ") " + kEnDash + " Abbruch";
    Port.MonitorNotice(text, TAutoBinColor::MonitorAlert);
    Port.ChannelNotice(c - 1, "\r" + text, TAutoBinColor::ChannelAlert);
  }
  // Only the stream and state are reset; FileName and the counters stay readable through Receive.
  r.Stream.Reset();
  r.State = abIdle;
}

void TAutoBinReceiver::Fail(int32_t c, const std::string& error) {
  TAutobinReceive& r = Receives[c - 1];
  const std::string text = "Fehler beim Schreiben der Datei " + r.FileName + " (AutoBin-Empfang auf Kanal " + Dec(c) +
                           ", " + Dec(r.BytesReceived) + " von " + Dec(r.FileSize) + " Bytes): " + error + " " +
                           kEnDash + " Teildatei gel\xC3\xB6scht, die Datei muss neu gesendet werden";
  Port.MonitorNotice(text, TAutoBinColor::ErrorText);
  Port.ChannelNotice(c - 1, "\r" + text + "\r", TAutoBinColor::ErrorText);
  AbortToStation(c, "Datei kann hier nicht gespeichert werden (" + error + ")");
  DiscardReceiveTarget(r);
  GiveBack(r);
  r.State = abIdle;
}

void TAutoBinReceiver::AbortToStation(int32_t c, const std::string& why) {
  Port.SendInfo(c, kAbortLine);
  Port.SendInfo(c, kStationAbortStart + why + " !\r");
}

void TAutoBinReceiver::AbortAutoBinReceive(int32_t i) {
  if (!Valid(i) || Receives[i].State != abReceiving) return;
  // The station hears of the operator's stop only in host mode.
  if (Port.InHostmode()) Port.SendInfo(i + 1, "#ABORT#\r");
  TAutobinReceive& r = Receives[i];
  DiscardReceiveTarget(r);
  GiveBack(r);
  r.State = abIdle;
  // FileName is cleared only on the operator's stop; the notice below names the channel, not the
  // file.
  r.FileName.clear();
  Port.MonitorNotice("AutoBin-Empfang auf Kanal " + Dec(i + 1) + " abgebrochen", TAutoBinColor::MonitorAlert);
}

void TAutoBinReceiver::EndSilently(int32_t i, const std::string& why) {
  TAutobinReceive& r = Receives[i];
  DiscardReceiveTarget(r);
  GiveBack(r);
  r.State = abIdle;
  Port.MonitorNotice("AutoBin-Empfang auf Kanal " + Dec(i + 1) + " abgebrochen (" + why + "), Teildatei " +
                         NameOf(r.FileName) + " gel\xC3\xB6scht",
                     TAutoBinColor::MonitorAlert);
}

void TAutoBinReceiver::GiveBack(TAutobinReceive& r) {
  // Charged makes a second call a no-op, and a start that failed before charging returns nothing.
  if (!r.Charged) return;
  r.Charged = false;
  if (Gate) Gate->Removed(r.BudgetStation, r.BudgetBytes, 1);
}

void TAutoBinReceiver::Tick() {
  const uint64_t now = Clock.NowMs();
  for (int32_t i = 0; i < ChannelCount(); ++i) {
    // LastTick is set at start and on every piece, so the 180 s run from the last piece.
    if (Receives[i].State != abReceiving || now - Receives[i].LastTick <= kSilenceMs) continue;
    // The station may still be there: tell it the transfer is over.
    if (Port.InHostmode()) Port.SendInfo(i + 1, "#ABORT#\r");
    EndSilently(i, "180 s keine Daten");
  }
}

void TAutoBinReceiver::ConnectionEnded(int32_t channel) {
  if (Valid(channel - 1) && Receives[channel - 1].State == abReceiving)
    EndSilently(channel - 1, "Verbindung getrennt");
}

void TAutoBinReceiver::LinkClosed() {
  for (int32_t i = 0; i < ChannelCount(); ++i)
    if (Receives[i].State == abReceiving) EndSilently(i, "TNC-Verbindung geschlossen");
}

void TAutoBinReceiver::ProgramEnding(bool tellStation, const std::string& notToldWhy) {
  for (int32_t i = 0; i < ChannelCount(); ++i) {
    TAutobinReceive& r = Receives[i];
    if (r.State != abReceiving) continue;
    // Before anything else: the link may carry no more once the close goes on.
    if (tellStation) AbortToStation(i + 1, "Programm beendet, bitte sp\xC3\xA4ter neu senden");
    DiscardReceiveTarget(r);
    GiveBack(r);
    r.State = abIdle;
    const std::string text = "AutoBin-Empfang von " + NameOf(r.FileName) + " abgebrochen (Programm beendet): " +
                             Dec(r.BytesReceived) + " von " + Dec(r.FileSize) + " Bytes " + kEnDash +
                             " die Datei muss neu gesendet werden";
    Port.MonitorNotice(text + " (Kanal " + Dec(i + 1) + ")", TAutoBinColor::MonitorAlert);
    Port.ChannelNotice(i, "\r" + text + "\r", TAutoBinColor::ChannelAlert);
    if (!tellStation)
      Port.ChannelNotice(i,
                         "\rDie Gegenstation wurde nicht benachrichtigt" +
                             (notToldWhy.empty() ? std::string() : " (" + notToldWhy + ")") + "\r",
                         TAutoBinColor::ChannelAlert);
  }
}

bool TAutoBinReceiver::AnyReceiving() const {
  for (const auto& r : Receives)
    if (r.State == abReceiving) return true;
  return false;
}

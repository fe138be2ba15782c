#include "transfer/core/AutoBinSender.h"

#include "transfer/core/AutoBinFiles.h"
#include "transfer/core/uAutoBin.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <unistd.h>

namespace {

const char kAbortLine[] = "#ABORT#\r";
const char kSysopText[] = "Die \xC3\x9C" "bertragung wurde vom Sysop abgebrochen !\r";
const char kUnconfirmed[] =
    "\r<VN>: Keine Best\xC3\xA4tigung der Gegenstelle \xE2\x80\x93 Datei ohne Best\xC3\xA4tigung gesendet\r\r";
const char kAllSent[] = "\r<VN>: Alle Daten gesendet, warte auf Best\xC3\xA4tigung...\r\r";
const char kStalled[] = "\r<VN>: Timeout beim Senden \xE2\x80\x93 der TNC nimmt keine Daten an\r\r";
const char kLostBlocksText[] =
    "Die \xC3\x9C" "bertragung wurde abgebrochen: St\xC3\xB6rung der Verbindung zum TNC, Daten verloren !\r";

std::string_view TrimLow(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= 32) s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32) s.remove_suffix(1);
  return s;
}

// The leading digits of the text after marker, when they form a 32-bit number.
std::optional<int64_t> NumberAfter(const std::string& replies, size_t markerEnd) {
  const std::string_view rest = TrimLow(std::string_view(replies).substr(markerEnd));
  int64_t v = 0;
  size_t i = 0;
  for (; i < rest.size() && rest[i] >= '0' && rest[i] <= '9'; ++i) {
    v = v * 10 + (rest[i] - '0');
    if (v > INT32_MAX) return std::nullopt;
  }
  if (i == 0) return std::nullopt;
  return v;
}

std::string FileNameOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

TAutoBinSender::TAutoBinSender(IAutoBinPort& port, IClock& clock, int32_t channelCount) : Port(port), Clock(clock) {
  SetChannelCount(channelCount);
}

void TAutoBinSender::SetChannelCount(int32_t count) {
  if (count < 0) count = 0;
  for (int32_t i = count; i < ChannelCount(); ++i) {
    Sends[i] = TAutobinSend{};
    Waits[i] = TAutobinSend{};
  }
  Sends.resize(count);
  Waits.resize(count);
  AutoBinSendReplies.resize(count);
  AutoBinSendProgress.resize(count);
}

void TAutoBinSender::Notice(int32_t index, const std::string& text, TAutoBinColor color) {
  Port.ChannelNotice(index, text, color);
}

void TAutoBinSender::StartAutoBinSend(int32_t index, const std::string& path) {
  if (!Valid(index)) return;
  TAutobinSend& current = Sends[index];
  if (current.Active && !current.ChannelFreed && current.State != abFinished) {
    Notice(index, "\r<VN>: Senden bereits aktiv\r\r");
    return;
  }
  if (!Port.Connected(index + 1)) {
    Notice(index, "\r<VN>: Keine Verbindung auf Kanal " + std::to_string(index + 1) + "\r\r");
    return;
  }
  TSendFile file;
  switch (OpenSendFile(path, file)) {
    case TSendOpen::Missing:
      Notice(index, "\r<VN>: Datei nicht gefunden\r\r");
      return;
    case TSendOpen::Unreadable:
      Notice(index, "\r<VN>: Datei konnte nicht ge\xC3\xB6" "ffnet werden\r\r");
      return;
    case TSendOpen::Ok:
      break;
  }
  if (current.Active && current.State == abFinished) {
    current.Stream.Reset();
    current.Active = false;
  } else if (current.Active) {
    // The earlier file's confirmation may still come: it waits aside. Two
    // earlier ones cannot both still be answered (see the header).
    if (Waits[index].Active) EndLocally(index, Waits[index], kUnconfirmed);
    Waits[index] = std::move(current);
  }
  TAutobinSend rec;
  rec.Active = true;
  rec.State = abWaitingAck;
  rec.FileName = FileNameOf(path);
  rec.FileSize = file.Size;
  rec.LastTick = Clock.NowMs();
  rec.Stream = std::move(file.Fd);
  const std::string line = "\r" + file.Header + "\r";
  Port.SendInfo(index + 1, line);
  Notice(index, line, TAutoBinColor::TxText);
  current = std::move(rec);
}

bool TAutoBinSender::StartAutoBinSendFromDir(int32_t index, const std::string& folder, const std::string& name) {
  const std::string path = AutoBinDirFile(folder, name);
  if (path.empty()) return false;
  StartAutoBinSend(index, path);
  return true;
}

void TAutoBinSender::HandleAutoBinAnswer(int32_t channel, const std::string& data) {
  const int32_t i = channel - 1;
  if (!Valid(i)) return;
  TAutobinSend& s = Sends[i];
  TAutobinSend& w = Waits[i];
  if (!s.Active && !w.Active) return;
  std::string& replies = AutoBinSendReplies[i];
  replies += data;
  // An earlier file still waiting for its answer (not just confirmed).
  auto earlierWaits = [&w] { return w.Active && w.State == abWaitingFinalAck; };
  // "#NO#" is how some receivers refuse a file.
  if (replies.find("#ABORT#") != std::string::npos || replies.find("#NO#") != std::string::npos) {
    // Beside a new header, whose file the refusal is cannot be told: the
    // earlier one went whole and ends unconfirmed, the new one is aborted.
    if (earlierWaits()) EndLocally(i, w, kUnconfirmed);
    if (s.Active) {
      Notice(i, "\r<VN>: Abbruch durch Gegenstelle\r\r");
      Abort(i, s, kSysopText);
    }
    replies.clear();
    return;
  }
  // The earlier file's answer comes first; what follows it is the new one's.
  if (earlierWaits()) {
    if (const size_t end = FinalAnswer(i, w); end != std::string::npos) replies.erase(0, end);
  }
  if (!s.Active) {
    if (replies.size() > kRepliesCut) replies.erase(0, replies.size() - kRepliesKeep);
    return;
  }
  if (s.State == abWaitingAck) {
    if (const size_t ok = replies.find("#OK#"); ok != std::string::npos) {
      // The receiver has answered the new header: it will not confirm the
      // earlier file any more.
      if (earlierWaits()) EndLocally(i, w, kUnconfirmed);
      s.State = abSending;
      s.LastTick = Clock.NowMs();
      s.BytesSent = 0;
      s.Crc = 0;
      Notice(i, "\r<VN>: Best\xC3\xA4tigung erhalten, starte Senden...\r");
      // For an empty file the receiver confirms at once, often in the same
      // piece: what follows this "#OK#" is kept for the final answer.
      replies.erase(0, ok + 4);
    }
    return;
  }
  if (s.State == abWaitingFinalAck && FinalAnswer(i, s) != std::string::npos) {
    replies.clear();
    return;
  }
  if (replies.size() > kRepliesCut) replies.erase(0, replies.size() - kRepliesKeep);
}

// The receiver's CRC in the replies, in the first form that applies.
size_t TAutoBinSender::FinalAnswer(int32_t i, TAutobinSend& s) {
  const std::string& replies = AutoBinSendReplies[i];
  std::optional<int64_t> got;
  size_t end = std::string::npos;
  // Where the digits after a marker end.
  auto digitsEnd = [&](size_t from) {
    while (from < replies.size() && static_cast<unsigned char>(replies[from]) <= 32) ++from;
    while (from < replies.size() && replies[from] >= '0' && replies[from] <= '9') ++from;
    return from;
  };
  if (const size_t p = replies.find("#OK#"); p != std::string::npos) {
    got = NumberAfter(replies, p + 4);
    if (got) end = digitsEnd(p + 4);
  }
  if (!got) {
    size_t p = replies.find("CRC:");
    if (p == std::string::npos) p = replies.find("CRC=");
    if (p != std::string::npos) {
      got = NumberAfter(replies, p + 4);
      if (got) end = digitsEnd(p + 4);
    }
  }
  if (!got) {
    for (const char* form : {" ok.", " OK.", " ok "}) {
      if (const size_t p = replies.find(form); p != std::string::npos) {
        got = s.Crc;
        end = p + 4;
        break;
      }
    }
  }
  if (!got) return std::string::npos;
  if (*got == s.Crc) {
    Notice(i, "\r<VN>: Datei erfolgreich \xC3\xBC" "bertragen! (CRC=" + std::to_string(s.Crc) + ").\r");
    s.State = abFinished;
  } else {
    Notice(i, "\r<VN>: CRC-Fehler: erwartet " + std::to_string(s.Crc) + ", empfangen " + std::to_string(*got) + "\r");
    Abort(i, s, kSysopText);
  }
  return end;
}

void TAutoBinSender::FreeWhenTaken(int32_t i, TAutobinSend& s, uint64_t now) {
  if (s.ChannelFreed || s.State != abWaitingFinalAck) return;
  const int32_t queued = Port.BlocksNotSent(i + 1);
  if (queued > 0) {
    // Still leaving: the wait for room starts again with every block taken.
    if (s.BlocksQueued >= 0 && queued < s.BlocksQueued) s.LastTick = now;
    s.BlocksQueued = queued;
    return;
  }
  s.Stream.Reset();
  s.ChannelFreed = true;
  // The receiver can confirm once it has it all: the wait starts now.
  s.LastTick = now;
  // Told now, not when the last block went into the driver's queue.
  if (s.BlocksQueued > 0) {
    ShowProgress(i, s);
    Notice(i, kAllSent);
  }
  Port.SendEnded(i);
}

void TAutoBinSender::ShowProgress(int32_t i, TAutobinSend& s) {
  if (s.FileSize <= 0) return;
  // What the link has taken: the blocks still in the driver are not sent.
  // (Only the last block may be short: this never counts more.)
  const int32_t queued = s.ChannelFreed ? 0 : std::max<int32_t>(0, Port.BlocksNotSent(i + 1));
  const int64_t taken = std::max<int64_t>(0, s.BytesSent - static_cast<int64_t>(queued) * kBlockSize);
  s.Percent = static_cast<int32_t>(taken * 100 / s.FileSize);
  if (s.Percent > 0 && s.Percent % 10 == 0) {
    const std::string text = "<VN>: " + std::to_string(s.Percent) + "% gesendet\r";
    if (text != AutoBinSendProgress[i]) {
      Notice(i, text);
      AutoBinSendProgress[i] = text;
    }
  }
}

void TAutoBinSender::Step(int32_t i, TAutobinSend& s, uint64_t now) {
  switch (s.State) {
    case abWaitingAck:
      if (now - s.LastTick > kWaitMs) {
        Notice(i, "\r<VN>: Timeout beim Warten auf #OK# nach Header\r\r");
        Abort(i, s, kSysopText);
      }
      break;
    case abSending:
      if (s.BytesSent >= s.FileSize) {
        s.State = abWaitingFinalAck;
        s.LastTick = now;
        // Blocks still in the driver: told once the link has taken them.
        if (const int32_t queued = Port.BlocksNotSent(i + 1); queued > 0)
          s.BlocksQueued = queued;
        else
          Notice(i, kAllSent);
        // A quick receiver may have confirmed before this tick: its
        // answer is already among the replies.
        if (FinalAnswer(i, s) != std::string::npos) AutoBinSendReplies[i].clear();
        FreeWhenTaken(i, s, now);
      } else if (Port.MaySendBlock(i + 1)) {
        SendAutoBinBlock(i);
      } else {
        ShowProgress(i, s);  // the link took blocks meanwhile
      }
      // A TNC channel that never frees a buffer (or a driver that keeps
      // refusing) would hold the channel for ever: no block taken for as
      // long as the other waits last ends the send like them.
      // (A block taken in this tick is stamped later than now.)
      if (s.Active && s.State == abSending && now > s.LastTick && now - s.LastTick > kWaitMs) {
        Notice(i, kStalled);
        Abort(i, s, kSysopText);
      }
      break;
    case abWaitingFinalAck:
      if (!s.ChannelFreed) {
        FreeWhenTaken(i, s, now);
        if (!s.ChannelFreed) ShowProgress(i, s);
        // Blocks that stay in the driver as long as the waits last: the
        // link takes nothing any more.
        if (!s.ChannelFreed && now - s.LastTick > kWaitMs) {
          Notice(i, kStalled);
          Abort(i, s, kSysopText);
        }
        break;
      }
      // Every byte went out; receivers such as the Linux AX.25 tools
      // never confirm. Nothing is aborted at a station that may well
      // have the file: the send just ends unconfirmed.
      if (now - s.LastTick > kWaitMs) EndLocally(i, s, kUnconfirmed);
      break;
    case abFinished:
      s.Stream.Reset();
      s.Active = false;
      if (&s == &Sends[i] && !s.ChannelFreed) Port.SendEnded(i);
      break;
    default:
      break;
  }
}

void TAutoBinSender::AutoBinSendTick() {
  const uint64_t now = Clock.NowMs();
  for (int32_t i = 0; i < ChannelCount(); ++i) {
    if (Waits[i].Active) Step(i, Waits[i], now);
    if (Sends[i].Active) Step(i, Sends[i], now);
  }
}

void TAutoBinSender::SendAutoBinBlock(int32_t i) {
  if (!Valid(i) || !Sends[i].Active || Sends[i].State != abSending) return;
  TAutobinSend& s = Sends[i];
  if (!s.Stream) {
    Notice(i, "\r<VN>: Fehler: Dateistream nicht verf\xC3\xBCgbar\r\r", TAutoBinColor::ErrorText);
    AbortAutoBinSend(i);
    return;
  }
  if (s.BytesSent >= s.FileSize) return;
  const int64_t n = std::min<int64_t>(kBlockSize, s.FileSize - s.BytesSent);
  std::string buf(static_cast<size_t>(n), '\0');
  ssize_t got;
  do got = ::pread(s.Stream.Get(), buf.data(), buf.size(), s.BytesSent);
  while (got < 0 && errno == EINTR);
  if (got <= 0) {
    Notice(i, "\r<VN>: Fehler beim Lesen der Datei\r\r");
    AbortAutoBinSend(i);
    return;
  }
  buf.resize(static_cast<size_t>(got));
  // A block the driver refused reached nobody: nothing is counted, and the
  // next tick reads and offers the same bytes again, so the station gets
  // each byte once and in order.
  if (!Port.SendBinary(i + 1, buf)) return;
  s.Crc = AutoBinCrc16(s.Crc, buf);
  s.BytesSent += got;
  s.LastTick = Clock.NowMs();  // the send moves: its wait for room starts again
  ShowProgress(i, s);
}

void TAutoBinSender::AbortAutoBinSend(int32_t i) {
  if (!Valid(i)) return;
  Abort(i, Sends[i], kSysopText);
}

void TAutoBinSender::AbortForLostBlocks(int32_t i) {
  // A send that has handed the link its last block and only waits for the
  // receiver's answer lost nothing of its own.
  if (!Valid(i) || !Sends[i].Active || !Sends[i].OwnsChannel()) return;
  Notice(i, "\r<VN>: Daten gingen auf dem Weg zum TNC verloren\r\r", TAutoBinColor::ErrorText);
  Abort(i, Sends[i], kLostBlocksText);
}

bool TAutoBinSender::MayTellStation(int32_t i, const TAutobinSend& rec) const {
  if (rec.OwnsChannel()) return true;
  // A send whose channel was freed: a newer send or a 7PLUS send may hold
  // the channel now, and an "#ABORT#" would end that one at the station.
  if (&rec != &Sends[i] && Sends[i].OwnsChannel()) return false;
  return !Port.OtherSendOwns(i + 1);
}

void TAutoBinSender::Abort(int32_t i, TAutobinSend& s, const char* stationText) {
  if (!s.Active) return;
  const bool link = Port.InHostmode() && MayTellStation(i, s);
  if (link) Port.SendInfo(i + 1, kAbortLine);
  s.Stream.Reset();
  s.Active = false;
  s.State = abIdle;
  Notice(i, "\r#ABORT#\r", TAutoBinColor::AbortEcho);
  Notice(i, "\r<VN>: \xC3\x9C" "bertragung abgebrochen\r\r");
  if (link) Port.SendInfo(i + 1, stationText);
  if (&s == &Sends[i]) Port.SendEnded(i);
}

void TAutoBinSender::EndLocally(int32_t i, TAutobinSend& s, const std::string& notice) {
  s.Stream.Reset();
  s.Active = false;
  s.State = abIdle;
  Notice(i, notice);
  if (&s == &Sends[i]) Port.SendEnded(i);
}

void TAutoBinSender::ConnectionEnded(int32_t channel) {
  const int32_t i = channel - 1;
  if (!Valid(i)) return;
  if (!Sends[i].Active && !Waits[i].Active) return;
  AutoBinSendReplies[i].clear();
  if (Waits[i].Active) EndLocally(i, Waits[i], kUnconfirmed);
  TAutobinSend& s = Sends[i];
  if (!s.Active) return;
  if (s.State == abFinished) {
    s.Stream.Reset();
    s.Active = false;
    Port.SendEnded(i);
  } else if (s.ChannelFreed) {
    // The file went whole; only its confirmation cannot come any more.
    EndLocally(i, s, kUnconfirmed);
  } else {
    EndLocally(i, s, "\r<VN>: Verbindung getrennt \xE2\x80\x93 Senden abgebrochen\r\r");
  }
}

void TAutoBinSender::LinkReset() {
  // A file the link has taken whole is not undone by it: its wait goes on.
  for (int32_t i = 0; i < ChannelCount(); ++i)
    if (!Sends[i].ChannelFreed) AbortAutoBinSend(i);
}

void TAutoBinSender::LinkClosed() {
  // Over a closed link no confirmation can come any more.
  for (int32_t i = 0; i < ChannelCount(); ++i) {
    if (Waits[i].Active && Waits[i].State == abWaitingFinalAck) EndLocally(i, Waits[i], kUnconfirmed);
    if (Sends[i].Active && Sends[i].ChannelFreed && Sends[i].State == abWaitingFinalAck)
      EndLocally(i, Sends[i], kUnconfirmed);
  }
}

void TAutoBinSender::CloseAll() {
  for (auto* list : {&Sends, &Waits}) {
    for (auto& s : *list) {
      s.Stream.Reset();
      s.Active = false;
      s.State = abIdle;
    }
  }
}

bool TAutoBinSender::AnyActive() const {
  for (const auto& s : Sends)
    if (s.Active && !s.ChannelFreed) return true;
  return false;
}

bool TAutoBinSender::AnyAwaitingConfirmation() const {
  for (const auto* list : {&Sends, &Waits})
    for (const auto& s : *list)
      if (s.Active && s.ChannelFreed) return true;
  return false;
}

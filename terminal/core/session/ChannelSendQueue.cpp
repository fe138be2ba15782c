#include "terminal/core/session/ChannelSendQueue.h"

#include "common/Utf8.h"
#include "driver/ByteChunks.h"

#include <algorithm>

std::string TChannelSendQueue::Owner(int32_t channel) const {
  if (channel < 1 || !RunningSend) return {};
  return RunningSend(channel);
}

bool TChannelSendQueue::Holding(int32_t channel) const {
  const auto it = Held.find(channel);
  return it != Held.end() && !it->second.Items.empty();
}

bool TChannelSendQueue::Refusing(int32_t channel) const {
  const auto it = Held.find(channel);
  return it != Held.end() && it->second.Refusing;
}

bool TChannelSendQueue::Takes(int32_t channel, size_t bytes) const {
  if (channel < 1) return true;  // never held, never refused
  const auto it = Held.find(channel);
  if (it == Held.end()) return bytes <= kHeldBytesLimit;
  const TChannelHeld& held = it->second;
  return !held.Refusing && held.Bytes <= kHeldBytesLimit && bytes <= kHeldBytesLimit - held.Bytes;
}

size_t TChannelSendQueue::HeldBytes(int32_t channel) const {
  const auto it = Held.find(channel);
  return it == Held.end() ? 0 : it->second.Bytes;
}

bool TChannelSendQueue::HandPiece(int32_t channel, TKind kind, const std::string& bytes, bool typed) {
  switch (kind) {
    case TKind::Text: return typed ? Driver->SendTyped(channel, bytes) : Driver->SendTextChunked(channel, bytes);
    case TKind::Info: return Driver->SendInfo(channel, bytes);
    case TKind::Data: return Driver->SendData(channel, bytes);
    case TKind::Command: Driver->SendCommand(channel, bytes); return true;
  }
  return true;
}

void TChannelSendQueue::Send(int32_t channel, TKind kind, const std::string& bytes, bool typed) {
  if (!Driver) return;
  // Text that came after held text waits too, even when the send has just
  // ended: the order on the channel is the order it was given in.
  const bool waiting = channel >= 1 && (Holding(channel) || !Owner(channel).empty());
  // Nothing waits on the TNC's own channel, and a driver out of host mode
  // drops what it is given, as it always did; commands keep their place
  // only behind text that waits.
  if (channel < 1 || (!waiting && (!Driver->InHostmode() || kind == TKind::Command))) {
    HandPiece(channel, kind, bytes, typed);
    return;
  }
  TChannelHeld& held = Held[channel];
  // Once refused, a station's output stays refused until half the cap is
  // free again: it gets no header without its body.
  if (!typed && kind != TKind::Command && (held.Refusing || held.Bytes + bytes.size() > kHeldBytesLimit)) {
    if (!held.Refusing) {
      held.Refusing = true;
      const std::string notice = kRefusedNotice;
      held.Items.push_back({TKind::Info, notice, false, Driver->ChannelLink(channel)});
      held.Bytes += notice.size();
      if (OnRefused) OnRefused(channel, bytes.size());
    }
  } else {
    held.Items.push_back({kind, bytes, typed, Driver->ChannelLink(channel)});
    held.Bytes += bytes.size();
  }
  // Only what waits behind nothing goes at once; the rest goes at the
  // poll tick, after the send's own step.
  if (held.Items.empty() || (!waiting && ReleaseChannel(channel, held))) Held.erase(channel);
}

bool TChannelSendQueue::HandItem(int32_t channel, TItem& item, size_t& room) {
  if (item.Kind == TKind::Command) return HandPiece(channel, item.Kind, item.Bytes);
  const size_t chunk = item.Kind == TKind::Text ? kTextChunk : kMaxFrameData;
  const size_t size = item.Bytes.size();
  const size_t blocks = BlocksLeft(item);  // also finds out whether it is UTF-8
  if (item.Sent == 0) {
    // Whole, as the driver cuts it, when all its pieces fit: that is what
    // went out before anything waited here.
    if (blocks <= room) {
      if (!HandPiece(channel, item.Kind, item.Bytes, item.Typed)) return false;
      room -= blocks;
      item.Sent = size;
      return true;
    }
    // The operator's line is one unit: it waits for the room for all of
    // it (unless it is longer than the channel may ever hold).
    if (item.Typed && blocks <= kChannelTxLimit) return false;
  }
  // Piece by piece, the same cuts, as far as the room goes.
  while (room > 0 && item.Sent < size) {
    const size_t end = ChunkEnd(item.Bytes, item.Sent, chunk, item.Utf8 == 1);
    if (!HandPiece(channel, item.Kind, item.Bytes.substr(item.Sent, end - item.Sent), item.Typed)) return false;
    item.Sent = end;
    --room;
  }
  return item.Sent >= size;
}

void TChannelSendQueue::DropForEndedLink(int32_t channel, TChannelHeld& held) {
  const uint64_t link = Driver->ChannelLink(channel);
  TUnsent u;
  u.Channel = channel;
  while (!held.Items.empty() && held.Items.front().Link != link) {
    const TItem& item = held.Items.front();
    held.Bytes -= item.Bytes.size() - item.Sent;
    if (item.Typed)
      u.Typed.push_back(item.Bytes.substr(item.Sent));
    else if (item.Kind != TKind::Command)
      u.StationBytes += item.Bytes.size() - item.Sent;
    held.Items.pop_front();
  }
  if ((u.StationBytes > 0 || !u.Typed.empty()) && OnLinkEnded) OnLinkEnded(u);
}

bool TChannelSendQueue::ReleaseChannel(int32_t channel, TChannelHeld& held) {
  // Given for a link that is over: named, never handed to the next one.
  DropForEndedLink(channel, held);
  size_t room = Driver->TxRoom(channel);
  while (!held.Items.empty()) {
    TItem& item = held.Items.front();
    const size_t before = item.Bytes.size() - item.Sent;
    const bool whole = HandItem(channel, item, room);
    held.Bytes -= before - (item.Bytes.size() - item.Sent);
    if (!whole) break;
    held.Items.pop_front();
  }
  // Room again: a station refused before is told again next time.
  if (held.Bytes <= kHeldBytesLimit / 2) held.Refusing = false;
  return held.Items.empty();
}

void TChannelSendQueue::SendTextChunked(int32_t channel, const std::string& text) {
  Send(channel, TKind::Text, text, false);
}
void TChannelSendQueue::SendTyped(int32_t channel, const std::string& text) { Send(channel, TKind::Text, text, true); }
void TChannelSendQueue::SendInfo(int32_t channel, const std::string& data) { Send(channel, TKind::Info, data, false); }
void TChannelSendQueue::SendData(int32_t channel, const std::string& data) { Send(channel, TKind::Data, data, false); }
void TChannelSendQueue::SendCommandAfterText(int32_t channel, const std::string& cmd) {
  Send(channel, TKind::Command, cmd, false);
}

void TChannelSendQueue::Release() {
  // A driver that is not in host mode would drop the text: it waits on.
  if (Held.empty() || !Driver || !Driver->InHostmode()) return;
  for (auto it = Held.begin(); it != Held.end();) {
    if (!Owner(it->first).empty() || !ReleaseChannel(it->first, it->second))
      ++it;
    else
      it = Held.erase(it);
  }
}

size_t TChannelSendQueue::BlocksLeft(TItem& item) {
  if (item.Kind == TKind::Command) return 0;
  const size_t chunk = item.Kind == TKind::Text ? kTextChunk : kMaxFrameData;
  if (item.Utf8 < 0) item.Utf8 = item.Bytes.size() > chunk && IsValidUtf8(item.Bytes) ? 1 : 0;
  size_t blocks = 0;
  for (size_t at = item.Sent; at < item.Bytes.size(); ++blocks) at = ChunkEnd(item.Bytes, at, chunk, item.Utf8 == 1);
  return blocks;
}

std::vector<TChannelSendQueue::TUnsent> TChannelSendQueue::ReleaseAtClose() {
  std::vector<TUnsent> unsent;
  const bool link = Driver && Driver->InHostmode();
  for (auto& [channel, held] : Held) {
    if (link) DropForEndedLink(channel, held);
    // A send still owning the channel would get the lines inside its file.
    const bool owned = !Owner(channel).empty();
    size_t room = link && !owned ? Driver->TxRoom(channel) : 0;
    // The operator's lines keep their room; a station's output takes what
    // is left, in order, and once cut nothing more of it goes.
    size_t typedBlocks = 0;
    for (TItem& item : held.Items)
      if (item.Typed) typedBlocks += BlocksLeft(item);
    bool cut = false;
    TUnsent u;
    u.Channel = channel;
    for (TItem& item : held.Items) {
      if (item.Typed) {
        typedBlocks -= std::min(typedBlocks, BlocksLeft(item));
        if (link && !owned && HandItem(channel, item, room)) continue;
        u.Typed.push_back(item.Bytes.substr(item.Sent));
        continue;
      }
      if (item.Kind == TKind::Command) {
        // A disconnect after a farewell goes when the farewell went.
        if (!cut && link && !owned) HandPiece(channel, item.Kind, item.Bytes);
        continue;
      }
      size_t spare = room > typedBlocks ? room - typedBlocks : 0;
      const size_t before = spare;
      if (!cut && link && !owned && HandItem(channel, item, spare)) {
        room -= before - spare;
        continue;
      }
      room -= before - spare;
      cut = true;
      u.StationBytes += item.Bytes.size() - item.Sent;
    }
    if (u.StationBytes > 0 || !u.Typed.empty()) unsent.push_back(std::move(u));
  }
  Held.clear();
  return unsent;
}

TChannelSendQueue::TUnsent TChannelSendQueue::TakeForEndedLink(int32_t channel) {
  TUnsent u;
  u.Channel = channel;
  const auto it = Held.find(channel);
  if (it == Held.end()) return u;
  for (const TItem& item : it->second.Items) {
    if (item.Kind == TKind::Command) continue;
    if (item.Typed)
      u.Typed.push_back(item.Bytes.substr(item.Sent));
    else
      u.StationBytes += item.Bytes.size() - item.Sent;
  }
  Held.erase(it);
  return u;
}

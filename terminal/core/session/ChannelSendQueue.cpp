#include "terminal/core/session/ChannelSendQueue.h"

std::string TChannelSendQueue::Owner(int32_t channel) const {
  if (channel < 1 || !RunningSend) return {};
  return RunningSend(channel);
}

bool TChannelSendQueue::Holding(int32_t channel) const {
  const auto it = Held.find(channel);
  return it != Held.end() && !it->second.empty();
}

void TChannelSendQueue::Send(int32_t channel, TKind kind, const std::string& bytes) {
  // Text that came after held text waits too, even when the send has just
  // ended: the order on the channel is the order it was given in.
  if (Holding(channel) || !Owner(channel).empty()) {
    Held[channel].push_back({kind, bytes});
    return;
  }
  Hand(channel, {kind, bytes});
}

void TChannelSendQueue::Hand(int32_t channel, const TItem& item) {
  if (!Driver) return;
  switch (item.Kind) {
    case TKind::Text: Driver->SendTextChunked(channel, item.Bytes); break;
    case TKind::Info: Driver->SendInfo(channel, item.Bytes); break;
    case TKind::Data: Driver->SendData(channel, item.Bytes); break;
    case TKind::Command: Driver->SendCommand(channel, item.Bytes); break;
  }
}

void TChannelSendQueue::SendTextChunked(int32_t channel, const std::string& text) {
  Send(channel, TKind::Text, text);
}
void TChannelSendQueue::SendInfo(int32_t channel, const std::string& data) { Send(channel, TKind::Info, data); }
void TChannelSendQueue::SendData(int32_t channel, const std::string& data) { Send(channel, TKind::Data, data); }
void TChannelSendQueue::SendCommandAfterText(int32_t channel, const std::string& cmd) {
  Send(channel, TKind::Command, cmd);
}

void TChannelSendQueue::Release() {
  // A driver that is not in host mode would drop the text: it waits on.
  if (Held.empty() || !Driver || !Driver->InHostmode()) return;
  for (auto it = Held.begin(); it != Held.end();) {
    if (!Owner(it->first).empty()) {
      ++it;
      continue;
    }
    const int32_t channel = it->first;
    std::deque<TItem> items = std::move(it->second);
    it = Held.erase(it);
    for (const TItem& item : items) Hand(channel, item);
  }
}

bool TChannelSendQueue::Drop(int32_t channel) { return Held.erase(channel) > 0; }

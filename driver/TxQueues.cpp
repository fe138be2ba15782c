#include "driver/TxQueues.h"

void TTxQueues::Push(TTxBlock block) {
  TChannelFifo& f = Fifos[block.Channel];
  if (block.Kind == 0) ++f.Info;
  f.Blocks.push_back(std::move(block));
  ++Total;
}

bool TTxQueues::TakeNext(TTxBlock& out) {
  if (Fifos.empty()) return false;
  auto it = Served ? Fifos.upper_bound(LastServed) : Fifos.begin();
  if (it == Fifos.end()) it = Fifos.begin();
  TChannelFifo& f = it->second;
  out = std::move(f.Blocks.front());
  f.Blocks.pop_front();
  if (out.Kind == 0) --f.Info;
  --Total;
  LastServed = it->first;
  Served = true;
  if (f.Blocks.empty()) Fifos.erase(it);
  return true;
}

void TTxQueues::Clear() {
  if (Total > 0) ++ClearCount;
  Fifos.clear();
  Total = 0;
}

size_t TTxQueues::InfoBlocks(int channel) const {
  const auto it = Fifos.find(channel);
  return it == Fifos.end() ? 0 : it->second.Info;
}

void AddNotSent(TTxNotSent& out, const TTxBlock& block) {
  if (!block.Typed) {
    out.OtherBytes += block.Data.size();
    return;
  }
  // The pieces of one line follow each other; a line ends with its CR.
  if (out.Typed.empty() || (!out.Typed.back().empty() && out.Typed.back().back() == '\r'))
    out.Typed.emplace_back();
  out.Typed.back() += block.Data;
}

bool TTxQueues::TakeInfo(int channel, TTxNotSent& out) {
  const auto it = Fifos.find(channel);
  if (it == Fifos.end() || it->second.Info == 0) return false;
  out.Channel = channel;
  std::deque<TTxBlock> kept;
  for (TTxBlock& b : it->second.Blocks) {
    if (b.Kind != 0) {
      kept.push_back(std::move(b));
      continue;
    }
    AddNotSent(out, b);
    --Total;
  }
  it->second.Info = 0;
  it->second.Blocks = std::move(kept);
  if (it->second.Blocks.empty()) Fifos.erase(it);
  return true;
}

void TTxQueues::TakeRestOf(const TTxBlock& cut, TTxNotSent& out) {
  if (cut.Kind != 0 || (!cut.Typed && !cut.File)) return;
  const auto it = Fifos.find(cut.Channel);
  if (it == Fifos.end()) return;
  std::deque<TTxBlock> kept;
  // A line's pieces were queued together, with nothing of the channel
  // between them: they are the first blocks of its FIFO.
  bool line = cut.Typed;
  for (TTxBlock& b : it->second.Blocks) {
    const bool rest = cut.Typed ? (line && b.Kind == 0 && b.Typed && b.Continues) : (b.Kind == 0 && b.File);
    line = line && rest;
    if (!rest) {
      kept.push_back(std::move(b));
      continue;
    }
    if (cut.Typed)
      out.Typed.back() += b.Data;
    else
      out.OtherBytes += b.Data.size();
    --it->second.Info;
    --Total;
  }
  it->second.Blocks = std::move(kept);
  if (it->second.Blocks.empty()) Fifos.erase(it);
}

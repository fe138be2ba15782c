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

/*
 * Keeps one transmit FIFO per channel, keyed by channel number, with a count of info (Kind 0)
 * blocks per FIFO and a total across all FIFOs. TakeNext serves channels round-robin, resuming
 * after the last channel served, and a hold callback can skip a block or stop a whole channel. The
 * Take methods move unsent info blocks into a TTxNotSent, typed text as lines and other data as a
 * byte count. They keep both counters in step and erase a FIFO once it empties.
 */
#include "driver/TxQueues.h"

void TTxQueues::Push(TTxBlock block) {
  TChannelFifo& f = Fifos[block.Channel];
  if (block.Kind == 0) ++f.Info;
  f.Blocks.push_back(std::move(block));
  ++Total;
}

bool TTxQueues::TakeNext(TTxBlock& out) {
  // With no hold every block is sendable, so this takes the head of the next channel's FIFO in
  // turn.
  return TakeNext(out, [](const TTxBlock&) { return TTxHold::Send; });
}

namespace {

// The first block of the FIFO that hold lets go, or end.
template <class It, class Hold>
It FirstSendable(It begin, It end, const Hold& hold) {
  for (It b = begin; b != end; ++b) {
    const TTxHold h = hold(*b);
    if (h == TTxHold::Send) return b;
    // A Channel hold ends the scan, so no later block of this FIFO can pass the held one; any
    // other non-Send hold only skips this block.
    if (h == TTxHold::Channel) return end;
  }
  return end;
}

}  // namespace

bool IsDisconnectCommand(const TTxBlock& b) {
  if (b.Kind != 1) return false;
  size_t at = 0, end = b.Data.size();
  while (at < end && static_cast<unsigned char>(b.Data[at]) <= ' ') ++at;
  while (end > at && static_cast<unsigned char>(b.Data[end - 1]) <= ' ') --end;
  // Blanks and control bytes around the letter are ignored: " d\r" counts as a disconnect, "DX"
  // does not.
  return end == at + 1 && (b.Data[at] == 'D' || b.Data[at] == 'd');
}

bool TTxQueues::TakeNext(TTxBlock& out, const std::function<TTxHold(const TTxBlock&)>& hold) {
  if (Fifos.empty()) return false;
  // upper_bound rather than find, because LastServed's FIFO may have been erased: with channels 1,
  // 3 and 5 and LastServed 3 it starts at 5, and after 5 it wraps to 1.
  auto start = Served ? Fifos.upper_bound(LastServed) : Fifos.begin();
  if (start == Fifos.end()) start = Fifos.begin();
  auto it = start;
  do {
    TChannelFifo& f = it->second;
    const auto b = FirstSendable(f.Blocks.begin(), f.Blocks.end(), hold);
    if (b != f.Blocks.end()) {
      out = std::move(*b);
      f.Blocks.erase(b);
      if (out.Kind == 0) --f.Info;
      --Total;
      LastServed = it->first;
      Served = true;
      // Erasing invalidates it, which is why the function returns right after.
      if (f.Blocks.empty()) Fifos.erase(it);
      return true;
    }
    if (++it == Fifos.end()) it = Fifos.begin();
  } while (it != start);
  return false;
}

bool TTxQueues::AnySendable(const std::function<TTxHold(const TTxBlock&)>& hold) const {
  for (const auto& [ch, f] : Fifos)
    if (FirstSendable(f.Blocks.begin(), f.Blocks.end(), hold) != f.Blocks.end()) return true;
  return false;
}

bool TTxQueues::TakeStale(int channel, uint64_t link, TTxNotSent& out) {
  const auto it = Fifos.find(channel);
  if (it == Fifos.end()) return false;
  bool any = false;
  std::deque<TTxBlock> kept;
  for (TTxBlock& b : it->second.Blocks) {
    // Only info blocks and disconnect commands of an older link go; stale disconnects are dropped
    // silently, while stale info is reported in out.
    const bool stale = b.Link < link && (b.Kind == 0 || IsDisconnectCommand(b));
    if (!stale) {
      kept.push_back(std::move(b));
      continue;
    }
    if (b.Kind == 0) {
      out.Channel = channel;
      AddNotSent(out, b);
      --it->second.Info;
      any = true;
    }
    --Total;
  }
  it->second.Blocks = std::move(kept);
  if (it->second.Blocks.empty()) Fifos.erase(it);
  return any;
}

void TTxQueues::Clear() {
  // ClearCount grows only when blocks were actually dropped.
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
  // A new line starts for the first piece or after a CR: pieces "ab", "c\r" and "d" give "abc\r"
  // and "d".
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

// Does nothing unless cut is an info block of typed text or of a file.
void TTxQueues::TakeRestOf(const TTxBlock& cut, TTxNotSent& out) {
  if (cut.Kind != 0 || (!cut.Typed && !cut.File)) return;
  const auto it = Fifos.find(cut.Channel);
  if (it == Fifos.end()) return;
  std::deque<TTxBlock> kept;
  // A line's pieces were queued together, with nothing of the channel
  // between them: they are the first blocks of its FIFO.
  bool line = cut.Typed;
  for (TTxBlock& b : it->second.Blocks) {
    // For typed text only the leading run of continuation pieces counts, since line stays false
    // after the first other block; file data is taken from anywhere in the FIFO.
    const bool rest = cut.Typed ? (line && b.Kind == 0 && b.Typed && b.Continues) : (b.Kind == 0 && b.File);
    line = line && rest;
    if (!rest) {
      kept.push_back(std::move(b));
      continue;
    }
    // Appends to the last line in out, so the cut block must already have been added to out.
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

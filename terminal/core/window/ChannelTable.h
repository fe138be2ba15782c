#pragma once
// One record per channel, held in one vector. The only way to a record is
// At, which refuses an index outside the channels: channel 0 (the TNC
// itself, index -1) and channels above the count can't be reached by an
// off-by-one that would quietly land in a neighbour's data.
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

template <class TRecord>
class TChannelTable {
public:
  // count fresh records: every member at its default value.
  void Create(int32_t count) {
    Records.clear();
    Records.resize(count > 0 ? static_cast<size_t>(count) : 0);
  }

  int32_t Count() const { return static_cast<int32_t>(Records.size()); }
  bool Valid(int32_t index) const { return index >= 0 && index < Count(); }

  // index 0-based (the driver's channel minus one); throws on any other.
  TRecord& At(int32_t index) {
    if (!Valid(index)) Refuse(index);
    return Records[static_cast<size_t>(index)];
  }
  const TRecord& At(int32_t index) const {
    if (!Valid(index)) Refuse(index);
    return Records[static_cast<size_t>(index)];
  }

  // Every record in channel order, for work on all channels at once.
  std::span<TRecord> All() { return Records; }
  std::span<const TRecord> All() const { return Records; }

private:
  [[noreturn]] void Refuse(int32_t index) const {
    throw std::out_of_range("Kanalindex " + std::to_string(index) + " au\xC3\x9F" "erhalb 0.." +
                            std::to_string(Count() - 1));
  }

  std::vector<TRecord> Records;
};

#pragma once
// The records that tie channels into bridges (BridgePartner both ways,
// BridgePending on a channel whose connect a station asked for). A station
// has at most one bridge, pending or established; when it unlinks or goes
// away, every channel tied to it is let go at once, so no record is left
// pointing at a channel that does not point back. GUI thread only.
#include "terminal/core/window/VantrelleState.h"

#include <cstdint>
#include <vector>

// The channels (0-based) a station's bridge reaches.
struct TBridgeTies {
  // The established partner, -1 for none.
  int32_t Partner = -1;
  // Channels whose connect is still under way for the station.
  std::vector<int32_t> Pending;
  // Channels that point at the station's channel although it does not
  // point back at them; whatever made them, they were made for it.
  std::vector<int32_t> Stray;

  bool Empty() const { return Partner == -1 && Pending.empty() && Stray.empty(); }
};

// What ties channel caller (0-based) has, without changing anything.
TBridgeTies BridgeTiesOf(const TVantrelleState& state, int32_t caller);

// True when the station on caller has a bridge, established or pending.
bool HasBridge(const TVantrelleState& state, int32_t caller);

// Forgets every record that ties caller to another channel, on both sides,
// and returns the channels that were tied. The connections themselves are
// the caller's to end.
TBridgeTies DetachBridges(TVantrelleState& state, int32_t caller);

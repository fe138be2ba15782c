/*
 * Reads and clears the per-channel bridge records in TVantrelleState. BridgeTiesOf sorts every
 * other channel into the partner, pending or stray ties of one station. DetachBridges collects
 * those ties first and clears them afterwards, so what it returns is what existed before.
 */
#include "terminal/core/connect/BridgeRecords.h"

TBridgeTies BridgeTiesOf(const TVantrelleState& state, int32_t caller) {
  TBridgeTies ties;
  if (!state.ValidChannel(caller)) return ties;
  const int32_t partner = state.Channel(caller).BridgePartner;
  // A partner pointing at the caller itself, or out of range, counts as none.
  if (partner != caller && state.ValidChannel(partner)) ties.Partner = partner;
  for (int32_t j = 0; j < state.ChannelCount; ++j) {
    if (j == caller) continue;
    const TChannelRecord& ch = state.Channel(j);
    if (ch.BridgePending == caller) ties.Pending.push_back(j);
    // The partner is left out of Stray so it is not listed twice.
    if (ch.BridgePartner == caller && j != ties.Partner) ties.Stray.push_back(j);
  }
  return ties;
}

bool HasBridge(const TVantrelleState& state, int32_t caller) { return !BridgeTiesOf(state, caller).Empty(); }

TBridgeTies DetachBridges(TVantrelleState& state, int32_t caller) {
  const TBridgeTies ties = BridgeTiesOf(state, caller);
  // An invalid caller gets back the empty ties and nothing changes.
  if (!state.ValidChannel(caller)) return ties;
  TChannelRecord& own = state.Channel(caller);
  own.BridgePartner = -1;
  own.BridgeCalls.clear();
  if (ties.Partner != -1) {
    TChannelRecord& other = state.Channel(ties.Partner);
    // The partner may already be bridged elsewhere; only a record that
    // points here is ours to clear.
    if (other.BridgePartner == caller) {
      other.BridgePartner = -1;
      other.BridgeCalls.clear();
    }
  }
  for (const int32_t j : ties.Pending) {
    state.Channel(j).BridgePending = -1;
    state.Channel(j).BridgePendingCall.clear();
  }
  for (const int32_t j : ties.Stray) {
    state.Channel(j).BridgePartner = -1;
    state.Channel(j).BridgeCalls.clear();
  }
  return ties;
}

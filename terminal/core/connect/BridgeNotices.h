#pragma once
// What a station that asked for a bridge (//C) is told when the bridge
// cannot be made or ends: one line each, sent on its own channel, so it
// never waits for a bridge that will not come or loses its link without a
// word. Channels are the driver's (1 = first connection).
#include <cstdint>
#include <string>

// The connect made on channel for the bridge to target (the call and path
// as the TNC got them, empty when unknown) failed. linkText is the TNC's
// text that ended it ("(2) LINK FAILURE with N0CCC", a refusal of the
// connect command), empty when the channel was disconnected.
std::string BridgeFailedLine(const std::string& target, int32_t channel, const std::string& linkText);

// The station's bridge ended because the link to otherCall (empty when
// unknown) on channel did; the station's own link is ended next.
std::string BridgeEndedLine(const std::string& otherCall, int32_t channel);

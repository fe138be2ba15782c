/*
 * Routes a station's connected data through the dispatch stages in a fixed order, in which AutoBin
 * reception, the 7PLUS receiver and a write capture may each swallow it. Channels outside
 * 1..ChannelCount skip every per-channel stage but still reach the pane and the click. A bridge
 * relays text through the send queue and is checked on each piece, so a link that ended dissolves
 * it.
 */
#include "terminal/core/session/ReceivedData.h"

#include "driver/ByteChunks.h"
#include "terminal/core/session/SessionText.h"
#include "terminal/core/window/SoundPlayer.h"
#include "terminal/core/config/uAppConfig.h"

TReceivedData::TReceivedData(TVantrelleState& state, TChannelOutput& output, TWriteCapture& capture, IClock& clock,
                             const TDispatchStages& stages)
    : PlaySound([](const std::string& path) { ::PlaySound(path); }), State(state), Output(output), Capture(capture),
      Clock(clock), Stages(stages) {}

void TReceivedData::HandleChannelData(int32_t c, const std::string& d) {
  // Data for a channel without arrays (an AGWPE server may use any of the
  // ten) gets no per-channel stage; the terminal reports the bad channel.
  const bool known = c >= 1 && c <= State.ChannelCount;
  // The running send's answer check sees every piece, even one a reception then takes. With
  // headerAt 6 on "hello\r" plus a header, those six bytes pass on alone and the rest is offered
  // to AutoBin again; if it declines, the rest passes on too.
  if (known) {
    Stages.AutoBin->HandleAutoBinAnswer(c, d);
    if (AppConfig.Terminal.AutoBinRxEnabled) {
      size_t headerAt = 0;
      if (Stages.AutoBin->ProcessAutoBinRx(c, d, headerAt)) return;
      if (headerAt > 0 && headerAt < d.size()) {
        // The station's own text ahead of a header goes on first, alone.
        PassOn(c, known, d.substr(0, headerAt));
        const std::string rest = d.substr(headerAt);
        if (Stages.AutoBin->ProcessAutoBinRx(c, rest, headerAt)) return;
        PassOn(c, known, rest);
        return;
      }
    }
  }
  PassOn(c, known, d);
}

void TReceivedData::PassOn(int32_t c, bool known, const std::string& d) {
  std::string text = d;
  if (known) {
    if (AppConfig.Terminal.SevenPlusRxEnabled) {
      std::string rest;
      Stages.SevenPlus->ProcessText(c, text, rest);
      // An empty rest means 7PLUS took the whole text, so nothing reaches the capture or the
      // screen.
      if (rest.empty()) return;
      text = std::move(rest);
    }
  }
  HandleStationText(c, text);
}

void TReceivedData::HandleStationText(int32_t c, const std::string& text) {
  const bool known = c >= 1 && c <= State.ChannelCount;
  if (known) {
    // A capture that takes the text ends the chain; otherwise the bridge relays it before it is
    // shown. The remote command result is ignored, so RTT matching runs on command text too.
    if (Capture.Capture(c, text)) return;
    ForwardToBridge(c, text);
  }
  if (AppConfig.Terminal.SoundEnabled && PlaySound) PlaySound(SoundPath("klick.wav"));
  Output.AddReceivedText(c - 1, text, ThemeColors.ColorRxText);
  if (!known) return;
  Stages.Remote->HandleRemoteCommand(c - 1, text);
  AnswerRtt(c, text);
}

bool TReceivedData::BridgeStillValid(int32_t index, int32_t partner) const {
  if (!State.Driver || !State.ValidChannel(partner) || partner == index) return false;
  for (const int32_t i : {index, partner}) {
    const std::string& recorded = State.Channel(i).BridgeCalls;
    const TChannelStatus st = State.Driver->GetChannelStatus(i + 1);
    // Each side must still be connected to the same call on the same driver link it had when the
    // bridge formed, so a station that reconnects breaks the bridge.
    if (recorded.empty() || !st.Connected || st.RemoteCall != recorded) return false;
    if (State.Driver->ChannelLink(i + 1) != State.Channel(i).BridgeLink) return false;
  }
  return true;
}

void TReceivedData::DissolveBridge(int32_t index) {
  TChannelRecord& ch = State.Channel(index);
  const int32_t partner = ch.BridgePartner;
  ch.BridgePartner = -1;
  ch.BridgeCalls.clear();
  std::string text = "[Bridge] Kanal " + std::to_string(index + 1);
  if (State.ValidChannel(partner)) {
    TChannelRecord& other = State.Channel(partner);
    // The partner is cleared only when it still points back here, so a channel already bridged
    // elsewhere keeps its own pairing.
    if (other.BridgePartner == index) {
      other.BridgePartner = -1;
      other.BridgeCalls.clear();
    }
    text += " <-> Kanal " + std::to_string(partner + 1);
  }
  Output.AddMonitorLine(text + " aufgel\xC3\xB6st: Station nicht mehr verbunden.", ThemeColors.ColorMonitorAlert);
}

void TReceivedData::ForwardToBridge(int32_t c, const std::string& text) {
  const int32_t index = c - 1;
  const int32_t partner = State.Channel(index).BridgePartner;
  if (partner == -1) return;
  if (!BridgeStillValid(index, partner)) {
    DissolveBridge(index);
    return;
  }
  // Relayed blocks go through the send queue, so they wait behind a file send on the partner
  // channel.
  for (const auto& block : SplitChunks(text, kBridgeBlock, true)) State.Outgoing.SendData(partner + 1, block);
}

void TReceivedData::AnswerRtt(int32_t c, const std::string& text) {
  TChannelRecord& ch = State.Channel(c - 1);
  if (ch.RttTokens.empty() || text.find(ch.RttTokens) == std::string::npos) return;
  // With 1234 ms elapsed, the pane shows "1234 ms (1.2 s)" and the station gets "1234 ms (1.23 s,
  // 0.0206 min)".
  const uint64_t ms = Clock.NowMs() - ch.RttStartTicks;
  const double ms_d = static_cast<double>(ms);
  const std::string n = std::to_string(ms);
  Output.AddChannelText(c - 1, "*** RTT: " + n + " ms (" + FormatFixed(ms_d / 1000.0, 1) + " s) ***\r\n",
                        ThemeColors.ColorRxText);
  Output.AddMonitorLine("RTT auf Kanal " + std::to_string(c) + ": " + n + " ms (" + FormatFixed(ms_d / 1000.0, 1) +
                            " s)",
                        ThemeColors.ColorSuccessText);
  if (State.Driver) {
    State.Outgoing.SendInfo(c, "RTT Ergebnis: " + n + " ms (" + FormatFixed(ms_d / 1000.0, 2) + " s, " +
                                  FormatFixed(ms_d / 60000.0, 4) + " min)\r\n");
  }
  // Clearing the tokens ends the measurement, so a later repeat of them draws no second answer.
  ch.RttTokens.clear();
  ch.RttSentTokens.clear();
  ch.RttStartTicks = 0;
}

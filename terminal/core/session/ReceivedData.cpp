#include "terminal/core/session/ReceivedData.h"

#include "driver/ByteChunks.h"
#include "terminal/core/session/SessionText.h"
#include "terminal/core/window/SoundPlayer.h"
#include "terminal/core/config/uAppConfig.h"

TReceivedData::TReceivedData(TVantrelleState& state, TChannelOutput& output, TWriteCapture& capture, IClock& clock)
    : AutoBin(&Defaults), SevenPlus(&Defaults), Remote(&Defaults),
      PlaySound([](const std::string& path) { ::PlaySound(path); }), State(state), Output(output), Capture(capture),
      Clock(clock) {}

void TReceivedData::HandleChannelData(int32_t c, const std::string& d) {
  // Data for a channel without arrays (an AGWPE server may use any of the
  // ten) gets no per-channel stage; the terminal reports the bad channel.
  const bool known = c >= 1 && c <= State.ChannelCount;
  std::string text = d;
  if (known) {
    AutoBin->HandleAutoBinAnswer(c, d);
    if (AppConfig.Terminal.AutoBinRxEnabled && AutoBin->ProcessAutoBinRx(c, d)) return;
    if (AppConfig.Terminal.SevenPlusRxEnabled) {
      std::string rest;
      SevenPlus->ProcessText(c, text, rest);
      if (rest.empty()) return;
      text = std::move(rest);
    }
    if (Capture.Capture(c, text)) return;
    ForwardToBridge(c, text);
  }
  if (AppConfig.Terminal.SoundEnabled && PlaySound) PlaySound(SoundPath("klick.wav"));
  Output.AddChannelText(c - 1, text, ThemeColors.ColorRxText);
  if (!known) return;
  Remote->HandleRemoteCommand(c - 1, text);
  AnswerRtt(c, text);
}

bool TReceivedData::BridgeStillValid(int32_t index, int32_t partner) const {
  if (!State.Driver || !State.ValidChannel(partner) || partner == index) return false;
  for (const int32_t i : {index, partner}) {
    const std::string& recorded = State.BridgeCalls[static_cast<size_t>(i)];
    const TChannelStatus st = State.Driver->GetChannelStatus(i + 1);
    if (recorded.empty() || !st.Connected || st.RemoteCall != recorded) return false;
  }
  return true;
}

void TReceivedData::DissolveBridge(int32_t index) {
  const int32_t partner = State.BridgePartner[static_cast<size_t>(index)];
  State.BridgePartner[static_cast<size_t>(index)] = -1;
  State.BridgeCalls[static_cast<size_t>(index)].clear();
  std::string text = "[Bridge] Kanal " + std::to_string(index + 1);
  if (State.ValidChannel(partner)) {
    const auto p = static_cast<size_t>(partner);
    if (State.BridgePartner[p] == index) {
      State.BridgePartner[p] = -1;
      State.BridgeCalls[p].clear();
    }
    text += " <-> Kanal " + std::to_string(partner + 1);
  }
  Output.AddMonitorLine(text + " aufgel\xC3\xB6st: Station nicht mehr verbunden.", ThemeColors.ColorMonitorAlert);
}

void TReceivedData::ForwardToBridge(int32_t c, const std::string& text) {
  const int32_t index = c - 1;
  const int32_t partner = State.BridgePartner[static_cast<size_t>(index)];
  if (partner == -1) return;
  if (!BridgeStillValid(index, partner)) {
    DissolveBridge(index);
    return;
  }
  for (const auto& block : SplitChunks(text, kBridgeBlock, true)) State.Driver->SendData(partner + 1, block);
}

void TReceivedData::AnswerRtt(int32_t c, const std::string& text) {
  const auto i = static_cast<size_t>(c - 1);
  const std::string& token = State.RttTokens[i];
  if (token.empty() || text.find(token) == std::string::npos) return;
  const uint64_t ms = Clock.NowMs() - State.RttStartTicks[i];
  const double ms_d = static_cast<double>(ms);
  const std::string n = std::to_string(ms);
  Output.AddChannelText(c - 1, "*** RTT: " + n + " ms (" + FormatFixed(ms_d / 1000.0, 1) + " s) ***\r\n",
                        ThemeColors.ColorRxText);
  Output.AddMonitorLine("RTT auf Kanal " + std::to_string(c) + ": " + n + " ms (" + FormatFixed(ms_d / 1000.0, 1) +
                            " s)",
                        ThemeColors.ColorSuccessText);
  if (State.Driver) {
    State.Driver->SendInfo(c, "RTT Ergebnis: " + n + " ms (" + FormatFixed(ms_d / 1000.0, 2) + " s, " +
                                  FormatFixed(ms_d / 60000.0, 4) + " min)\r\n");
  }
  State.RttTokens[i].clear();
  State.RttSentTokens[i].clear();
  State.RttStartTicks[i] = 0;
}

// The remote bridge commands: C (a connect on a free channel that becomes
// a bridge) and UNLINK.
#include "remote/core/RemoteCommandText.h"
#include "remote/core/RemoteCommands.h"
#include "terminal/core/config/uAppConfig.h"
#include "terminal/core/window/ThemeColors.h"

std::string TRemoteCommands::Connect(int32_t index, const std::string& args) {
  if (args.empty()) return "Fehler: Rufzeichen fehlt. Verwendung: //C <Rufzeichen>";
  if (State.Channel(index).BridgePartner != -1) return "Fehler: Dieser Kanal ist bereits mit einer Bridge verbunden.";
  // Only a call with an optional digipeater path goes to the TNC: nothing
  // a station types may become a TNC command of its own.
  std::string command;
  if (!ParseBridgeConnect(args, AppConfig.TNC.MyCall, State.Channel(index).ChannelRemoteCalls, &command)) {
    return "Fehler: Ungueltiges Rufzeichen.\r\n";
  }
  int32_t free = -1;
  for (int32_t i = 0; i < State.ChannelCount; ++i) {
    if (i == index) continue;
    const TChannelRecord& ch = State.Channel(i);
    if (ch.ConnectPending || ch.BridgePending != -1 || ch.BridgePartner != -1) continue;
    if (State.Driver->GetChannelStatus(i + 1).Connected) continue;
    free = i;
    break;
  }
  if (free == -1) return "Fehler: Kein freier Kanal verf\xC3\xBCgbar.";
  const std::string target = command.substr(2);
  Host.SetBridgePending(free, index);
  State.Driver->SendCommand(free + 1, command);
  Output.AddMonitorLine("[Bridge] Verbindung zu " + target + " auf Kanal " + std::to_string(free + 1) +
                            " wird initiiert",
                        ThemeColors.ColorSuccessText);
  return "Verbindung zu " + target + " auf Kanal " + std::to_string(free + 1) + " wird aufgebaut...";
}

std::string TRemoteCommands::Unlink(int32_t index) {
  const int32_t partner = State.Channel(index).BridgePartner;
  if (partner == -1) return "Keine Bridge auf diesem Kanal.";
  State.Channel(index).BridgePartner = -1;
  State.Channel(index).BridgeCalls.clear();
  if (State.ValidChannel(partner)) {
    State.Channel(partner).BridgePartner = -1;
    State.Channel(partner).BridgeCalls.clear();
    if (State.Driver->GetChannelStatus(partner + 1).Connected) {
      State.Driver->SendCommand(partner + 1, "D");
      Output.AddMonitorLine("[Bridge] Kanal " + std::to_string(partner + 1) + " wird getrennt (UNLINK)",
                            ThemeColors.ColorChannelInfo);
    }
  }
  Output.AddChannelText(index, "Bridge aufgeloest, Kanal " + std::to_string(partner + 1) + " getrennt.\r",
                        ThemeColors.ColorChannelInfo);
  return "Bridge aufgeloest, Verbindung auf Kanal " + std::to_string(partner + 1) + " getrennt.";
}

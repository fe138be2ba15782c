// The remote bridge commands: C (a connect on a free channel that becomes
// a bridge) and UNLINK. A station has one bridge at a time, pending or
// established; UNLINK ends every connection that was made for it.
#include "remote/core/RemoteCommandText.h"
#include "remote/core/RemoteCommands.h"
#include "terminal/core/connect/BridgeRecords.h"
#include "terminal/core/config/uAppConfig.h"
#include "terminal/core/window/ThemeColors.h"

std::string TRemoteCommands::Connect(int32_t index, const std::string& args) {
  if (args.empty()) return "Fehler: Rufzeichen fehlt. Verwendung: //C <Rufzeichen>";
  if (State.Channel(index).BridgePartner != -1) return "Fehler: Dieser Kanal ist bereits mit einer Bridge verbunden.";
  // A second //C before the first connect has completed would make a
  // second connection the station could not reach or end.
  if (HasBridge(State, index)) return "Fehler: F\xC3\xBCr diesen Kanal wird bereits eine Bridge aufgebaut.";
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
  State.Channel(free).BridgeTarget = target;
  State.Driver->SendCommand(free + 1, command);
  Output.AddMonitorLine("[Bridge] Verbindung zu " + target + " auf Kanal " + std::to_string(free + 1) +
                            " wird initiiert",
                        ThemeColors.ColorSuccessText);
  return "Verbindung zu " + target + " auf Kanal " + std::to_string(free + 1) + " wird aufgebaut...";
}

std::string TRemoteCommands::Unlink(int32_t index) {
  const TBridgeTies ties = DetachBridges(State, index);
  if (ties.Empty()) return "Keine Bridge auf diesem Kanal.";
  auto end = [this](int32_t j) {
    State.Driver->SendCommand(j + 1, "D");
    Output.AddMonitorLine("[Bridge] Kanal " + std::to_string(j + 1) + " wird getrennt (UNLINK)",
                          ThemeColors.ColorChannelInfo);
  };
  if (ties.Partner != -1 && State.Driver->GetChannelStatus(ties.Partner + 1).Connected) end(ties.Partner);
  for (const int32_t j : ties.Stray) {
    if (State.Driver->GetChannelStatus(j + 1).Connected) end(j);
  }
  // A connect still under way is not reported connected yet: "D" ends it
  // whatever the status says.
  for (const int32_t j : ties.Pending) end(j);
  const int32_t named = ties.Partner != -1       ? ties.Partner
                        : !ties.Pending.empty() ? ties.Pending.front()
                                                : ties.Stray.front();
  Output.AddChannelText(index, "Bridge aufgeloest, Kanal " + std::to_string(named + 1) + " getrennt.\r",
                        ThemeColors.ColorChannelInfo);
  return "Bridge aufgeloest, Verbindung auf Kanal " + std::to_string(named + 1) + " getrennt.";
}

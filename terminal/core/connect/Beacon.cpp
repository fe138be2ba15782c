/*
 * Holds the beacon's call, path, text and interval in the shared state, taken from the
 * configuration by Start and replaced by Apply, which also writes them back to AppConfig and the
 * settings file. BeaconTimerTick counts minutes and sends once the count reaches the interval,
 * then starts counting again. The beacon and the one-off unproto text both go through
 * SendOnChannel0. The timer is switched only through SetTimer, which passes real changes alone to
 * the window's callback.
 */
#include "terminal/core/connect/Beacon.h"

#include "terminal/core/session/SessionText.h"
#include "terminal/core/connect/ConnectCommand.h"
#include "terminal/core/connect/SettingsSave.h"
#include "terminal/core/config/uAppConfig.h"

#include "common/TextTrim.h"

// Blanks and control characters around the number are dropped first: "15" gives 15, " -3" gives 0,
// "x" gives 0.
int32_t ParseBeaconInterval(const std::string& text) {
  const auto v = ParseInt32(TrimBlanksAndControls(text));
  return v && *v > 0 ? *v : 0;
}

void TBeacon::SetTimer(bool on) {
  // Starting a running timer would restart its minute: the beacon would
  // slip with every "Übernehmen".
  if (on == Running) return;
  Running = on;
  if (SetBeaconTimer) SetBeaconTimer(on);
}

void TBeacon::Start() {
  const auto& t = AppConfig.Terminal;
  State.BeaconCall = t.BeaconCall;
  State.BeaconVia = t.BeaconVia;
  State.BeaconText = t.BeaconText;
  // A negative interval from the settings file counts as off.
  State.BeaconInterval = t.BeaconInterval > 0 ? t.BeaconInterval : 0;
  State.BeaconMinutes = 0;
  SetTimer(State.BeaconInterval != 0);
}

void TBeacon::SendOnChannel0(const std::string& call, const std::string& via, const std::string& text) {
  ITerminalDriver& d = *State.Driver;
  // The connect command sets the destination and path that the following information frames on
  // channel 0 go to.
  d.SendCommand(0, BuildConnectCommand(call, via, d.Kind() == tkAGWPE));
  // The driver cuts information longer than one frame into several, so a
  // text of 200 characters with umlauts still goes out whole.
  d.SendInfo(0, text);
}

void TBeacon::BeaconTimerTick() {
  if (!State.Driver) return;
  ++State.BeaconMinutes;
  // The count grows even outside host mode, so a beacon that fell due then goes out at the first
  // tick after host mode returns; with interval 10 the tenth tick sends.
  if (State.BeaconInterval <= 0 || !State.Driver->InHostmode() || State.BeaconMinutes < State.BeaconInterval) return;
  SendOnChannel0(State.BeaconCall, State.BeaconVia, State.BeaconText);
  State.BeaconMinutes = 0;
}

TBeaconSettings TBeacon::Current() const {
  return {State.BeaconCall, State.BeaconVia, State.BeaconText, State.BeaconInterval};
}

void TBeacon::Apply(const TBeaconSettings& s) {
  State.BeaconCall = s.Call;
  State.BeaconVia = s.Via;
  State.BeaconText = s.Text;
  State.BeaconInterval = s.Interval > 0 ? s.Interval : 0;
  auto& t = AppConfig.Terminal;
  t.BeaconCall = State.BeaconCall;
  t.BeaconVia = State.BeaconVia;
  t.BeaconText = State.BeaconText;
  t.BeaconInterval = State.BeaconInterval;
  // The minute count is left as it was: with a count of 7 and a new interval of 5, the next tick
  // makes 8 and sends.
  SaveSettingsReported(Output);
  SetTimer(State.BeaconInterval != 0);
}

bool TBeacon::SendUnproto(const std::string& call, const std::string& via, const std::string& text) {
  if (!State.Driver) return false;
  if (!State.Driver->InHostmode()) {
    Output.AddMonitorLine("[TNC] Unproto nicht gesendet \xE2\x80\x93 Hostmode nicht aktiv.", ThemeColors.ColorMonitorAlert);
    return false;
  }
  SendOnChannel0(call, via, text);
  return true;
}

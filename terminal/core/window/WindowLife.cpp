/*
 * Runs the window's start and close steps that need no widgets. The theme goes into the global
 * ThemeColors and the view, and the history file is dropped or loaded. The driver is made from the
 * stored link settings, and the logo cycles through six captions kept in LogoStep. At close the
 * window's fields are copied into AppConfig for the settings save.
 */
#include "terminal/core/window/WindowLife.h"

#include "terminal/core/config/uAppConfig.h"

#include <filesystem>

namespace {
// Pads to two digits for the clock and date captions: 7 gives "07", and 12 stays "12".
std::string TwoDigits(int v) {
  std::string s = std::to_string(v);
  return s.size() < 2 ? "0" + s : s;
}
}  // namespace

void ApplyTheme(IVantrelleView& view) {
  ThemeColors = ThemeColorsFor(AppConfig.ColorTheme.Theme);
  view.SetPaneColors(ThemeColors.ColorChannelBack, ThemeColors.ColorMonitorBack, ThemeColors.ColorInputBack,
                     ThemeColors.ColorInputText);
}

std::string HistoryFilePath() { return SaveDir + "qso.json"; }

void StartChannelHistory(TVantrelleState& state, TChannelOutput& output, TChannelHistory& history,
                         IVantrelleView& view) {
  const std::string path = HistoryFilePath();
  std::error_code ec;
  // Runs before the ClearChannels check, so a theme change clears the channels even when the
  // history would have been loaded; removal errors land in ec and are ignored.
  if (AppConfig.ColorTheme.Theme != AppConfig.ColorTheme.LastAppliedTheme) {
    // Stored lines keep the old theme's colours; they would clash.
    std::filesystem::remove(path, ec);
    output.ClearAllChannels();
    AppConfig.ColorTheme.LastAppliedTheme = AppConfig.ColorTheme.Theme;
    // Saved at once, so the next start finds the theme applied and does not clear again.
    SaveSettings();
    output.AddMonitorLine("[Theme] Farbschema gewechselt auf \"" + AppConfig.ColorTheme.Theme +
                              "\" \xE2\x80\x93 alle Kan\xC3\xA4le geleert.",
                          ThemeColors.ColorTncNotice);
  }
  // With ec, a failing exists yields false, so the history is then loaded instead; returning here
  // skips ShowChannelPane.
  if (AppConfig.Terminal.ClearChannels && std::filesystem::exists(path, ec)) {
    std::filesystem::remove(path, ec);
    return;
  }
  std::string error;
  const auto result = history.LoadChannelContents(path, &error);
  if (result == TChannelHistory::TLoadResult::Missing) return;
  // A failed load is reported twice, in the monitor and as a notice, and the channel pane is still
  // shown below.
  if (result == TChannelHistory::TLoadResult::Failed) {
    const std::string text = "Kanalinhalte aus " + path + " nicht geladen: " + error;
    output.AddMonitorLine("*** " + text + " ***", ThemeColors.ColorMonitorAlert);
    view.ShowNotice(text);
  }
  if (state.ValidChannel(state.CurrentChannel)) view.ShowChannelPane();
}

void CreateDriver(TVantrelleState& state, const TDriverFactory& factory, TChannelOutput& output) {
  // Does nothing when a driver already exists or no factory is given, so a second call keeps the
  // running driver.
  if (state.Driver || !factory) return;
  try {
    state.Driver = factory(AppConfig.V24.Transport, AppConfig.V24.Port, AppConfig.V24.Baud);
  } catch (const std::exception& e) {
    // The program goes on without a driver; the factory's message is shown in the monitor.
    state.Driver.reset();
    output.AddMonitorLine(std::string("[TNC] ") + e.what(), ThemeColors.ColorMonitorAlert);
  }
}

std::string LogoCaption(int32_t step, const TLocalTime& now) {
  switch (step) {
    case 0: return "Vantrelle 1.03b";
    case 1:
    // Steps 1 and 4 both show the clock: Hour 9 and Minute 5 give "09:05 Uhr".
    case 4: return TwoDigits(now.Hour) + ":" + TwoDigits(now.Minute) + " Uhr";
    case 2: return "PR-Terminal";
    case 3: return "73 de Vantrelle";
    case 5: return TwoDigits(now.Day) + "." + TwoDigits(now.Month) + "." + std::to_string(now.Year);
    default: return "Vantrelle";
  }
}

std::string NextLogoCaption(TVantrelleState& state, const TLocalTime& now) {
  // Any step of 5 or more wraps to 0, so the captions cycle 1, 2, 3, 4, 5, 0.
  state.LogoStep = state.LogoStep >= 5 ? 0 : state.LogoStep + 1;
  return LogoCaption(state.LogoStep, now);
}

TTncMenuCaptions TncMenuCaptions(int32_t transport, const std::string& port) {
  // Kind 4 names the port only in the open caption; every other kind quotes it in all three.
  if (transport == 4) {
    return {"Direwolf/AGWPE verbinden (" + port + ")", "Direwolf/AGWPE trennen", "Direwolf/AGWPE neu verbinden"};
  }
  const std::string quoted = "\"" + port + "\"";
  return {"TNC Verbindung " + quoted + " \xC3\xB6" "ffnen", "TNC Verbindung " + quoted + " trennen",
          "TNC auf " + quoted + " neu verbinden"};
}

void StoreWindowSettings(const TVantrelleState& state, const TWindowGeometry& g, int32_t paneHeight,
                         bool echoChecked, bool remoteChecked) {
  AppConfig.FensterPos = {g.Left, g.Top, g.Width, g.Height};
  auto& t = AppConfig.Terminal;
  t.SplitterHeight = paneHeight;
  t.LastChannel = state.CurrentChannel;
  t.LastConnectCall = state.LastConnectCall;
  t.LastConnectVia = state.LastConnectVia;
  t.BeaconCall = state.BeaconCall;
  t.BeaconText = state.BeaconText;
  t.BeaconInterval = state.BeaconInterval;
  t.ShowClock = state.ShowClock;
  t.Echo = echoChecked;
  t.RemoteEnabled = remoteChecked;
}

#include "terminal/core/window/HistoryStart.h"

#include "terminal/core/config/uAppConfig.h"

#include <filesystem>

std::string HistoryFilePath() { return SaveDir + "qso.json"; }

void StartChannelHistory(TVantrelleState& state, TChannelOutput& output, TChannelHistory& history,
                         IVantrelleView& view) {
  const std::string path = HistoryFilePath();
  std::error_code ec;
  // Settings that could not be read hold no theme of the operator's: their
  // default differs from the empty last theme, and taking that for a change
  // would delete the history at every start.
  if (SettingsReadAtStart() && AppConfig.ColorTheme.Theme != AppConfig.ColorTheme.LastAppliedTheme) {
    // Stored lines keep the old theme's colours; they would clash.
    std::filesystem::remove(path, ec);
    output.ClearAllChannels();
    AppConfig.ColorTheme.LastAppliedTheme = AppConfig.ColorTheme.Theme;
    SaveSettings();
    output.AddMonitorLine("[Theme] Farbschema gewechselt auf \"" + AppConfig.ColorTheme.Theme +
                              "\" \xE2\x80\x93 alle Kan\xC3\xA4le geleert.",
                          ThemeColors.ColorTncNotice);
  }
  if (AppConfig.Terminal.ClearChannels && std::filesystem::exists(path, ec)) {
    std::filesystem::remove(path, ec);
    return;
  }
  std::string error;
  const auto result = history.LoadChannelContents(path, &error);
  if (result == TChannelHistory::TLoadResult::Missing) return;
  if (result == TChannelHistory::TLoadResult::Failed) {
    const std::string text = "Kanalinhalte aus " + path + " nicht geladen: " + error;
    output.AddMonitorLine("*** " + text + " ***", ThemeColors.ColorMonitorAlert);
    view.ShowNotice(text);
  }
  if (state.ValidChannel(state.CurrentChannel)) view.ShowChannelPane();
}

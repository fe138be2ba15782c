#include "terminal/core/window/HistoryStart.h"

#include "terminal/core/config/uAppConfig.h"
#include "terminal/core/connect/SettingsSave.h"

#include <filesystem>

std::string HistoryFilePath() { return SaveDir + "qso.json"; }

namespace {

// The history of the run before goes. A history kept elsewhere through a
// link is emptied where it is, as every save writes it: removing the link
// would leave the old lines there and send the next save to a new file.
void DropHistoryFile(const std::string& path, const TChannelHistory& history, TChannelOutput& output) {
  std::error_code ec;
  if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec))) {
    std::filesystem::remove(path, ec);
    return;
  }
  std::string error;
  if (!history.SaveChannelContents(path, &error)) {
    output.AddMonitorLine("*** Kanalinhalte in " + path + " nicht geleert: " + error + " ***",
                          ThemeColors.ColorMonitorAlert);
  }
}

}  // namespace

void StartChannelHistory(TVantrelleState& state, TChannelOutput& output, TChannelHistory& history,
                         IVantrelleView& view) {
  const std::string path = HistoryFilePath();
  std::error_code ec;
  // Settings that could not be read hold no theme of the operator's: their
  // default differs from the empty last theme, and taking that for a change
  // would delete the history at every start. A name that gives the colours
  // in force before (an unknown one, the same with a blank added) is no
  // change either: the stored lines match the window.
  if (SettingsReadAtStart() && ThemeColorsFor(AppConfig.ColorTheme.Theme) !=
                                   ThemeColorsFor(AppConfig.ColorTheme.LastAppliedTheme)) {
    // Stored lines keep the old theme's colours; they would clash.
    output.ClearAllChannels();
    history.ForgetUnshownChannels();
    DropHistoryFile(path, history, output);
    AppConfig.ColorTheme.LastAppliedTheme = AppConfig.ColorTheme.Theme;
    SaveSettingsReported(output);
    output.AddMonitorLine("[Theme] Farbschema gewechselt auf \"" + TrimmedThemeName(AppConfig.ColorTheme.Theme) +
                              "\" \xE2\x80\x93 alle Kan\xC3\xA4le geleert.",
                          ThemeColors.ColorTncNotice);
  }
  if (AppConfig.Terminal.ClearChannels && std::filesystem::exists(path, ec)) {
    DropHistoryFile(path, history, output);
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

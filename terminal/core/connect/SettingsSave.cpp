#include "terminal/core/connect/SettingsSave.h"

#include "terminal/core/config/uAppConfig.h"

bool SaveSettingsReported(TChannelOutput& output) {
  if (SaveSettings()) return true;
  output.AddMonitorLine("*** Einstellungen konnten nicht gespeichert werden (settings.ini) ***",
                        ThemeColors.ColorMonitorAlert);
  return false;
}

/*
 * Saves the settings and, when that fails, writes the returned reason into the monitor pane as one
 * alert-coloured line and returns false.
 */
#include "terminal/core/connect/SettingsSave.h"

#include "terminal/core/config/uAppConfig.h"

bool SaveSettingsReported(TChannelOutput& output) {
  std::string why;
  if (SaveSettings(&why)) return true;
  output.AddMonitorLine("*** Einstellungen konnten nicht gespeichert werden (settings.ini): " + why + " ***",
                        ThemeColors.ColorMonitorAlert);
  return false;
}

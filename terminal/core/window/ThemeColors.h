#pragma once
// The sixteen colours every line is written with, filled from the named
// theme once when the main window is created, before it writes a line. Colour values are 0x00BBGGRR
// (red in the low byte), the layout the history file stores.
#include <cstdint>
#include <string>
#include <vector>

using TColor = uint32_t;

// What the colour store answers for a line without a colour of its own.
constexpr TColor kNoColor = 0x1FFFFFFF;

struct TThemeColors {
  TColor ColorRxText = 0;
  TColor ColorTxText = 0;
  TColor ColorChannelInfo = 0;
  TColor ColorChannelAlert = 0;
  TColor ColorErrorText = 0;
  TColor ColorChannelBack = 0;
  TColor ColorMonitorBack = 0;
  TColor ColorInputBack = 0;
  TColor ColorInputText = 0;
  TColor ColorTransferText = 0;
  TColor ColorMonitorAlert = 0;
  TColor ColorMonitorText = 0;
  TColor ColorTncNotice = 0;
  TColor ColorSuccessText = 0;
  TColor ColorLogText = 0;
  TColor ColorMonitorInfo = 0;
  bool operator==(const TThemeColors&) const = default;
};

// The colours in use: the standard theme's until the main window applies
// the chosen one.
extern TThemeColors ThemeColors;

// The colours of a theme. The name is compared without the blanks at its
// ends, otherwise exactly, case included; an unknown or empty name gives
// "Standard (VN)".
TThemeColors ThemeColorsFor(const std::string& themeName);

// The name without spaces and tabs at its ends, as ThemeColorsFor reads it.
std::string TrimmedThemeName(const std::string& themeName);

// The names the settings dialog offers, in its order.
const std::vector<std::string>& ThemeNames();

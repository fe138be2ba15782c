#include "terminal/core/window/ThemeColors.h"

#include <array>

namespace {

struct TNamedTheme {
  const char* Name;
  TThemeColors Colors;
};

// Field order as in TThemeColors: RxText, TxText, ChannelInfo, ChannelAlert,
// ErrorText, ChannelBack, MonitorBack, InputBack, InputText, TransferText,
// MonitorAlert, MonitorText, TncNotice, SuccessText, LogText, MonitorInfo.
const std::array<TNamedTheme, 8> kThemes{{
    {"Terminal", {0x00C0FF, 0x00FF00, 0x00A0FF, 0x00FF00, 0x0000FF, 0x000000, 0x000000, 0x000000,
                  0x00C0FF, 0xFF80C0, 0x0000FF, 0x00C0FF, 0x00FF00, 0xFF80C0, 0x008080, 0x00FF00}},
    {"Nord", {0xE9DED8, 0xD8C08F, 0x766DBF, 0xD8C08F, 0x685CBF, 0x40342E, 0x40342E, 0x403C3B,
              0xE9DED8, 0xC6A3B4, 0x685CBF, 0xE9DED8, 0xD8C08F, 0xC6A3B4, 0xB0A89F, 0xD8C08F}},
    {"Cold", {0x202020, 0x006040, 0x602000, 0x006020, 0x0000A0, 0xE8E0D0, 0xE0D8C8, 0xFFF8E8,
              0x202020, 0x600060, 0x0000A0, 0x403020, 0x006020, 0x600060, 0x605040, 0x006020}},
    {"Dark", {0xFFFFFF, 0xFFFF00, 0x8080FF, 0x00FF00, 0x8080FF, 0x000000, 0x101010, 0x101010,
              0xFFFF00, 0xFF00FF, 0x8080FF, 0x00FFFF, 0x00FFFF, 0xFF00FF, 0xC0C0C0, 0x00FF00}},
    {"Light", {0x000000, 0x008000, 0x800000, 0x008000, 0x0000C0, 0xF5F5F5, 0xFAFAFA, 0xFFFBE6,
               0x000000, 0x800080, 0x800000, 0x404040, 0x006000, 0x800080, 0x606060, 0x006000}},
    {"Amber", {0x0080FF, 0x00C0FF, 0x00E0FF, 0x0080FF, 0x00A0FF, 0x000030, 0x000030, 0x000040,
               0x00C0FF, 0xC080FF, 0x00E0FF, 0x0080FF, 0x0060C0, 0xC080FF, 0x004080, 0x0080FF}},
    {"Pastell", {0x00FFFF, 0x0080FF, 0xFFFF00, 0x00FF00, 0x0000FF, 0xFF0000, 0xFFFF00, 0x0080FF,
                 0x0000C0, 0xFF00FF, 0x000080, 0x000000, 0x008000, 0x800080, 0x808080, 0x800000}},
    {"Standard (VN)", {0x000000, 0x008000, 0x000080, 0x008000, 0x0000FF, 0xC0C0C0, 0x800000, 0xF0CAA6,
                       0x000000, 0x800080, 0x8080FF, 0x00FFFF, 0x00FFFF, 0x00FF00, 0xC0C0C0, 0x00FF00}},
}};

}  // namespace

std::string TrimmedThemeName(const std::string& themeName) {
  // A name typed into settings.ini by hand easily keeps a blank at its end.
  const auto first = themeName.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return themeName.substr(first, themeName.find_last_not_of(" \t") - first + 1);
}

TThemeColors ThemeColorsFor(const std::string& themeName) {
  const std::string name = TrimmedThemeName(themeName);
  for (const auto& t : kThemes) {
    if (name == t.Name) return t.Colors;
  }
  return kThemes.back().Colors;
}

// Legible before the window applies its theme; ApplyTheme maps what was
// written in them to the chosen theme.
TThemeColors ThemeColors = kThemes.back().Colors;

const std::vector<std::string>& ThemeNames() {
  static const std::vector<std::string> names{"Standard (VN)", "Terminal", "Nord",  "Cold",
                                              "Dark",          "Light",    "Amber", "Pastell"};
  return names;
}

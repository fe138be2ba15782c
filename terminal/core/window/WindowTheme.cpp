/*
 * Switches the global ThemeColors to the configured theme and repaints the lines already written.
 * Each line's colours are looked up among the old theme's role colours and replaced by the same
 * role's new colour, for every channel buffer and for the monitor. Both pane syncs are then reset
 * so the view redraws everything.
 */
#include "terminal/core/window/WindowTheme.h"

#include "terminal/core/config/uAppConfig.h"

namespace {

using TRole = TColor TThemeColors::*;
using T = TThemeColors;

// The text roles in the order a value is looked up, the pane's own first:
// some themes give two roles one value.
const TRole kChannelText[] = {&T::ColorRxText,       &T::ColorTxText,      &T::ColorChannelInfo,
                              &T::ColorChannelAlert, &T::ColorErrorText,   &T::ColorTransferText,
                              &T::ColorSuccessText,  &T::ColorMonitorAlert, &T::ColorMonitorText,
                              &T::ColorTncNotice,    &T::ColorLogText,     &T::ColorMonitorInfo,
                              &T::ColorInputText};
const TRole kMonitorText[] = {&T::ColorMonitorAlert, &T::ColorMonitorText, &T::ColorTncNotice,
                              &T::ColorMonitorInfo,  &T::ColorLogText,     &T::ColorSuccessText,
                              &T::ColorTransferText, &T::ColorErrorText,   &T::ColorRxText,
                              &T::ColorTxText,       &T::ColorChannelInfo, &T::ColorChannelAlert,
                              &T::ColorInputText};

template <size_t N>
TColor Mapped(TColor value, const TRole (&roles)[N], const T& from, const T& to) {
  // kNoColor is kept, and a colour that matches no role of the old theme also comes back
  // unchanged.
  if (value == kNoColor) return value;
  for (const TRole r : roles) {
    // The first role whose old value equals the colour wins, so the array order decides shared
    // values: if before.ColorRxText equals before.ColorTxText, a channel line gets the new
    // ColorRxText.
    if (from.*r == value) return to.*r;
  }
  return value;
}

template <size_t N>
void Recolor(TTerminalHighlighter& hl, int32_t lines, TRole back, const TRole (&text)[N], const T& from,
             const T& to) {
  // Backgrounds are matched only against the pane's own background role.
  const TRole backRoles[] = {back};
  for (int32_t i = 0; i < lines; ++i) {
    hl.SetLineColors(i, Mapped(hl.GetLineBackground(i), backRoles, from, to),
                     Mapped(hl.GetLineForeground(i), text, from, to));
  }
}

}  // namespace

void ApplyTheme(TVantrelleState& state, IVantrelleView& view) {
  // Copied before ThemeColors is overwritten, because the mapping needs the old values.
  const TThemeColors before = ThemeColors;
  ThemeColors = ThemeColorsFor(AppConfig.ColorTheme.Theme);
  for (auto& ch : state.AllChannels()) {
    Recolor(ch.ChannelHighlighters, static_cast<int32_t>(ch.ChannelBuffers.size()), &T::ColorChannelBack,
            kChannelText, before, ThemeColors);
  }
  Recolor(state.MonitorHighlighter, static_cast<int32_t>(state.MonitorLines.size()), &T::ColorMonitorBack,
          kMonitorText, before, ThemeColors);
  state.MonitorSync.Reset();
  if (state.ValidChannel(state.CurrentChannel)) state.ChannelPaneSync.Reset();
  view.SetPaneColors(ThemeColors.ColorChannelBack, ThemeColors.ColorMonitorBack, ThemeColors.ColorInputBack,
                     ThemeColors.ColorInputText);
  view.UpdateMonitorPane();
  view.UpdateChannelPane();
}

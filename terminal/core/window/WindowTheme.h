#pragma once
// The colour theme of the window: applied once at creation, before any line
// is written.
#include "terminal/core/window/VantrelleState.h"
#include "terminal/core/window/VantrelleView.h"

// ThemeColors := the colours of AppConfig's theme; the panes and the input
// line take their backgrounds and text colour from them. A line already
// written takes the new theme's colour of the role its colour had (where
// two roles share a value, the pane's own role wins).
void ApplyTheme(TVantrelleState& state, IVantrelleView& view);

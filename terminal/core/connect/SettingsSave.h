#pragma once
// Saving settings.ini where a connection or a dialog changed something: a
// save that fails is told in the monitor pane, never thrown.
#include "terminal/core/window/ChannelOutput.h"

// False when settings.ini was not written.
bool SaveSettingsReported(TChannelOutput& output);

#pragma once
// The driver of the stored link kind, made by the window's factory.
#include "terminal/core/session/TerminalDriver.h"
#include "terminal/core/window/ChannelOutput.h"
#include "terminal/core/window/VantrelleState.h"

// The driver for the stored link, when none exists. A kind the factory does
// not know is reported ("[TNC] Unbekannter Transport: N") and leaves the
// driver empty, so the program still starts. A serial line's baud rate
// that the line cannot take, or a Baud in settings.ini that is no number,
// is named in the monitor with the rate used.
void CreateDriver(TVantrelleState& state, const TDriverFactory& factory, TChannelOutput& output);

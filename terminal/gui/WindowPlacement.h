#pragma once
// Where the main window opens: at its stored place, kept within the
// screen's available area (a stored or default place may reach past the
// edge of a smaller screen, or of one that is gone).
#include <QRect>

// wanted moved, and made smaller only where it is larger than available,
// so that it lies within available.
QRect WithinScreen(QRect wanted, QRect available);

#pragma once
// The small dialogs and tool windows stay in their normal state: a
// minimise or maximise is undone at once and the window is centred on the
// screen. One handler for all of them.
class QWidget;

// Watches window for state changes for as long as it lives.
void KeepWindowNormal(QWidget* window);

// Centres window over the middle of parent (or the screen without one).
void CentreOn(QWidget* window, const QWidget* parent);

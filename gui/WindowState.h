#pragma once
// Dialogs and tool windows keep their one size: a minimise or maximise is
// undone at once and the window is centred on its screen. One handler for
// every window of the program.
class QEvent;
class QWidget;

// Watches window for state changes for as long as it lives.
void KeepWindowNormal(QWidget* window);
// The same from a window's own changeEvent; other events are ignored.
void KeepNormalAndCentred(QWidget* window, QEvent* event);
// Centres window over the middle of over (its screen when over is null).
void CentreOn(QWidget* window, const QWidget* over);

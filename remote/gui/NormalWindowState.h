#pragma once
// The mailbox window and the message editor keep their one size: a change
// of the window state (maximised, minimised) is undone at once and the
// window is centred on its screen.
class QEvent;
class QWidget;

// Call from changeEvent; does nothing for other events.
void KeepNormalAndCentred(QWidget* window, QEvent* event);
// Centres window over owner, or on the screen without an owner.
void CentreOver(QWidget* window, const QWidget* owner);

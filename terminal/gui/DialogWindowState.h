#pragma once
// The small dialogs never stay minimised or maximised: a change of the
// window state is undone at once and the window is centred on the screen.
class QWidget;

void KeepDialogInNormalState(QWidget* dialog);
// Centres w over the centre of over (the screen when over is null).
void CentreWindow(QWidget* w, const QWidget* over);

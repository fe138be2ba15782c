/*
 * An event filter, owned by the dialog it watches, resets any minimised, maximised or full-screen
 * state to normal and recentres the window on its screen through CentreWindow.
 */
#include "terminal/gui/DialogWindowState.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {

class TNormalStateKeeper : public QObject {
public:
  using QObject::QObject;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::WindowStateChange) {
      auto* w = static_cast<QWidget*>(watched);
      if (w->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)) {
        w->setWindowState(Qt::WindowNoState);
        CentreWindow(w, nullptr);
      }
    }
    // Returning false lets the event still reach the dialog.
    return false;
  }
};

}  // namespace

void KeepDialogInNormalState(QWidget* dialog) { dialog->installEventFilter(new TNormalStateKeeper(dialog)); }

void CentreWindow(QWidget* w, const QWidget* over) {
  QRect area;
  if (over) area = over->frameGeometry();
  else if (const QScreen* s = w->screen() ? w->screen() : QGuiApplication::primaryScreen()) area = s->availableGeometry();
  // With neither a widget nor a screen to centre on, the window stays where it is.
  if (area.isEmpty()) return;
  QRect g = w->frameGeometry();
  g.moveCenter(area.center());
  w->move(g.topLeft());
}

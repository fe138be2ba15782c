/*
 * Keeps small windows out of the minimised, maximised and full-screen states with an event filter
 * owned by each window, and centres windows over a parent or over their screen's available area.
 * The filter acts only on WindowStateChange and never swallows an event.
 */
#include "terminal/gui/NormalWindowState.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace {

void CentreOnScreen(QWidget* w) {
  // A window not yet shown may have no screen; the primary screen stands in, and with no screen at
  // all the window stays where it is.
  const QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  QRect r = w->frameGeometry();
  r.moveCenter(screen->availableGeometry().center());
  w->move(r.topLeft());
}

class TNormalStateFilter final : public QObject {
public:
  using QObject::QObject;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::WindowStateChange) {
      auto* w = static_cast<QWidget*>(watched);
      if (w->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)) {
        // Undone after the window manager has finished its change.
        QTimer::singleShot(0, w, [w] {
          w->setWindowState(Qt::WindowNoState);
          CentreOnScreen(w);
        });
      }
    }
    // Returning false lets the window handle the state change as well.
    return false;
  }
};

}  // namespace

// The filter's parent is the window, so it is deleted along with it.
void KeepWindowNormal(QWidget* window) { window->installEventFilter(new TNormalStateFilter(window)); }

void CentreOn(QWidget* window, const QWidget* parent) {
  if (!parent) {
    CentreOnScreen(window);
    return;
  }
  // Only the window's own size is centred, not its frame, over the parent's frame.
  QRect r(QPoint(0, 0), window->size());
  r.moveCenter(parent->frameGeometry().center());
  window->move(r.topLeft());
}

#include "gui/WindowState.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace {

class TNormalStateFilter final : public QObject {
public:
  using QObject::QObject;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    KeepNormalAndCentred(static_cast<QWidget*>(watched), event);
    return false;
  }
};

}  // namespace

void KeepWindowNormal(QWidget* window) { window->installEventFilter(new TNormalStateFilter(window)); }

void KeepNormalAndCentred(QWidget* window, QEvent* event) {
  if (event->type() != QEvent::WindowStateChange) return;
  if (!(window->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))) return;
  // Changing the state from inside its own change event is not honoured by
  // every window system; one turn of the event loop later it is.
  QTimer::singleShot(0, window, [window] {
    window->setWindowState(Qt::WindowNoState);
    CentreOn(window, nullptr);
  });
}

void CentreOn(QWidget* window, const QWidget* over) {
  QRect area;
  if (over) area = over->frameGeometry();
  else if (const QScreen* s = window->screen() ? window->screen() : QGuiApplication::primaryScreen())
    area = s->availableGeometry();
  if (area.isEmpty()) return;
  window->move(area.left() + (area.width() - window->width()) / 2, area.top() + (area.height() - window->height()) / 2);
}

/*
 * Keeps a window in its normal state and places it centrally, either on its screen or over an
 * owner's frame. KeepNormalAndCentred reacts only to window state changes, undoing a maximise or
 * minimise and then recentring. CentreOver does the same placing for a window about to be shown.
 */
#include "remote/gui/NormalWindowState.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {

QRect ScreenOf(const QWidget* w) {
  const QScreen* s = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
  // Without any screen, a 1024×768 area at the origin is taken, so centring still has numbers to
  // work with.
  return s ? s->geometry() : QRect(0, 0, 1024, 768);
}

}  // namespace

void KeepNormalAndCentred(QWidget* window, QEvent* event) {
  if (event->type() != QEvent::WindowStateChange) return;
  if (window->windowState() == Qt::WindowNoState) return;
  window->setWindowState(Qt::WindowNoState);
  const QRect screen = ScreenOf(window);
  // For example, a 920×575 window on a 1920×1080 screen at 0,0 moves to (500, 252), since integer
  // division drops the half pixel.
  window->move(screen.x() + (screen.width() - window->width()) / 2,
               screen.y() + (screen.height() - window->height()) / 2);
}

void CentreOver(QWidget* window, const QWidget* owner) {
  const QRect area = owner ? owner->frameGeometry() : ScreenOf(window);
  window->move(area.x() + (area.width() - window->width()) / 2,
               area.y() + (area.height() - window->height()) / 2);
}

#include "tools/gui/ToolDialogs.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace {
TToolMessageHook& Hook() {
  static TToolMessageHook hook;
  return hook;
}
}  // namespace

void SetToolMessageHook(TToolMessageHook hook) { Hook() = std::move(hook); }

bool ToolMessage(QWidget* parent, TToolMessageKind kind, const QString& title, const QString& text) {
  if (Hook()) return Hook()(kind, text);
  switch (kind) {
    case TToolMessageKind::Question:
      return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
             QMessageBox::Yes;
    case TToolMessageKind::Warning:
      QMessageBox::warning(parent, title, text);
      return true;
    default:
      QMessageBox::information(parent, title, text);
      return true;
  }
}

void KeepNormalAndCentred(QWidget* window, QEvent* event) {
  if (event->type() != QEvent::WindowStateChange) return;
  if (!(window->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))) return;
  // Changing the state from inside its own change event is not honoured by
  // every window system; one turn of the event loop later it is.
  QTimer::singleShot(0, window, [window] {
    window->setWindowState(Qt::WindowNoState);
    CentreOver(window, nullptr);
  });
}

void CentreOver(QWidget* window, QWidget* over) {
  QRect area;
  if (over) area = over->frameGeometry();
  else if (QScreen* s = window->screen() ? window->screen() : QGuiApplication::primaryScreen()) area = s->geometry();
  if (area.isEmpty()) return;
  window->move(area.left() + (area.width() - window->width()) / 2, area.top() + (area.height() - window->height()) / 2);
}

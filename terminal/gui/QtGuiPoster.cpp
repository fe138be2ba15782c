#include "terminal/gui/QtGuiPoster.h"

#include <QMetaObject>
#include <cstdio>
#include <exception>

TQtGuiPoster::TQtGuiPoster(QObject* dispatcher) : Dispatcher(dispatcher) {}

void TQtGuiPoster::Post(std::function<void()> fn) {
  if (!Dispatcher) return;
  QMetaObject::invokeMethod(
      Dispatcher,
      [fn = std::move(fn)] {
        // Nothing may leave a callable and unwind through the event loop.
        try {
          fn();
        } catch (const std::exception& e) {
          std::fprintf(stderr, "vantrelle: %s\n", e.what());
        } catch (...) {
          std::fprintf(stderr, "vantrelle: unknown error in posted call\n");
        }
      },
      Qt::QueuedConnection);
}

#pragma once
// The GUI poster of the running program: callables posted from any thread
// run on the GUI thread through Qt's queued invocation, in posting order.
#include "common/GuiPoster.h"

#include <QObject>

class TQtGuiPoster final : public IGuiPoster {
public:
  // dispatcher lives on the GUI thread and must outlive every driver or
  // query that posts through this poster (the program uses the application
  // object). A QPointer would not help here: it is not safe to read from a
  // worker thread while the GUI thread destroys its object.
  explicit TQtGuiPoster(QObject* dispatcher);
  void Post(std::function<void()> fn) override;

private:
  QObject* const Dispatcher;
};

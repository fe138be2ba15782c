#pragma once
// The GUI poster of the running program: callables posted from any thread
// run on the GUI thread through Qt's queued invocation, in posting order.
#include "common/GuiPoster.h"

#include <QObject>
#include <QPointer>

class TQtGuiPoster final : public IGuiPoster {
public:
  // dispatcher must live on the GUI thread for as long as posts may come.
  explicit TQtGuiPoster(QObject* dispatcher);
  void Post(std::function<void()> fn) override;

private:
  QPointer<QObject> Dispatcher;
};

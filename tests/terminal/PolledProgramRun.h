#pragma once
// The whole program run as main() runs it, for the checks that start it
// offscreen and look at it from outside: once the window is shown, Shown
// runs; then every 20 ms Done is asked, and when it says so, Closing runs
// and the window is closed, which ends the run.
#include "terminal/gui/ProgramBody.h"
#include "terminal/gui/uVantrelle.h"

#include <QObject>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>

struct TPolledRun {
  std::function<void(TVantrelleForm&)> Shown;
  std::function<bool(TVantrelleForm&)> Done;
  std::function<void(TVantrelleForm&)> Closing;
  // Instead of the message box of a refused start (empty: the box).
  std::function<void(const std::string& text)> StartRefused;
};

inline int RunProgramPolled(const TPolledRun& run) {
  TRunHooks hooks;
  hooks.OnStartRefused = run.StartRefused;
  hooks.OnShown = [&run](QWidget* w) {
    auto* form = static_cast<TVantrelleForm*>(w);
    if (run.Shown) run.Shown(*form);
    auto* timer = new QTimer(w);
    QObject::connect(timer, &QTimer::timeout, w, [&run, form, timer] {
      if (!run.Done(*form)) return;
      timer->stop();
      if (run.Closing) run.Closing(*form);
      form->close();
    });
    timer->start(20);
  };
  std::string name = "vantrelle";
  char* argv[] = {name.data(), nullptr};
  return RunVantrelle(1, argv, &hooks);
}

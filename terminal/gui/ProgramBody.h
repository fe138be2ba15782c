#pragma once
// What runs from the start of the process to its end: configuration,
// single-instance test, windows, event loop, and the stop order.
#include <functional>

class QWidget;

struct TRunHooks {
  // Called once the main window is shown (start-up measurements, tests).
  std::function<void(QWidget* mainWindow)> OnShown;
};

int RunVantrelle(int argc, char** argv, const TRunHooks* hooks = nullptr);

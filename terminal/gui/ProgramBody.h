#pragma once
// What runs from the start of the process to its end: configuration,
// single-instance test, windows, event loop, and the stop order.
#include <functional>
#include <string>

class QWidget;

struct TRunHooks {
  // Called once the main window is shown (start-up measurements, tests).
  std::function<void(QWidget* mainWindow)> OnShown;
  // Where Qt's German catalogue is looked for instead of Qt's own folder
  // (empty: Qt's folder).
  std::string QtTranslationsDir;
};

int RunVantrelle(int argc, char** argv, const TRunHooks* hooks = nullptr);

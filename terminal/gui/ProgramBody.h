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
  // Called instead of the message box when the start stops because the
  // single-instance lock cannot be taken (tests); gets the German text.
  std::function<void(const std::string& text)> OnStartRefused;
};

int RunVantrelle(int argc, char** argv, const TRunHooks* hooks = nullptr);

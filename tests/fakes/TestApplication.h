#pragma once
// The one QApplication of a test program, made at the first call under the
// name given there. Never destroyed: tearing Qt down among the exit-time
// statics crashes.
#include <QApplication>
#include <string>

inline QApplication& TestApplication(const char* programName) {
  static int argc = 1;
  static std::string name = programName;
  static char* argv[] = {name.data(), nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

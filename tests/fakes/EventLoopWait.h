#pragma once
// What the whole-program tests share: one QApplication per test binary and
// a wait that turns the event loop until a condition holds (real time, so
// the limits are generous; the short sleep keeps the wait from spinning).
#include <QApplication>
#include <chrono>
#include <functional>
#include <thread>

inline QApplication& TestApplication() {
  static int argc = 1;
  static char name[] = "vantrelle_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

inline bool RunEventsUntil(const std::function<bool()>& pred, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

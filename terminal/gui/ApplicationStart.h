#pragma once
// The application object, made only where Qt can show a window. Without a
// display (a start from ssh, an autostart before X) Qt's platform cannot
// start, and Qt ends the process from inside the application's constructor
// with abort(): a core dump and exit code 134, and nothing said but Qt's
// advice to reinstall. That end becomes a German line on standard error
// naming the display and Qt's reason, and exit code kNoDisplayExitCode.
// Whatever the window would have to tell (leftovers of a cut write or
// reception) is only touched once this has returned.
#include <QApplication>
#include <memory>

constexpr int kNoDisplayExitCode = 1;

// argc must outlive the application (Qt keeps a reference to it). Does not
// return when Qt cannot start its platform.
std::unique_ptr<QApplication> CreateApplicationOrEnd(int& argc, char** argv);

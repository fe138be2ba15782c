#include "terminal/gui/ApplicationStart.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

QtMessageHandler QtsOwnHandler = nullptr;

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// Where Qt was to show its windows, as the environment says.
std::string DisplayNamed() {
  std::string s = Env("DISPLAY").empty() ? "DISPLAY ist nicht gesetzt" : "DISPLAY=" + Env("DISPLAY");
  if (!Env("WAYLAND_DISPLAY").empty()) s += ", WAYLAND_DISPLAY=" + Env("WAYLAND_DISPLAY");
  if (!Env("QT_QPA_PLATFORM").empty()) s += ", QT_QPA_PLATFORM=" + Env("QT_QPA_PLATFORM");
  return s;
}

// Qt's reason without its advice to reinstall, which does not help here.
std::string FirstSentence(const QString& message) {
  std::string s = message.toStdString();
  const size_t end = s.find_first_of(".\n");
  return end == std::string::npos ? s : s.substr(0, end);
}

// Qt ends the process after a fatal message; this one ends it first. Qt's
// warnings before it (which display could not be reached) stay as Qt
// prints them.
void OnQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type != QtFatalMsg) {
    if (QtsOwnHandler) QtsOwnHandler(type, context, message);
    else std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    return;
  }
  const std::string text = "vantrelle: Keine Anzeige erreichbar (" + DisplayNamed() + "; Qt: " + FirstSentence(message) +
                           ") - Vantrelle startet nicht; nichts wurde entfernt oder umbenannt.\n";
  std::fflush(nullptr);
  const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
  (void)n;
  // Inside the application's constructor: no destructor may run now.
  ::_exit(kNoDisplayExitCode);
}

}  // namespace

std::unique_ptr<QApplication> CreateApplicationOrEnd(int& argc, char** argv) {
  QtsOwnHandler = qInstallMessageHandler(OnQtMessage);
  auto app = std::make_unique<QApplication>(argc, argv);
  qInstallMessageHandler(QtsOwnHandler);
  return app;
}

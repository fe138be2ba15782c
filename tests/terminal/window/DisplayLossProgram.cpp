// The whole program as main() runs it, for the display-loss check, which
// starts it on an X display of its own and takes the display away. The
// one argument is the periodic save's interval in milliseconds, so the
// check need not wait the minute of a real run.
#include "terminal/gui/ProgramBody.h"
#include "terminal/gui/uVantrelle.h"

#include <QWidget>
#include <cstdlib>

int main(int argc, char** argv) {
  const int intervalMs = argc > 1 ? std::atoi(argv[1]) : 0;
  TRunHooks hooks;
  hooks.OnShown = [intervalMs](QWidget* w) {
    if (intervalMs > 0) static_cast<TVantrelleForm*>(w)->SetPeriodicSaveInterval(intervalMs);
  };
  char* args[] = {argv[0], nullptr};
  return RunVantrelle(1, args, &hooks);
}

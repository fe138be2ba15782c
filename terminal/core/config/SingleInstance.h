#pragma once
// One instance per user: an exclusive flock on $HOME/.vantrelle.lock held
// for the whole run. A crashed run's lock is released by the kernel, so a
// lock file left behind never blocks the next start.
#include <string>

// True when an argument after the program name begins with "--type=": such
// a run skips the single-instance test.
bool IsSecondaryProcess(int argc, char** argv);

// Takes the lock. False only when another process holds it; a lock file that
// cannot be opened lets the run go on without a lock.
bool CheckSingleInstance();

// Releases and closes the lock, when this run holds one.
void ReleaseSingleInstance();

// The descriptor of the held lock, or -1.
int LockDescriptor();

// Asks the window manager to raise the running instance ("wmctrl -a
// Vantrelle"); failures are ignored.
void ActivateRunningInstance();

// HOME + "/.vantrelle.lock".
std::string LockFilePath();

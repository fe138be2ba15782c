#pragma once
// One instance per user: an exclusive flock on DataDir/.vantrelle.lock held
// for the whole run. A crashed run's lock is released by the kernel, so a
// lock file left behind never blocks the next start. The lock lives in the
// data folder it protects, so a home folder that may not be written to
// still has one lock for its data.
#include <string>

// True when an argument after the program name begins with "--type=": such
// a run skips the single-instance test.
bool IsSecondaryProcess(int argc, char** argv);

enum class TInstanceLock {
  Taken,          // this run holds the lock
  HeldElsewhere,  // another instance runs
  Failed,         // the lock cannot be created or taken: no start
};

// Takes the lock. A lock that cannot be created or taken counts as no
// protection at all, so the start stops: why (when given) gets a German
// text naming the path and the reason.
TInstanceLock TakeSingleInstanceLock(std::string* why = nullptr);

// Releases and closes the lock, when this run holds one.
void ReleaseSingleInstance();

// The descriptor of the held lock, or -1.
int LockDescriptor();

// Asks the window manager to raise the running instance ("wmctrl -a
// Vantrelle"); failures are ignored.
void ActivateRunningInstance();

// DataDir + ".vantrelle.lock" (the folder names are computed first when
// they are not yet).
std::string LockFilePath();

#pragma once
// The processor time the calling thread has used, in milliseconds. Unlike
// wall time, no other process on a loaded machine can inflate it, so cost
// limits in tests are checked on it.
#include <ctime>

inline double ThreadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

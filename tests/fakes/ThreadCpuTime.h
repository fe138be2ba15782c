#pragma once
// The processor time the calling thread has used, in milliseconds. Unlike
// wall time, no other process on a loaded machine can inflate it, so cost
// limits in tests are checked on it.
#include <cstdio>
#include <ctime>

inline double ThreadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// The time the calling thread has spent ready to run but waiting for a
// processor, in milliseconds (the kernel's scheduler statistics; 0 where the
// kernel keeps none). A wall-time gap less this wait is what the thread
// itself spent working or sleeping, which other processes cannot inflate.
inline double ThreadRunQueueWaitMs() {
  std::FILE* f = std::fopen("/proc/thread-self/schedstat", "r");
  if (!f) return 0;
  unsigned long long runNs = 0, waitNs = 0;
  const int got = std::fscanf(f, "%llu %llu", &runNs, &waitNs);
  std::fclose(f);
  return got == 2 ? static_cast<double>(waitNs) / 1e6 : 0;
}

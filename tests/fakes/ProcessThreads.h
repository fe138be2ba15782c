#pragma once
// This process's threads as /proc shows them, for the tests and benchmarks
// that count what the program's own threads do (the fakes run in the same
// process and are told apart by their thread ids).
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <set>
#include <string>

namespace process_threads {

inline std::string TaskPath(int tid) { return "/proc/self/task/" + std::to_string(tid); }

// Thread ids alive now.
inline std::set<int> Ids() {
  std::set<int> out;
  if (DIR* d = ::opendir("/proc/self/task")) {
    while (dirent* e = ::readdir(d))
      if (e->d_name[0] != '.') out.insert(std::atoi(e->d_name));
    ::closedir(d);
  }
  return out;
}

inline std::string Name(int tid) {
  std::ifstream in(TaskPath(tid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

// Time on a CPU in seconds, from schedstat's nanoseconds (the tick counts
// of stat are 10 ms coarse); 0 for a thread that is gone.
inline double CpuSeconds(int tid) {
  std::ifstream sched(TaskPath(tid) + "/schedstat");
  unsigned long long ns = 0;
  return (sched >> ns) ? static_cast<double>(ns) / 1e9 : 0.0;
}

// Times the thread went to sleep by itself (its wake-ups); -1 when gone.
inline long long VoluntarySwitches(int tid) {
  std::ifstream in(TaskPath(tid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::atoll(line.c_str() + 24);
  return -1;
}

}  // namespace process_threads

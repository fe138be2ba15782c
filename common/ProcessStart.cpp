/*
 * posix_spawnp starts the program with program and args as argv, stdin, stdout and stderr on
 * /dev/null, and a new process group. A detached thread then waits for the child and runs onExit.
 * StartDetachedProcess is the same call without a callback.
 */
#include "common/ProcessStart.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

bool StartWatchedProcess(const std::string& program, const std::vector<std::string>& args,
                         std::function<void()> onExit) {
  if (program.empty()) return false;
  std::vector<std::string> argvStore;
  argvStore.reserve(args.size() + 1);
  argvStore.push_back(program);
  argvStore.insert(argvStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv[0] is the program as given. The pointers point into argvStore, which outlives the spawn
  // call.
  for (auto& a : argvStore) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  if (posix_spawn_file_actions_init(&fa) != 0) return false;
  // These opens run in the child before exec and replace descriptors 0, 1 and 2.
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Its own process group, so a terminal's Ctrl-C for us does not reach it.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  // Process group 0 makes the child lead a new group whose id is its own pid.
  posix_spawnattr_setpgroup(&attr, 0);

  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, program.c_str(), &fa, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  // posix_spawnp returns an error number rather than setting errno. A nonzero result means there
  // is no child, so no reaper thread starts.
  if (rc != 0) return false;

  // Reap it whenever it ends, so no zombie is left behind.
  std::thread([pid, onExit = std::move(onExit)] {
    int status = 0;
    // waitpid is retried only when a signal interrupts it. Any other failure ends the wait, and
    // onExit still runs.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (onExit) onExit();
  }).detach();
  return true;
}

bool StartDetachedProcess(const std::string& program, const std::vector<std::string>& args) {
  return StartWatchedProcess(program, args, nullptr);
}

/*
 * Plays a sound file by starting an external player, with at most one player per file name at a
 * time. StartWatchedProcess spawns the program with its standard streams on /dev/null and in a new
 * process group, then a detached thread waits for it and calls onExit. TSoundPlayer keeps the
 * names now playing in a set shared under a mutex. The exit callback holds only a weak pointer, so
 * a player destroyed first is left untouched.
 */
#include "terminal/core/SoundPlayer.h"

#include "terminal/core/uAppConfig.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

bool StartWatchedProcess(const std::string& program, const std::vector<std::string>& args,
                         std::function<void()> onExit) {
  if (program.empty()) return false;
  std::vector<std::string> store{program};
  store.insert(store.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : store) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  if (posix_spawn_file_actions_init(&fa) != 0) return false;
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  // A process group of 0 makes the child lead a new group of its own, so signals sent to the
  // terminal's group do not reach it.
  posix_spawnattr_setpgroup(&attr, 0);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, program.c_str(), &fa, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return false;

  std::thread([pid, onExit = std::move(onExit)] {
    int status = 0;
    // waitpid is retried when a signal interrupts it; waiting also reaps the child.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (onExit) onExit();
  }).detach();
  return true;
}

struct TSoundPlayer::TRunning {
  std::mutex M;
  std::set<std::string> Files;
};

TSoundPlayer::TSoundPlayer(TLauncher launcher)
    : Launcher(std::move(launcher)), Running(std::make_shared<TRunning>()) {}

void TSoundPlayer::PlaySound(const std::string& fileName) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(fileName, ec)) return;
  {
    std::lock_guard<std::mutex> lock(Running->M);
    // A second request for a file that is still playing is dropped.
    if (!Running->Files.insert(fileName).second) return;
  }
  std::weak_ptr<TRunning> running = Running;
  auto done = [running, fileName] {
    if (auto r = running.lock()) {
      std::lock_guard<std::mutex> lock(r->M);
      r->Files.erase(fileName);
    }
  };
  // Without a launcher, or when the start fails, the name is removed again so a later call may
  // retry.
  if (!Launcher || !Launcher("aplay", {"-q", fileName}, done)) {
    std::lock_guard<std::mutex> lock(Running->M);
    Running->Files.erase(fileName);
  }
}

void PlaySound(const std::string& fileName) {
  static TSoundPlayer player;
  player.PlaySound(fileName);
}

std::string SoundPath(const std::string& name) { return AppDir + "sounds/" + name; }

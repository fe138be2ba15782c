/*
 * Starts a player process for a sound file through the launcher and keeps the set of files whose
 * player still runs, so a second request for the same file is dropped until the first player
 * exits.
 */
#include "terminal/core/window/SoundPlayer.h"

#include "terminal/core/config/uAppConfig.h"

#include <filesystem>
#include <mutex>
#include <set>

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
    // The insert fails for a file already in the set: that file's player still runs.
    if (!Running->Files.insert(fileName).second) return;
  }
  // A weak pointer, so an exit callback that comes after the player is gone does nothing.
  std::weak_ptr<TRunning> running = Running;
  auto done = [running, fileName] {
    if (auto r = running.lock()) {
      std::lock_guard<std::mutex> lock(r->M);
      r->Files.erase(fileName);
    }
  };
  // With no launcher or a failed start, the entry is removed at once; otherwise that file could
  // never play again.
  if (!Launcher || !Launcher("aplay", {"-q", fileName}, done)) {
    std::lock_guard<std::mutex> lock(Running->M);
    Running->Files.erase(fileName);
  }
}

void PlaySound(const std::string& fileName) {
  // One player for the whole program, built on the first call.
  static TSoundPlayer player;
  player.PlaySound(fileName);
}

std::string SoundPath(const std::string& name) { return AppDir + "sounds/" + name; }

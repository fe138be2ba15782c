#pragma once
// Plays sound files from the program's sounds folder with "aplay -q FILE",
// without waiting. One player runs per file at a time: a station that sends
// many packets in a row gets one click, not a pile of players.
#include "common/ProcessStart.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>


class TSoundPlayer {
public:
  using TLauncher = std::function<bool(const std::string& program, const std::vector<std::string>& args,
                                       std::function<void()> onExit)>;
  explicit TSoundPlayer(TLauncher launcher = StartWatchedProcess);

  // Nothing when the file does not exist or its player still runs; a
  // failure to start is silent.
  void PlaySound(const std::string& fileName);

private:
  struct TRunning;
  TLauncher Launcher;
  std::shared_ptr<TRunning> Running;  // shared with the reaper threads
};

// The program's player.
void PlaySound(const std::string& fileName);

// AppDir + "sounds/" + name.
std::string SoundPath(const std::string& name);

#pragma once
// Starts an external program (wmctrl, aplay, the desktop opener) without a
// shell: the arguments go to it as they are, so no text from a station or a
// file can turn into a command. Standard streams go to /dev/null, no
// descriptor of ours is inherited, and the caller does not wait.
#include <functional>
#include <string>
#include <vector>

// program is looked up on PATH when it holds no "/". Returns false when the
// program could not be started; the child is reaped in the background.
bool StartDetachedProcess(const std::string& program, const std::vector<std::string>& args);

// The same, and onExit runs on the reaper thread once the program has
// ended. False when it could not be started; onExit is then not called.
bool StartWatchedProcess(const std::string& program, const std::vector<std::string>& args,
                         std::function<void()> onExit);

// The whole program on a real X display (Xvfb, Qt's xcb platform) against
// FakeTnc, as a user meets a crashed desktop: DL1ABC links and sends its
// lines, DL2XYZ is heard, the periodic save comes by (its interval made
// short for the check), then the X server is killed; Qt ends the program
// at once ("The X11 connection broke") and no close runs. The same with the
// program killed outright. What the program wrote while it ran is there:
// qso.json holds the station's lines, mhlist.ini the station heard,
// settings.ini the linked station. Skipped, with the reason, where no Xvfb
// can be started. What the program said on its way out and the times go to
// the test's output.
#include "common/AtomicFile.h"
#include "terminal/core/config/uAppConfig.h"
#include "terminal/core/connect/MHeardList.h"
#include "terminal/core/window/HistoryStart.h"
#include "tests/fakes/FakeTnc.h"
#include "tests/fakes/TempDir.h"
#include "tests/fakes/WholeProgramConfig.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// The periodic save's interval in the program under test.
constexpr int kSaveIntervalMs = 1000;
constexpr int kWaitMs = 120000;

using TSteady = std::chrono::steady_clock;
long long MsSince(TSteady::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(TSteady::now() - t).count();
}

std::string Read(const std::string& path) {
  std::string s;
  ReadWholeFile(path, s);
  return s;
}

// Polls pred every 50 ms until it holds or timeoutMs have passed.
bool WaitFor(const std::function<bool()>& pred, int timeoutMs) {
  const auto start = TSteady::now();
  while (!pred()) {
    if (MsSince(start) > timeoutMs) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// A child process, killed and reaped at the end unless it ended before.
class TChild {
public:
  TChild() = default;
  TChild(const TChild&) = delete;
  TChild& operator=(const TChild&) = delete;
  ~TChild() {
    if (Pid > 0 && !Ended) {
      ::kill(Pid, SIGKILL);
      ::waitpid(Pid, nullptr, 0);
    }
  }
  // argv[0] is looked up in PATH; fd 3 of the child is extraFd when given,
  // its output goes to outFile (or /dev/null).
  bool Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int extraFd,
             const std::string& outFile, int* error) {
    std::vector<char*> args, envp;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    const char* out = outFile.empty() ? "/dev/null" : outFile.c_str();
    posix_spawn_file_actions_addopen(&fa, 1, out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    if (extraFd >= 0) posix_spawn_file_actions_adddup2(&fa, extraFd, 3);
    const int rc = posix_spawnp(&Pid, args[0], &fa, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) {
      Pid = -1;
      *error = rc;
    }
    return rc == 0;
  }
  // Whether it ended within timeoutMs; its wait status then in Status.
  bool WaitEnd(int timeoutMs) {
    return WaitFor([this] {
      if (Ended) return true;
      const pid_t r = ::waitpid(Pid, &Status, WNOHANG);
      Ended = r == Pid;
      return Ended;
    }, timeoutMs);
  }
  void Kill(int sig) { ::kill(Pid, sig); }
  std::string Describe() const {
    if (!Ended) return "still running";
    if (WIFEXITED(Status)) return "exit code " + std::to_string(WEXITSTATUS(Status));
    if (WIFSIGNALED(Status)) return std::string("signal ") + strsignal(WTERMSIG(Status));
    return "ended";
  }
  pid_t Pid = -1;
  bool Ended = false;
  int Status = 0;
};

std::vector<std::string> EnvironmentWith(const std::vector<std::string>& set) {
  std::vector<std::string> out;
  auto overridden = [&](const std::string& entry) {
    for (const auto& s : set) {
      if (entry.compare(0, s.find('=') + 1, s, 0, s.find('=') + 1) == 0) return true;
    }
    return entry.rfind("WAYLAND_DISPLAY=", 0) == 0;
  };
  for (char** e = environ; *e; ++e) {
    if (!overridden(*e)) out.emplace_back(*e);
  }
  out.insert(out.end(), set.begin(), set.end());
  return out;
}

// An X server of the check's own on the first free display.
class TXvfb {
public:
  // Empty when started, else why not.
  std::string Start(const std::string& log) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::string("no pipe: ") + std::strerror(errno);
    int error = 0;
    const bool spawned = Server.Spawn({"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "1400x900x24"},
                                      EnvironmentWith({}), fds[1], log, &error);
    ::close(fds[1]);
    if (!spawned) {
      ::close(fds[0]);
      return std::string("Xvfb cannot be started: ") + std::strerror(error) + " (Debian package xvfb)";
    }
    // Xvfb writes the display's number once it takes connections.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    const auto start = TSteady::now();
    while (number.find('\n') == std::string::npos && MsSince(start) < 30000) {
      if (::poll(&p, 1, 500) <= 0) continue;
      char buf[32];
      const ssize_t n = ::read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      number.append(buf, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    if (number.find('\n') == std::string::npos) return "Xvfb gave no display (see " + log + ")";
    Display = std::stoi(number);
    return {};
  }
  // As a crashed X server: no goodbye to its clients.
  void Crash() {
    Server.Kill(SIGKILL);
    Server.WaitEnd(kWaitMs);
    RemoveItsFiles();
  }
  ~TXvfb() {
    if (Display >= 0 && !Server.Ended) {
      Server.Kill(SIGKILL);
      Server.WaitEnd(kWaitMs);
    }
    RemoveItsFiles();
  }
  int Display = -1;

private:
  // A killed server leaves its lock and socket.
  void RemoveItsFiles() {
    if (Display < 0) return;
    std::error_code ec;
    std::filesystem::remove("/tmp/.X" + std::to_string(Display) + "-lock", ec);
    std::filesystem::remove("/tmp/.X11-unix/X" + std::to_string(Display), ec);
  }
  TChild Server;
};

bool HistoryHolds(const std::vector<std::string>& lines) {
  const std::string json = Read(HistoryFilePath());
  for (const auto& l : lines) {
    if (json.find(l) == std::string::npos) return false;
  }
  return true;
}

// How the run ends: no close runs either way.
enum class TEnd { DisplayKilled, ProgramKilled };

// One run of the program to its end; the reason when no X server could be
// started for it, else empty.
std::string RunSessionAndEnd(TEnd how) {
  TTempDir work;
  TXvfb x;
  if (std::string why = x.Start(work.File("xvfb.log")); !why.empty()) return why;

  TFakeTnc tnc;
  EXPECT_TRUE(tnc.Start());
  const std::string home = work.File("home");
  std::filesystem::create_directories(home);
  ConfigureForFakeTnc(home, tnc.Path());
  AppConfig.Terminal.MaxChannels = 2;
  AppConfig.Terminal.SoundEnabled = false;
  EXPECT_TRUE(SaveSettings());

  const std::string runtime = work.File("runtime");
  std::filesystem::create_directories(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  const std::string output = work.File("program.out");
  TChild program;
  int error = 0;
  if (!program.Spawn({VANTRELLE_DISPLAY_LOSS_PROGRAM, std::to_string(kSaveIntervalMs)},
                     EnvironmentWith({"HOME=" + home, "DISPLAY=:" + std::to_string(x.Display), "QT_QPA_PLATFORM=xcb",
                                      "XDG_RUNTIME_DIR=" + runtime,
                                      // An end without a close leaves everything allocated.
                                      "ASAN_OPTIONS=detect_leaks=0"}),
                     -1, output, &error)) {
    ADD_FAILURE() << std::strerror(error);
    return {};
  }

  // The window is up and has opened the link.
  if (!tnc.WaitUntil([](const TFakeTncEngine& e) { return e.InHostmode() && e.PollCount(255) > 2; }, kWaitMs)) {
    ADD_FAILURE() << "no link opened: " << Read(output);
    return {};
  }
  tnc.With([](TFakeTncEngine& e) { e.RemoteConnect(1, "DL1ABC"); });
  // Greeted: the link stands in the window.
  if (!tnc.WaitUntil([](const TFakeTncEngine& e) { return !e.Infos(1).empty(); }, kWaitMs)) {
    ADD_FAILURE() << "not greeted: " << Read(output);
    return {};
  }
  const std::vector<std::string> lines = {"Guten Abend aus Kassel", "Das Wetter ist gut", "Bis morgen 73"};
  const auto sent = TSteady::now();
  tnc.With([&](TFakeTncEngine& e) {
    for (const auto& l : lines) e.QueueData(1, l + "\r");
    e.QueueMonitor("fm DL2XYZ to CQ ctl UI^ pid F0", "cq cq de DL2XYZ");
  });
  // The periodic save has come by since.
  const bool saved = WaitFor(
      [&] { return HistoryHolds(lines) && Read(MHeardFilePath()).find("DL2XYZ=") != std::string::npos; }, kWaitMs);
  const long long savedAfterMs = MsSince(sent);
  if (!saved) {
    ADD_FAILURE() << "qso.json:\n" << Read(HistoryFilePath()) << "\nmhlist.ini:\n" << Read(MHeardFilePath());
    return {};
  }

  const auto ending = TSteady::now();
  if (how == TEnd::DisplayKilled) x.Crash();
  else program.Kill(SIGKILL);
  if (!program.WaitEnd(kWaitMs)) {
    ADD_FAILURE() << "the program runs on";
    return {};
  }
  const long long endedAfterMs = MsSince(ending);
  const std::string said = Read(output);
  std::printf("lines in qso.json %lld ms after they were sent (save interval %d ms)\n", savedAfterMs, kSaveIntervalMs);
  std::printf("the program ended after %lld ms with %s, saying:\n%s\n", endedAfterMs, program.Describe().c_str(),
              said.c_str());
  if (how == TEnd::DisplayKilled) {
    // Qt's own words: it ends the program at once, no close runs.
    EXPECT_NE(said.find("X11 connection"), std::string::npos);
  } else {
    EXPECT_TRUE(WIFSIGNALED(program.Status) && WTERMSIG(program.Status) == SIGKILL) << program.Describe();
  }

  // What it wrote while it ran is whole and holds the session.
  const auto history = nlohmann::ordered_json::parse(Read(HistoryFilePath()), nullptr, false);
  if (history.is_discarded() || history.size() != 2) {
    ADD_FAILURE() << Read(HistoryFilePath());
    return {};
  }
  std::string channel1;
  for (const auto& line : history[0]) channel1 += line.value("text", "") + "\n";
  for (const auto& l : lines) EXPECT_NE(channel1.find(l), std::string::npos) << l << " in\n" << channel1;
  EXPECT_NE(Read(MHeardFilePath()).find("DL2XYZ="), std::string::npos);
  EXPECT_NE(Read(DataDir + "settings.ini").find("Channel1=DL1ABC"), std::string::npos);
  return {};
}

TEST(DisplayLossCheck, AnEndWithoutACloseAfterThePeriodicSaveLeavesTheSessionsLines) {
  const struct {
    const char* Name;
    TEnd How;
  } ends[] = {{"the X server killed (a crashed desktop)", TEnd::DisplayKilled},
              {"the program killed (as the out-of-memory killer does)", TEnd::ProgramKilled}};
  for (const auto& e : ends) {
    SCOPED_TRACE(e.Name);
    std::printf("--- %s\n", e.Name);
    if (const std::string why = RunSessionAndEnd(e.How); !why.empty()) GTEST_SKIP() << why;
  }
}

}  // namespace

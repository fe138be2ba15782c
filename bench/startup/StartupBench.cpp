// Time from process start to the main window shown, and the resident memory
// at that point. The parent starts this program again as a child (a fresh
// process, with exec and dynamic loading counted), which runs the real
// program body, prints its memory once the window is shown and quits.
#include "terminal/gui/ProgramBody.h"

#include <QApplication>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

long ResidentKb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

int RunChild(int argc, char** argv) {
  TRunHooks hooks;
  hooks.OnShown = [](QWidget* w) {
    std::printf("shown %ld\n", ResidentKb());
    std::fflush(stdout);
    w->close();
  };
  return RunVantrelle(argc, argv, &hooks);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--child") == 0) return RunChild(argc, argv);
  const int runs = argc > 1 ? std::atoi(argv[1]) : 9;
  char home[] = "/tmp/vantrelle-startup-XXXXXX";
  if (!mkdtemp(home)) return 1;
  setenv("HOME", home, 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  std::vector<double> ms;
  long rss = 0;
  for (int i = 0; i < runs; ++i) {
    int fds[2];
    if (pipe(fds) != 0) return 1;
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(fds[1], 1);
      close(fds[0]);
      execl("/proc/self/exe", argv[0], "--child", "--type=bench", nullptr);
      _exit(127);
    }
    close(fds[1]);
    char buf[128] = {};
    ssize_t n = 0, got = 0;
    while ((n = read(fds[0], buf + got, sizeof buf - 1 - got)) > 0) {
      got += n;
      if (std::memchr(buf, '\n', got)) break;
    }
    const auto t1 = std::chrono::steady_clock::now();
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (std::strncmp(buf, "shown ", 6) != 0) {
      std::fprintf(stderr, "child did not show its window\n");
      return 1;
    }
    rss = std::atol(buf + 6);
    ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  std::printf("start to shown: median %.1f ms (min %.1f, max %.1f, %d runs); resident %ld kB\n",
              ms[ms.size() / 2], ms.front(), ms.back(), runs, rss);
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
  return 0;
}

#pragma once
// Switches LC_NUMERIC to a locale that writes a decimal comma, as a German
// desktop does, for the lifetime of the object. Uses de_DE.UTF-8 when the
// system has it, else compiles a minimal one into a temporary folder.
#include "tests/fakes/TempDir.h"

#include <clocale>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>

extern char** environ;

class TDecimalCommaLocale {
public:
  TDecimalCommaLocale() {
    Active = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr || BuildOwn();
    Active = Active && std::localeconv()->decimal_point[0] == ',';
  }
  ~TDecimalCommaLocale() { std::setlocale(LC_NUMERIC, "C"); }
  TDecimalCommaLocale(const TDecimalCommaLocale&) = delete;
  TDecimalCommaLocale& operator=(const TDecimalCommaLocale&) = delete;
  bool Ok() const { return Active; }

private:
  bool BuildOwn() {
    const std::string src = Dir.File("comma.src");
    std::ofstream(src) << "LC_NUMERIC\ndecimal_point \"<U002C>\"\nthousands_sep \"<U002E>\"\n"
                          "grouping 3;3\nEND LC_NUMERIC\n";
    const std::string out = Dir.File("xx_XX.UTF-8");
    const char* argv[] = {"localedef", "-c", "-i", src.c_str(), "-f", "UTF-8", out.c_str(), nullptr};
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "localedef", &quiet, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (rc != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);  // warnings about the categories left out are expected
    setenv("LOCPATH", Dir.Path().c_str(), 1);
    return std::setlocale(LC_NUMERIC, "xx_XX.UTF-8") != nullptr;
  }

  TTempDir Dir;
  bool Active = false;
};

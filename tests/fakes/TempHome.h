#pragma once
// Points HOME at a fresh temporary folder for the life of the object.
#include "tests/fakes/TempDir.h"

#include <cstdlib>
#include <string>

class TTempHome {
public:
  TTempHome() {
    const char* old = std::getenv("HOME");
    HadHome = old != nullptr;
    OldHome = old ? old : "";
    setenv("HOME", Dir.Path().c_str(), 1);
  }
  ~TTempHome() {
    if (HadHome)
      setenv("HOME", OldHome.c_str(), 1);
    else
      unsetenv("HOME");
  }
  TTempHome(const TTempHome&) = delete;
  TTempHome& operator=(const TTempHome&) = delete;
  const std::string& Path() const { return Dir.Path(); }

private:
  TTempDir Dir;
  bool HadHome = false;
  std::string OldHome;
};

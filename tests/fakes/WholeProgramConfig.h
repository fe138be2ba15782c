#pragma once
// The settings every whole-program test on FakeTnc starts from: a fresh
// home, the station DL9TST on the fake's line as a WA8DED serial TNC. Each
// test then sets the switches and the channel count it is about.
#include "terminal/core/config/uAppConfig.h"

#include <cstdlib>
#include <string>

inline void ConfigureForFakeTnc(const std::string& home, const std::string& tncPath) {
  setenv("HOME", home.c_str(), 1);
  InitAppConfig();
  AppConfig.V24.Port = tncPath;
  AppConfig.V24.Transport = tkWA8DEDSerial;
  AppConfig.TNC.MyCall = "DL9TST";
}

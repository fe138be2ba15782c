#pragma once
// A mailbox over a fresh temporary folder, a clock that stands still and a
// channel that records what the session would send.
#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/AtomicFile.h"
#include "remote/core/uBBS.h"
#include "tests/fakes/FakeClock.h"
#include "tests/fakes/TempDir.h"

struct TRecordingChannel {
  std::vector<std::pair<int32_t, std::string>> Pieces;

  // Everything sent since the last call, as one text.
  std::string Take() {
    std::string all;
    for (const auto& p : Pieces) all += p.second;
    Pieces.clear();
    return all;
  }
};

class TBBSFixture {
public:
  explicit TBBSFixture(std::string myCall = "DB0XYZ") : Clock(std::make_shared<TFakeClock>()) {
    Clock->SetLocal({2024, 5, 17, 13, 45, 30, 0, 5});
    Dir = Temp.Path() + "/BBS";
    Open(std::move(myCall));
  }

  // A new manager over the same folder, as after a program restart.
  void Reopen() {
    Bbs.reset();
    Open("DB0XYZ");
  }
  void Open(std::string myCall) {
    MyCall = std::move(myCall);
    Bbs = std::make_unique<TBBSManager>(TBBSSettings{Dir, [this] { return MyCall; }, nullptr}, Clock);
    Bbs->OnData = [this](int32_t ch, const std::string& text) { Channel.Pieces.emplace_back(ch, text); };
  }

  std::string Path(const std::string& name) const { return Dir + "/" + name; }
  std::string Read(const std::string& name) const {
    std::string text;
    return ReadWholeFile(Path(name), text) ? text : std::string("<missing>");
  }
  void Write(const std::string& name, const std::string& text) const {
    ASSERT_TRUE(WriteFileAtomic(Path(name), text, 0644));
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(Path(name)); }
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(Dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Sends text and returns what the session answered.
  std::string Say(const std::string& text) {
    Channel.Take();
    Bbs->HandleInput(text);
    return Channel.Take();
  }

  TTempDir Temp;
  std::shared_ptr<TFakeClock> Clock;
  std::string Dir;
  std::string MyCall;  // what the settings say the own call is, read anew at each use
  TRecordingChannel Channel;  // outlives Bbs, whose destructor still says farewell
  std::unique_ptr<TBBSManager> Bbs;
};

// The main window (offscreen) with its periodic save made short: the
// history reaches qso.json while the window is open; a write that fails is
// told once in the monitor, with the file and the reason, and again once it
// works; the close after a failed one still asks as it always does. A
// picture of the window with the two notices goes under the build folder.
#include "common/AtomicFile.h"
#include "common/SystemErrorText.h"
#include "terminal/core/config/uAppConfig.h"
#include "terminal/core/window/HistoryStart.h"
#include "terminal/core/window/PeriodicSave.h"
#include "terminal/gui/uVantrelle.h"
#include "tests/fakes/EventLoopWait.h"
#include "tests/fakes/TempDir.h"
#include "tests/fakes/TestApplication.h"

#include <QApplication>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kIntervalMs = 50;
constexpr int kWaitMs = 60000;

std::string Read(const std::string& path) {
  std::string s;
  ReadWholeFile(path, s);
  return s;
}

class PeriodicSaveWindowTest : public testing::Test {
protected:
  void SetUp() override {
    TestApplication("periodic_save_window_tests");
    setenv("HOME", Home.Path().c_str(), 1);
    InitAppConfig();
    Open();
  }
  void Open() {
    Form.reset();
    Form = std::make_unique<TVantrelleForm>();
    Form->show();
    QApplication::processEvents();
    Form->SetPeriodicSaveInterval(kIntervalMs);
  }
  void TearDown() override { Form.reset(); }

  // The monitor's lines as one text (long lines are wrapped there).
  std::string Monitor() const {
    std::string all;
    for (const auto& l : Form->State().MonitorLines) all += l;
    return all;
  }
  size_t MonitorCount(const std::string& part) const {
    const std::string all = Monitor();
    size_t n = 0;
    for (size_t at = all.find(part); at != std::string::npos; at = all.find(part, at + part.size())) ++n;
    return n;
  }
  bool Until(const std::function<bool()>& pred) { return RunEventsUntil(pred, kWaitMs); }
  // Lets ticks come by: what they would tell again has time to show.
  void SomeTicks() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(10 * kIntervalMs);
    RunEventsUntil([&] { return std::chrono::steady_clock::now() >= end; }, kWaitMs);
  }
  // A folder where qso.json should be: every write of it fails.
  void BlockHistory() {
    fs::remove(HistoryFilePath());
    fs::create_directories(HistoryFilePath() + "/im-weg");
  }

  TTempDir Home;
  std::unique_ptr<TVantrelleForm> Form;
};

TEST_F(PeriodicSaveWindowTest, TheHistoryIsWrittenWhileTheWindowIsOpenAndAFailureIsToldOnce) {
  const std::string path = HistoryFilePath();
  Form->AddChannelText(0, "noch offen\r", 0x123456);
  ASSERT_TRUE(Until([&] { return Read(path).find("noch offen") != std::string::npos; })) << Read(path);

  BlockHistory();
  Form->AddChannelText(0, "während es klemmt\r", 0);
  const std::string failed = "Zwischenspeichern von " + path + " fehlgeschlagen: ";
  ASSERT_TRUE(Until([&] { return MonitorCount(failed) > 0; })) << Monitor();
  EXPECT_NE(Monitor().find(GermanSystemErrorText(EISDIR)), std::string::npos) << Monitor();
  SomeTicks();
  EXPECT_EQ(MonitorCount(failed), 1u) << Monitor();

  fs::remove_all(path);
  const std::string back = PeriodicSaveBackText(path);
  ASSERT_TRUE(Until([&] { return MonitorCount(back) > 0; })) << Monitor();
  EXPECT_NE(Read(path).find("während es klemmt"), std::string::npos);
  SomeTicks();
  EXPECT_EQ(MonitorCount(back), 1u) << Monitor();
  EXPECT_EQ(MonitorCount(failed), 1u) << Monitor();
  Form->FlushPanes();
  EXPECT_TRUE(Form->grab().save(QStringLiteral(VANTRELLE_TEST_OUTPUT_DIR "/window_periodic_save_told.png")));
}

TEST_F(PeriodicSaveWindowTest, ACloseAfterAFailedPeriodicWriteStillAsksAndWritesLast) {
  const std::string path = HistoryFilePath();
  BlockHistory();
  Form->AddChannelText(0, "vor dem Schließen\r", 0);
  ASSERT_TRUE(Until([&] { return MonitorCount("Zwischenspeichern von " + path + " fehlgeschlagen") > 0; }));
  std::vector<std::string> questions;
  Form->AskCloseWrite = [&](const std::string& q) {
    questions.push_back(q);
    // Room made: the close's own write, not a periodic one, writes it.
    fs::remove_all(path);
    return TCloseWriteAnswer::TryAgain;
  };
  Form->close();
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0].rfind("Die Datei " + path + " konnte nicht geschrieben werden:", 0), 0u) << questions[0];
  EXPECT_NE(Read(path).find("vor dem Schließen"), std::string::npos);
  const auto written = fs::last_write_time(path);
  Form->AddChannelText(0, "nach dem Schließen\r", 0);
  SomeTicks();
  EXPECT_EQ(fs::last_write_time(path), written);
  Form.reset();
  EXPECT_EQ(Read(path).find("nach dem Schließen"), std::string::npos);
}

// What the window keeps goes into settings.ini at a tick, but the running
// window's settings stay as they were: after a tick while the channel pane
// was collapsed, the monitor key still brings it back at the stored height.
TEST_F(PeriodicSaveWindowTest, ATickStoresWhatTheWindowKeepsWithoutChangingTheRunningSettings) {
  const std::string ini = DataDir + "settings.ini";
  AppConfig.Terminal.SplitterHeight = 300;
  Open();
  const int height = Form->ChannelPaneHeight();
  ASSERT_EQ(height, 300);
  Form->MonitorToggleClick();
  ASSERT_EQ(Form->ChannelPaneHeight(), 1);
  ASSERT_TRUE(Until([&] { return Read(ini).find("SplitterHeight=1\n") != std::string::npos; })) << Read(ini);
  Form->MonitorToggleClick();
  QApplication::processEvents();
  EXPECT_EQ(Form->ChannelPaneHeight(), height);
  EXPECT_TRUE(Until([&] { return Read(ini).find("SplitterHeight=" + std::to_string(height) + "\n") != std::string::npos; }))
      << Read(ini);
}

}  // namespace

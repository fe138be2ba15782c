// The operator's files written while the program runs: only what changed,
// by a worker of the saver's own while the ticking thread goes on; a write
// that fails is told once and again when one works; the close's stop waits
// for a write under way and nothing comes after it; a settings copy that
// waited does not undo a later save.
#include "WindowFixture.h"
#include "common/AtomicFile.h"
#include "common/SystemErrorText.h"
#include "terminal/core/connect/MHeardList.h"
#include "terminal/core/window/HistoryStart.h"
#include "terminal/core/window/OwnFileSaves.h"
#include "terminal/core/window/PeriodicSave.h"
#include "tests/fakes/FakeClock.h"
#include "tests/fakes/PosterPump.h"
#include "tests/fakes/TempDir.h"

#include <atomic>
#include <chrono>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The file's identity: every atomic write puts a new file in its place.
ino_t Inode(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

std::string Read(const std::string& path) {
  std::string s;
  ReadWholeFile(path, s);
  return s;
}

struct TTold {
  std::string Text;
  bool Failed = false;
};

class PeriodicSaveTest : public TWindowLogicTest {
protected:
  void SetUp() override {
    setenv("HOME", Home.Path().c_str(), 1);
    InitAppConfig();
    TWindowLogicTest::SetUp();
    AppConfig = DefaultAppConfig();
    Output->AddChannelText(0, "aus dem letzten Lauf\r", 0x112233);
    ASSERT_TRUE(History->SaveChannelContents(HistoryFilePath()));
    MHeard.RecordHeard("DL1ABC");
    ASSERT_TRUE(MHeard.SaveMHeardList(MHeardFilePath()));
    ASSERT_TRUE(SaveSettings());
  }

  void StartSaver() {
    Saver = std::make_unique<TPeriodicSave>(
        OwnFileSaves(*History, MHeard,
                     [this] {
                       TAppConfig kept = AppConfig;
                       kept.Terminal.LastChannel = State->CurrentChannel;
                       return kept;
                     }),
        Pump,
        [this](const std::string& text, bool failed) { Told.push_back({text, failed}); });
  }
  // One tick and, when it gave the worker something, until its results
  // are told (generous: the machine may be loaded).
  void TickAndWait() {
    Saver->Tick();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Saver->Writing() && std::chrono::steady_clock::now() < end) {
      Pump->WaitForPost(100);
      Pump->Pump();
    }
    ASSERT_FALSE(Saver->Writing());
  }
  std::vector<ino_t> Inodes() const {
    return {Inode(MHeardFilePath()), Inode(DataDir + "settings.ini"), Inode(HistoryFilePath())};
  }

  TTempDir Home;
  TFakeClock Clock;
  TMHeardList MHeard{Clock};
  std::shared_ptr<TPosterPump> Pump = std::make_shared<TPosterPump>();
  std::vector<TTold> Told;
  std::unique_ptr<TPeriodicSave> Saver;
};

// Each change reaches its own file at the next tick, and only that file
// is written; a tick with nothing changed writes nothing.
TEST_F(PeriodicSaveTest, EachTickWritesTheFilesThatChangedAndNoOther) {
  StartSaver();
  const struct {
    const char* Name;
    std::function<void()> Change;
    int File;  // -1: none
    std::function<bool()> Written;
  } cases[] = {
      {"nothing changed since the start", [] {}, -1, [] { return true; }},
      {"a line on channel 2", [this] { Output->AddChannelText(1, "neu auf Kanal 2\r", 0x445566); }, 2,
       [] { return Read(HistoryFilePath()).find("neu auf Kanal 2") != std::string::npos; }},
      {"a station heard", [this] { MHeard.RecordHeard("DL2XYZ-7"); }, 0,
       [] { return Read(MHeardFilePath()).find("DL2XYZ-7=") != std::string::npos; }},
      {"the channel selected (stored by the window)", [this] { Control->SelectChannel(2); }, 1,
       [] { return Read(DataDir + "settings.ini").find("LastChannel=2") != std::string::npos; }},
      {"the line's colour only", [this] { State->Channel(1).ChannelHighlighters.SetLineColors(0, 0x010203, 0x445566); },
       2, [] { return Read(HistoryFilePath()).find("\"bg\": \"010203\"") != std::string::npos; }},
      {"a channel emptied", [this] { Output->ClearChannel(0); }, 2,
       [] { return Read(HistoryFilePath()).find("aus dem letzten Lauf") == std::string::npos; }},
      {"nothing changed since the last tick", [] {}, -1, [] { return true; }},
  };
  for (const auto& c : cases) {
    const std::vector<ino_t> before = Inodes();
    c.Change();
    TickAndWait();
    const std::vector<ino_t> after = Inodes();
    for (int f = 0; f < 3; ++f) EXPECT_EQ(after[f] != before[f], f == c.File) << c.Name << ": file " << f;
    EXPECT_TRUE(c.Written()) << c.Name;
  }
  EXPECT_TRUE(Told.empty());
  // The file got what the window keeps; the running settings did not.
  EXPECT_EQ(AppConfig.Terminal.LastChannel, 0);
}

// The history a failed load left (kept as .bad, no qso.json): the lines
// read before the fault are written at the first tick.
TEST_F(PeriodicSaveTest, WithoutAHistoryFileTheFirstTickWritesOne) {
  fs::remove(HistoryFilePath());
  StartSaver();
  TickAndWait();
  EXPECT_NE(Read(HistoryFilePath()).find("aus dem letzten Lauf"), std::string::npos);
}

// A folder in the history's place: the failure is told once with the file
// and the reason in German, the write is tried at every tick though
// nothing changed, and once it works that is told too, once.
TEST_F(PeriodicSaveTest, AFailingWriteIsToldOnceAndAgainWhenItWorks) {
  StartSaver();
  const std::string path = HistoryFilePath();
  ASSERT_TRUE(fs::remove(path));
  fs::create_directories(path + "/im-weg");
  Output->AddChannelText(0, "nach dem Fehler\r", 0);
  for (int i = 0; i < 3; ++i) TickAndWait();
  ASSERT_EQ(Told.size(), 1u);
  EXPECT_TRUE(Told[0].Failed);
  EXPECT_EQ(Told[0].Text.rfind("*** Zwischenspeichern von " + path + " fehlgeschlagen: ", 0), 0u) << Told[0].Text;
  EXPECT_NE(Told[0].Text.find(GermanSystemErrorText(EISDIR)), std::string::npos) << Told[0].Text;
  EXPECT_NE(Told[0].Text.find("wird weiter versucht"), std::string::npos) << Told[0].Text;

  fs::remove_all(path);
  TickAndWait();  // nothing changed since the last try
  ASSERT_EQ(Told.size(), 2u);
  EXPECT_FALSE(Told[1].Failed);
  EXPECT_EQ(Told[1].Text, "*** Zwischenspeichern von " + path + " gelingt wieder ***");
  EXPECT_NE(Read(path).find("nach dem Fehler"), std::string::npos);
  TickAndWait();
  EXPECT_EQ(Told.size(), 2u);
}

// The writes run on the saver's own thread, the copies on the ticking one.
TEST(PeriodicSave, CopiesAreTakenOnTheTickingThreadAndWrittenOnAnother) {
  auto pump = std::make_shared<TPosterPump>();
  std::thread::id tookOn, wroteOn;
  std::atomic<int> writes{0};
  std::vector<TPeriodicSave::TFile> files;
  files.push_back({"/x/datei", [&](bool) -> TPeriodicSave::TWrite {
                     tookOn = std::this_thread::get_id();
                     return [&](std::string*) {
                       wroteOn = std::this_thread::get_id();
                       ++writes;
                       return true;
                     };
                   }});
  TPeriodicSave saver(std::move(files), pump, [](const std::string&, bool) {});
  saver.Tick();
  ASSERT_TRUE(saver.Writing());
  saver.Tick();  // the first one's writes are under way: no second copy
  ASSERT_TRUE(pump->WaitForPost(60000));
  pump->Pump();
  EXPECT_FALSE(saver.Writing());
  EXPECT_EQ(writes.load(), 1);
  EXPECT_EQ(tookOn, std::this_thread::get_id());
  EXPECT_NE(wroteOn, std::this_thread::get_id());
  EXPECT_NE(wroteOn, std::thread::id());
}

// The close stops the saver before its own writes: a write under way is
// waited for, the ones behind it in the same tick are dropped, nothing is
// told afterwards and a tick after the stop writes nothing.
TEST(PeriodicSave, StopWaitsForTheWriteUnderWayAndNothingComesAfter) {
  auto pump = std::make_shared<TPosterPump>();
  std::atomic<bool> started{false}, release{false}, finished{false};
  std::atomic<int> laterWrites{0};
  int told = 0;
  std::vector<TPeriodicSave::TFile> files;
  files.push_back({"/x/lang", [&](bool) -> TPeriodicSave::TWrite {
                     return [&](std::string*) {
                       started = true;
                       while (!release) std::this_thread::yield();
                       finished = true;
                       return true;
                     };
                   }});
  files.push_back({"/x/danach", [&](bool) -> TPeriodicSave::TWrite {
                     return [&](std::string*) {
                       ++laterWrites;
                       return true;
                     };
                   }});
  TPeriodicSave saver(std::move(files), pump, [&](const std::string&, bool) { ++told; });
  saver.Tick();
  while (!started) std::this_thread::yield();
  // Released a moment after the stop has begun (if it is later, the stop
  // must wait all the same).
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    release = true;
  });
  saver.Stop();
  EXPECT_TRUE(finished.load());
  const int behind = laterWrites.load();
  EXPECT_LE(behind, 1);
  releaser.join();
  saver.Tick();
  saver.Stop();
  pump->Pump();
  EXPECT_EQ(told, 0);
  EXPECT_EQ(laterWrites.load(), behind);
}

// A copy of the settings taken before a save on the GUI thread and written
// after it leaves the later settings in the file.
TEST(SettingsSnapshot, ACopyThatWaitedDoesNotUndoALaterSave) {
  TTempDir home;
  setenv("HOME", home.Path().c_str(), 1);
  InitAppConfig();
  AppConfig.TNC.MyCall = "DL1ALT";
  const auto old = TakeSettingsSnapshot(AppConfig);
  ASSERT_TRUE(old);
  AppConfig.TNC.MyCall = "DL2NEU";
  ASSERT_TRUE(SaveSettings());
  std::string why;
  EXPECT_TRUE(SaveSettingsSnapshot(*old, &why)) << why;
  EXPECT_NE(Read(DataDir + "settings.ini").find("MyCall=DL2NEU"), std::string::npos);

  // A copy taken after the save is written.
  AppConfig.TNC.MyCall = "DL3DAN";
  const auto later = TakeSettingsSnapshot(AppConfig);
  ASSERT_TRUE(later);
  EXPECT_TRUE(SaveSettingsSnapshot(*later, &why)) << why;
  const std::string ini = Read(DataDir + "settings.ini");
  EXPECT_NE(ini.find("MyCall=DL3DAN"), std::string::npos);
  struct stat st{};
  ASSERT_EQ(::stat((DataDir + "settings.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace

// The whole program, offscreen, against FakeTnc with a scripted station
// DL1ABC, on disks that fail it: a mailbox folder that is read-only, an
// upload whose disk fills half-way, an upload cut by the window's close or
// by SIGTERM, and one cut by a kill of the real program. What the station
// heard, the monitor said and the disk held goes to the test's output.
// The disks are tmpfs mounts of the test's own (skipped where the test may
// not mount, as without root).
#include "common/AtomicFile.h"
#include "terminal/core/config/uAppConfig.h"
#include "terminal/core/window/HistoryStart.h"
#include "terminal/gui/uVantrelle.h"
#include "tests/fakes/FakeTnc.h"
#include "tests/fakes/SmallDisk.h"
#include "tests/fakes/TempDir.h"
#include "tests/fakes/WholeProgramConfig.h"
#include "tests/terminal/PolledProgramRun.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
extern char** environ;

namespace {

namespace fs = std::filesystem;
using TSteady = std::chrono::steady_clock;

constexpr int kStepLimitMs = 60000;  // a step waits at most this long (a loaded machine)

double MsSince(TSteady::time_point t) { return std::chrono::duration<double, std::milli>(TSteady::now() - t).count(); }

std::string Read(const std::string& path) {
  std::string s;
  return ReadWholeFile(path, s) ? s : std::string("<fehlt>");
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

int64_t SizeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// The panes wrap long lines: searched as one text.
bool Has(const TTextLines& lines, const std::string& part) {
  std::string all;
  for (const auto& l : lines) all += l;
  return all.find(part) != std::string::npos;
}

void PrintFolder(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  std::printf("    %s holds:", dir.c_str());
  for (const auto& n : names) std::printf(" %s (%lld)", n.c_str(), static_cast<long long>(SizeOf(dir + n)));
  std::printf("\n");
}

// One line of the station and what it waits to hear after it; then, when
// given, what the test does next (on the GUI thread).
struct TStep {
  std::string Send;  // "" sends nothing
  std::string Want;  // "" waits for nothing
  std::function<bool()> Until = nullptr;  // instead of Want: a condition
  std::function<void()> Then = nullptr;
};

// The station on channel 1, worked through its steps from the program's
// poll. Figures: how long each answer took.
class TScript {
public:
  TScript(TFakeTnc& tnc, std::vector<TStep> steps) : Tnc(tnc), Steps(std::move(steps)) {}

  // True once every step is through (or one waited too long: Failed).
  bool Turn(TVantrelleForm& form) {
    if (Failed) return true;
    if (!Linked) {
      if (!form.State().Driver || !form.State().Driver->InHostmode()) return Late(form);
      if (!Connecting) {
        Mark = Heard().size();  // a run before may have left its own greeting
        Tnc.With([](TFakeTncEngine& e) { e.RemoteConnect(1, "DL1ABC"); });
        Connecting = true;
        Since = TSteady::now();
      }
      if (Heard().find("DL1ABC de DL9TST>>", Mark) == std::string::npos) return Late(form);
      Linked = true;
      Begin();
    }
    while (At < Steps.size()) {
      const TStep& s = Steps[At];
      const bool there = s.Until ? s.Until() : Heard().find(s.Want, Mark) != std::string::npos;
      if (!there) return Late(form);
      Figures.push_back(MsSince(Since));
      if (s.Then) s.Then();
      ++At;
      Begin();
    }
    return true;
  }
  std::string Heard() const {
    return Tnc.With([](TFakeTncEngine& e) {
      std::string all;
      for (const auto& i : e.Infos(1)) all += i;
      return all;
    });
  }
  bool Failed = false;
  std::string FailedAt;
  std::vector<double> Figures;  // per step, ms from its line to its answer

private:
  void Begin() {
    Mark = Heard().size();
    Since = TSteady::now();
    if (At < Steps.size() && !Steps[At].Send.empty())
      Tnc.With([&](TFakeTncEngine& e) { e.QueueData(1, Steps[At].Send + "\r"); });
  }
  bool Late(TVantrelleForm&) {
    if (MsSince(Since) < kStepLimitMs) return false;
    Failed = true;
    FailedAt = At < Steps.size() ? Steps[At].Send + " -> " + Steps[At].Want : "the link";
    return true;
  }
  TFakeTnc& Tnc;
  std::vector<TStep> Steps;
  size_t At = 0, Mark = 0;
  bool Linked = false, Connecting = false;
  TSteady::time_point Since = TSteady::now();
};

class StationStoreFaults : public testing::Test {
protected:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ASSERT_TRUE(Tnc.Start());
    ConfigureForFakeTnc(Home.Path(), Tnc.Path());
    AppConfig.Terminal.RemoteEnabled = true;
    AppConfig.Terminal.MaxChannels = 2;
    AppConfig.Terminal.SoundEnabled = false;
    AppConfig.RemoteOn.BBS = AppConfig.RemoteOn.Help = AppConfig.RemoteOn.Write = true;
    ASSERT_TRUE(SaveSettings());
    Tnc.With([](TFakeTncEngine& e) { e.SetLinkAnswer(1, "0 0 0 0 0 4"); });
  }
  // Runs the program through the script; the monitor as it stood at the
  // close. After (when given) runs in place of the window's close.
  TTextLines Run(TScript& script, const std::function<bool(TVantrelleForm&)>& after = {}) {
    TTextLines monitor;
    bool scriptDone = false;
    RunProgramPolled({{},
                      [&](TVantrelleForm& form) {
                        monitor = form.State().MonitorLines;
                        if (!scriptDone) scriptDone = script.Turn(form);
                        if (!scriptDone) return false;
                        return !after || script.Failed || after(form);
                      },
                      [&](TVantrelleForm& form) { monitor = form.State().MonitorLines; },
                      [](const std::string& text) { ADD_FAILURE() << "start refused: " << text; }});
    return monitor;
  }
  static void Print(const char* what, const TTextLines& monitor, const std::string& heard) {
    std::printf("%s\n  the monitor said:\n", what);
    for (const auto& l : monitor) std::printf("    | %s\n", l.c_str());
    std::printf("  the station heard:\n");
    std::string line;
    for (const char c : heard) {
      if (c == '\r' || c == '\n') {
        if (!line.empty()) std::printf("    > %s\n", line.c_str());
        line.clear();
      } else {
        line += c;
      }
    }
    if (!line.empty()) std::printf("    > %s\n", line.c_str());
  }

  TTempDir Home;
  TFakeTnc Tnc;
};

TEST_F(StationStoreFaults, AMessageTheReadOnlyMailboxCannotTakeIsRefusedAtOnceAndTheMailboxAnswersOn) {
  TSmallDisk disk(BBSDir, "size=1m,mode=0755");
  if (!disk.IsMounted()) GTEST_SKIP() << "no tmpfs of the test's own can be mounted here (not root)";
  ASSERT_TRUE(disk.SetReadOnly(true));
  const std::string refusal = "Fehler: Nachricht nicht gespeichert (Dateisystem ist nur lesbar).\r\nNachricht verworfen.\r\nBBS> ";
  TScript script(Tnc, {{"//BBS", "Hilfe mit ? oder HELP"},
                       {"S DL9TST Test", "Text eingeben, Ende mit ***END oder ^Z."},
                       {"Eine Zeile", ""},
                       {"***END", refusal},
                       {"H", "[BBS-Befehle]"},
                       {"QUIT", "DL1ABC de DL9TST>>"},
                       {"//H", "(Ausfuehrliche Hilfe mit allen Befehlen gibt es mit H HELP)",
                        {},
                        [&] { ASSERT_TRUE(disk.SetReadOnly(false)); }},
                       // The folder takes files again: the next message is stored whole.
                       {"//BBS", "Hilfe mit ? oder HELP"},
                       {"S DL9TST Neu", "Text eingeben, Ende mit ***END oder ^Z."},
                       {"Neue Zeile", ""},
                       {"***END", "Nachricht gespeichert (ID: "},
                       {"QUIT", "DL1ABC de DL9TST>>"}});
  const TTextLines monitor = Run(script);
  Print("mailbox folder read-only", monitor, script.Heard());
  ASSERT_FALSE(script.Failed) << script.FailedAt;
  std::printf("  ms from the station's line to its answer: ***END (refused) %.0f, H %.0f, QUIT %.0f, //H %.0f\n",
              script.Figures[3], script.Figures[4], script.Figures[5], script.Figures[6]);
  PrintFolder(BBSDir);
  EXPECT_TRUE(Has(monitor, "*** BBS: Nachricht von DL1ABC an DL9TST nicht gespeichert: "));
  EXPECT_TRUE(Has(monitor, BBSDir + "0000"));
  EXPECT_TRUE(Has(monitor, "Dateisystem ist nur lesbar ***"));
  // One message, holding only its own line.
  std::vector<std::string> messages;
  for (const auto& e : fs::directory_iterator(BBSDir)) {
    const std::string n = e.path().filename().string();
    if (n != "counter.txt" && n.ends_with(".txt")) messages.push_back(n);
  }
  ASSERT_EQ(messages.size(), 1u);
  const std::string text = Read(BBSDir + messages[0]);
  EXPECT_TRUE(text.ends_with("---\nNeue Zeile\n")) << text;
  EXPECT_EQ(text.find("QUIT"), std::string::npos) << text;
}

TEST_F(StationStoreFaults, AnUploadCutByAFullDiskLeavesNoFileUnderItsName) {
  TSmallDisk disk(WriteDir, "size=256k,mode=0755");
  if (!disk.IsMounted()) GTEST_SKIP() << "no tmpfs of the test's own can be mounted here (not root)";
  const std::string part = WriteDir + ".up.txt.upload";
  std::vector<TStep> steps{{"//WRITE up.txt", "Schreibe in Textdatei: \"up.txt\""}};
  for (int n = 1; n <= 7; ++n) {
    const std::string line = "Zeile " + std::to_string(n) + " " + std::string(104, 'a' + n);
    steps.push_back({line, "", [part, line] { return Read(part).find(line) != std::string::npos; }});
  }
  std::string sent;  // what the part held when the disk filled
  steps.back().Then = [&] {
    sent = Read(part);
    ASSERT_TRUE(disk.Fill());
  };
  steps.push_back({"Noch eine Zeile", "Schreibmodus beendet."});
  steps.push_back({"//H", "(Ausfuehrliche Hilfe mit allen Befehlen gibt es mit H HELP)", {}, [&] { disk.Free(); }});
  TScript script(Tnc, std::move(steps));
  const TTextLines monitor = Run(script);
  Print("upload, the disk full half-way", monitor, script.Heard());
  ASSERT_FALSE(script.Failed) << script.FailedAt;
  PrintFolder(WriteDir);
  std::printf("  ms from the refused line to the station's notice: %.0f\n", script.Figures[8]);
  EXPECT_FALSE(Exists(WriteDir + "up.txt"));
  EXPECT_FALSE(Exists(part));
  EXPECT_EQ(Read(WriteDir + "up.txt.unvollstaendig"), sent);
  EXPECT_TRUE(Has(monitor, "Upload \"up.txt\" von DL1ABC abgelehnt: zu wenig freier Speicherplatz"));
  EXPECT_TRUE(Has(monitor, "[Schreibmodus Kanal 1] Upload \"up.txt\" unvollst\xC3\xA4ndig: " +
                               std::to_string(sent.size()) + " Bytes als " + WriteDir +
                               "up.txt.unvollstaendig behalten"));
  EXPECT_NE(script.Heard().find("Fehler: Zu wenig freier Speicherplatz auf dieser Station, bitte sp\xC3\xA4ter erneut "
                                "versuchen. \xE2\x80\x93 Schreibmodus beendet.\r\n"),
            std::string::npos);
}

// The window's close and SIGTERM (which closes as the window does) in the
// middle of an upload: the station hears it while the link still carries
// text, before the deinit; the part is kept as incomplete; the channel's
// history, which the next start shows, names it.
TEST_F(StationStoreFaults, AnUploadCutByTheCloseIsToldToTheStationAndKeptAsIncomplete) {
  for (const bool bySignal : {false, true}) {
    SCOPED_TRACE(bySignal ? "SIGTERM" : "window close");
    fs::remove_all(WriteDir);
    Tnc.With([](TFakeTncEngine& e) { e.RemoteDisconnect(1); });
    const std::string part = WriteDir + ".up.txt.upload";
    std::string sent;  // what the part held at the close
    TScript script(Tnc, {{"//WRITE up.txt", "Schreibe in Textdatei: \"up.txt\""},
                         {"Eine Zeile", "", [part] { return Read(part).find("Eine Zeile") != std::string::npos; }},
                         {"Noch eine", "", [part] { return Read(part).find("Noch eine") != std::string::npos; },
                          [&] { sent = Read(part); }}});
    size_t framesBefore = Tnc.With([](TFakeTncEngine& e) { return e.Frames().size(); });
    bool signalled = false;
    auto closeAt = TSteady::now();
    const TTextLines monitor = Run(script, [&](TVantrelleForm&) {
      if (!signalled) closeAt = TSteady::now();
      if (!bySignal) return true;
      if (!signalled) ::kill(::getpid(), SIGTERM);
      signalled = true;
      // The signal closes the window; should it not, the window's close
      // does, and the checks below tell.
      return MsSince(closeAt) > kStepLimitMs;
    });
    Print(bySignal ? "upload, SIGTERM half-way" : "upload, the window closed half-way", monitor, script.Heard());
    ASSERT_FALSE(script.Failed) << script.FailedAt;
    PrintFolder(WriteDir);
    const std::string notice = "Fehler: Programm wird beendet \xE2\x80\x93 Schreibmodus beendet, Datei \"up.txt\" "
                               "unvollst\xC3\xA4ndig (" + std::to_string(sent.size()) + " Bytes).\r\n";
    // Where the notice stands among what the TNC got, and the deinit.
    const auto frames = Tnc.With([](TFakeTncEngine& e) { return e.Frames(); });
    size_t noticeAt = frames.size(), commandAfter = frames.size();
    for (size_t k = framesBefore; k < frames.size(); ++k) {
      if (noticeAt == frames.size() && frames[k].Kind == 0 && frames[k].Channel == 1 &&
          frames[k].Data.find("Programm wird beendet") != std::string::npos)
        noticeAt = k;
      else if (noticeAt < k && commandAfter == frames.size() && frames[k].Kind == 1 && frames[k].Channel == 0)
        commandAfter = k;
    }
    std::printf("  the station's notice was frame %zu of %zu the TNC got in this run, the deinit's first command %zu; "
                "%.0f ms from the close to the program's end\n",
                noticeAt - framesBefore, frames.size() - framesBefore, commandAfter - framesBefore, MsSince(closeAt));
    EXPECT_NE(script.Heard().find(notice), std::string::npos);
    ASSERT_LT(noticeAt, frames.size());
    EXPECT_LT(commandAfter, frames.size());
    EXPECT_FALSE(Exists(WriteDir + "up.txt"));
    EXPECT_FALSE(Exists(part));
    EXPECT_EQ(Read(WriteDir + "up.txt.unvollstaendig"), sent);
    const std::string history = Read(HistoryFilePath());
    EXPECT_NE(history.find("abgebrochen (Programm beendet): " + std::to_string(sent.size()) + " Bytes als"),
              std::string::npos)
        << history;
  }
}

// The real program, killed in the middle of an upload: the next start
// names the cut upload and keeps its part as incomplete; nothing stands
// under the whole file's name at any time.
TEST_F(StationStoreFaults, AnUploadCutByAKillIsNamedAtTheNextStart) {
  fs::create_directories(WriteDir);
  posix_spawn_file_actions_t io;
  posix_spawn_file_actions_init(&io);
  posix_spawn_file_actions_addopen(&io, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&io, 2, "/dev/null", O_WRONLY, 0);
  std::string program = VANTRELLE_PROGRAM;
  char* argv[] = {program.data(), nullptr};
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), &io, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&io);
  // The station's part of the script, from here: the program runs apart.
  auto heard = [&] {
    return Tnc.With([](TFakeTncEngine& e) {
      std::string all;
      for (const auto& i : e.Infos(1)) all += i;
      return all;
    });
  };
  auto until = [](const std::function<bool()>& pred) {
    const auto start = TSteady::now();
    while (!pred()) {
      if (MsSince(start) > kStepLimitMs) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  };
  const std::string part = WriteDir + ".up.txt.upload";
  bool ok = until([&] { return Tnc.With([](TFakeTncEngine& e) { return e.InHostmode(); }); });
  if (ok) Tnc.With([](TFakeTncEngine& e) { e.RemoteConnect(1, "DL1ABC"); });
  ok = ok && until([&] { return heard().find("DL1ABC de DL9TST>>") != std::string::npos; });
  if (ok) Tnc.With([](TFakeTncEngine& e) { e.QueueData(1, "//WRITE up.txt\r"); });
  ok = ok && until([&] { return heard().find("Schreibe in Textdatei: \"up.txt\"") != std::string::npos; });
  const std::string sent = std::string(791, 'k');
  if (ok) Tnc.With([&](TFakeTncEngine& e) { e.QueueData(1, sent); });
  ok = ok && until([&] { return SizeOf(part) == static_cast<int64_t>(sent.size()); });
  const std::string held = Read(part);
  const bool underFullName = Exists(WriteDir + "up.txt");
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(ok) << "the upload did not get under way";
  std::printf("upload, the program killed after %zu bytes\n", sent.size());
  PrintFolder(WriteDir);
  EXPECT_FALSE(underFullName);
  EXPECT_FALSE(Exists(WriteDir + "up.txt"));

  Tnc.With([](TFakeTncEngine& e) { e.RemoteDisconnect(1); });
  TScript none(Tnc, {});
  TTextLines monitor;
  RunProgramPolled({{},
                    [&](TVantrelleForm& form) {
                      monitor = form.State().MonitorLines;
                      return Has(monitor, "Abgebrochener Upload");
                    },
                    {},
                    [](const std::string& text) { ADD_FAILURE() << "start refused: " << text; }});
  std::printf("  the next start said:\n");
  for (const auto& l : monitor)
    if (l.find("Upload") != std::string::npos || l.find("unvollst") != std::string::npos) std::printf("    | %s\n", l.c_str());
  PrintFolder(WriteDir);
  EXPECT_TRUE(Has(monitor, "*** Abgebrochener Upload von up.txt beim Start gefunden (das Programm endete w\xC3\xA4hrend "
                           "des Uploads): " + std::to_string(held.size()) + " Bytes als " + WriteDir +
                           "up.txt.unvollstaendig behalten ***"));
  EXPECT_EQ(Read(WriteDir + "up.txt.unvollstaendig"), held);
  EXPECT_FALSE(Exists(WriteDir + "up.txt"));
  EXPECT_FALSE(Exists(part));
}

}  // namespace

// The whole program where a stop meets a box that waits for the operator,
// and a start that cannot reach a display:
// - the real program refused at its start (a lock that cannot be made), its
//   message box open: SIGTERM, SIGINT and SIGHUP each end it;
// - a box open while the window runs, or the close's question about a file
//   it could not write: a stop ends the box, and the program ends;
// - the real program killed during an AutoBin reception, then started
//   without a display: it ends with a word on standard error and leaves the
//   reception's part, which the next start with a display names and removes.
// What each run said and how it ended goes to the test's output.
#include "common/AtomicFile.h"
#include "terminal/core/config/uAppConfig.h"
#include "terminal/core/dialogs/SmallWindows.h"
#include "terminal/core/window/HistoryStart.h"
#include "terminal/gui/GermanMessageDialog.h"
#include "terminal/gui/uVantrelle.h"
#include "tests/fakes/FakeTnc.h"
#include "tests/fakes/TempDir.h"
#include "tests/terminal/PolledProgramRun.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using TSteady = std::chrono::steady_clock;

double Seconds(TSteady::time_point from) { return std::chrono::duration<double>(TSteady::now() - from).count(); }

std::string Read(const std::string& path) {
  std::string s;
  ReadWholeFile(path, s);
  return s;
}

// part stands in the monitor, whose long lines are wrapped.
bool Has(const TTextLines& lines, const std::string& part) {
  std::string all;
  for (const auto& l : lines) all += l;
  return all.find(part) != std::string::npos;
}

// The real program, started as from a shell with env changed: "NAME=value"
// sets, "NAME" alone unsets. Its standard error goes to errFile.
class TProgram {
public:
  TProgram(const std::vector<std::string>& env, const std::string& errFile) {
    std::vector<std::string> vars;
    for (char** e = environ; *e; ++e) {
      const std::string var = *e;
      const bool changed = std::any_of(env.begin(), env.end(), [&](const std::string& c) {
        const std::string name = c.substr(0, c.find('='));
        return var.rfind(name + "=", 0) == 0;
      });
      if (!changed) vars.push_back(var);
    }
    for (const std::string& c : env)
      if (c.find('=') != std::string::npos) vars.push_back(c);
    std::vector<char*> envp;
    for (auto& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string program = VANTRELLE_PROGRAM;
    char* argv[] = {program.data(), nullptr};
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (posix_spawn(&Pid, program.c_str(), &files, nullptr, argv, envp.data()) != 0) Pid = -1;
    posix_spawn_file_actions_destroy(&files);
  }
  ~TProgram() {
    if (Pid > 0 && !Ended) {
      ::kill(Pid, SIGKILL);
      ::waitpid(Pid, &Status, 0);
    }
  }
  TProgram(const TProgram&) = delete;
  TProgram& operator=(const TProgram&) = delete;

  bool Started() const { return Pid > 0; }
  void Signal(int sig) const { ::kill(Pid, sig); }
  // Waits up to limitSeconds for the end; false while it still runs.
  bool WaitForEnd(double limitSeconds) {
    const auto from = TSteady::now();
    while (!Ended && Seconds(from) < limitSeconds) {
      if (::waitpid(Pid, &Status, WNOHANG) == Pid) Ended = true;
      else std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return Ended;
  }
  // "exit code N" or "killed by signal N".
  std::string HowItEnded() const {
    if (!Ended) return "still running";
    if (WIFEXITED(Status)) return "exit code " + std::to_string(WEXITSTATUS(Status));
    return "killed by signal " + std::to_string(WTERMSIG(Status)) + (WCOREDUMP(Status) ? " (core dumped)" : "");
  }

private:
  pid_t Pid = -1;
  int Status = 0;
  bool Ended = false;
};

// Waits up to limitSeconds for part to stand in file.
bool WaitForText(const std::string& file, const std::string& part, double limitSeconds) {
  const auto from = TSteady::now();
  while (Read(file).find(part) == std::string::npos && Seconds(from) < limitSeconds)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return Read(file).find(part) != std::string::npos;
}

const char* SignalName(int sig) { return sig == SIGTERM ? "SIGTERM" : sig == SIGINT ? "SIGINT" : "SIGHUP"; }

class SignalsAndDisplay : public testing::Test {
protected:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("HOME", Home.Path().c_str(), 1);
    // An abort of the program under test leaves no core file behind.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    InitAppConfig();
    AppConfig.V24.Port = Home.File("no-tnc");  // no link: the start and the close only
    AppConfig.V24.Transport = tkWA8DEDSerial;
    AppConfig.TNC.MyCall = "DL9TST";
    AppConfig.Terminal.MaxChannels = 4;
    ASSERT_TRUE(SaveSettings());
    ASSERT_TRUE(WriteFileAtomic(HistoryFilePath(),
                                "[[{\"text\": \"Verlauf 1-0\", \"bg\": \"C0C0C0\", \"fg\": \"000000\"}], [], [], []]\n",
                                0644));
  }
  std::string ErrFile() const { return Home.File("stderr.txt"); }
  TTempDir Home;
};

}  // namespace

TEST_F(SignalsAndDisplay, ARefusedStartWithItsBoxOpenEndsOnEachStopSignal) {
  fs::create_directories(DataDir + ".vantrelle.lock");  // a lock that cannot be made
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
    TProgram program({"HOME=" + Home.Path(), "QT_QPA_PLATFORM=offscreen"}, ErrFile());
    ASSERT_TRUE(program.Started());
    // Written before the box is made; a stop from then on is kept for it.
    ASSERT_TRUE(WaitForText(ErrFile(), "Vantrelle startet nicht", 60)) << Read(ErrFile());
    const auto sent = TSteady::now();
    program.Signal(sig);
    const bool ended = program.WaitForEnd(30);
    std::printf("refused start, box open, %s: %s after %.2f s\n", SignalName(sig), program.HowItEnded().c_str(),
                Seconds(sent));
    EXPECT_TRUE(ended) << SignalName(sig);
    // As the box's own button ends it: the start did not happen.
    EXPECT_EQ(program.HowItEnded(), "exit code 1") << SignalName(sig);
  }
  EXPECT_FALSE(fs::exists(SaveDir + "qso.json.bad"));
}

// A box waits for the operator in an event loop of its own; a stop ends the
// box as closing it by its frame does, and then the program, as the
// window's close does. Nothing a box guards is answered "yes" by a stop.
TEST_F(SignalsAndDisplay, AStopWhileABoxIsOpenEndsTheBoxAndTheProgram) {
  const struct {
    const char* Name;
    int Signal;
    bool DuringTheRun;   // a question of the running window, else the close's
    bool RoomMadeFirst;  // the close's write can succeed when tried again
  } cases[] = {
      {"the question whether to empty all channels", SIGINT, true, false},
      {"the close's question, the file writable again before the stop", SIGHUP, false, true},
      {"the close's question, the file still unwritable", SIGTERM, false, false},
  };
  for (const auto& c : cases) {
    const std::string history = HistoryFilePath();
    std::vector<std::string> boxes;
    bool rescued = false;
    QPointer<QDialog> seen;
    TSteady::time_point sent{};
    testing::internal::CaptureStderr();
    const int rc = RunProgramPolled(
        {[&](TVantrelleForm& form) {
           form.AddChannelText(0, "Neu in diesem Lauf\r", 0);
           // The close's history write fails: a folder stands where it goes.
           if (!c.DuringTheRun) {
             fs::remove(history);
             fs::create_directory(history);
           } else {
             QTimer::singleShot(0, &form, [&form] { form.MenuItem8Click(); });
           }
           auto* look = new QTimer(qApp);
           QObject::connect(look, &QTimer::timeout, qApp, [&] {
             auto* d = dynamic_cast<TGermanMessageDialog*>(QApplication::activeModalWidget());
             if (!d || !d->isVisible()) return;
             if (d != seen) {
               seen = d;
               boxes.push_back(d->Message->text().toStdString());
               if (sent != TSteady::time_point{}) return;
               if (c.RoomMadeFirst) fs::remove(history);
               sent = TSteady::now();
               std::raise(c.Signal);
               return;
             }
             if (Seconds(sent) < 20) return;
             // Still open long after the stop: answered as the operator
             // would, so the check ends and fails.
             rescued = true;
             for (auto* b : d->Buttons)
               if (b->text() == "Nein" || b->text() == "Trotzdem beenden") b->click();
           });
           look->start(20);
         },
         // The stop closes the window, the close's question comes from the close.
         [&](TVantrelleForm&) { return !c.DuringTheRun; },
         {},
         [](const std::string& text) { ADD_FAILURE() << "start refused: " << text; }});
    const std::string err = testing::internal::GetCapturedStderr();
    std::printf("%s, %s: exit code %d, %.2f s from the stop to the end, boxes shown: %zu, rescued: %s\n", c.Name,
                SignalName(c.Signal), rc, Seconds(sent), boxes.size(), rescued ? "yes" : "no");
    for (const auto& b : boxes) std::printf("    ? %s\n", b.c_str());
    std::printf("    stderr: %s\n", err.c_str());
    EXPECT_FALSE(rescued) << c.Name;
    EXPECT_EQ(rc, 0) << c.Name;
    EXPECT_EQ(boxes.size(), 1u) << c.Name;
    if (c.DuringTheRun) {
      EXPECT_EQ(boxes.size() == 1 ? boxes[0] : "", kClearAllQuestion) << c.Name;
      // Not emptied: the channels are written as they stood.
      EXPECT_NE(Read(history).find("\"Verlauf 1-0\""), std::string::npos) << c.Name;
      EXPECT_NE(Read(history).find("\"Neu in diesem Lauf\""), std::string::npos) << c.Name;
    } else if (c.RoomMadeFirst) {
      // The stop tried the write once more, and it went through.
      EXPECT_NE(Read(history).find("\"Neu in diesem Lauf\""), std::string::npos) << c.Name;
    } else {
      // Ended without it, and said so where it can still be read.
      EXPECT_TRUE(fs::is_directory(history)) << c.Name;
      EXPECT_NE(err.find("vantrelle: Beendet durch ein Signal - Die Datei " + history +
                         " konnte nicht geschrieben werden: "),
                std::string::npos)
          << err;
    }
    std::error_code ec;
    fs::remove_all(history, ec);
    ASSERT_TRUE(WriteFileAtomic(history, "[[], [], [], []]\n", 0644));
  }
}

// The real program receives an AutoBin file from a station and is killed
// halfway; then started where there is no display, twice; then with one.
TEST_F(SignalsAndDisplay, AStartWithoutADisplayEndsWithAWordAndLeavesWhatTheNextStartNames) {
  TFakeTnc tnc;
  ASSERT_TRUE(tnc.Start());
  AppConfig.V24.Port = tnc.Path();
  AppConfig.Terminal.AutoBinRxEnabled = true;
  ASSERT_TRUE(SaveSettings());
  constexpr size_t kFileBytes = 400000, kSentBytes = 200000;
  const std::string reservation = AutoBinDir + "BILD.JPG";
  auto partFile = [&]() -> std::string {
    std::error_code ec;
    for (fs::directory_iterator it(AutoBinDir, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (name.starts_with(".BILD.JPG.") && name.ends_with(".part")) return it->path().string();
    }
    return {};
  };
  auto partBytes = [&]() -> uintmax_t {
    std::error_code ec;
    const std::string part = partFile();
    return part.empty() ? 0 : fs::file_size(part, ec);
  };
  {
    TProgram program({"HOME=" + Home.Path(), "QT_QPA_PLATFORM=offscreen"}, ErrFile());
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(tnc.WaitUntil([](const TFakeTncEngine& e) { return e.InHostmode() && e.PollCount(255) + e.PollCount(0) > 0; }, 60000));
    tnc.With([&](TFakeTncEngine& e) {
      e.RemoteConnect(1, "DL1ABC");
      e.QueueData(1, "#BIN#" + std::to_string(kFileBytes) + "#|0#$0#BILD.JPG\r");
      e.QueueData(1, std::string(kSentBytes, 'x'));
    });
    const auto from = TSteady::now();
    while (partBytes() < kSentBytes / 2 && Seconds(from) < 120) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    program.Signal(SIGKILL);
    ASSERT_TRUE(program.WaitForEnd(30));
    std::printf("killed during the reception: %ju of %zu bytes in %s, after %.1f s\n", partBytes(), kFileBytes,
                partFile().c_str(), Seconds(from));
  }
  tnc.Stop();
  const std::string part = partFile();
  const uintmax_t kept = partBytes();
  ASSERT_GE(kept, kSentBytes / 2);
  ASSERT_TRUE(fs::exists(reservation));
  ASSERT_TRUE(WriteFileAtomic(SaveDir + "mhlist.ini.tmpAb12Cd", "[MHList]\n", 0600));
  const std::string history = Read(HistoryFilePath());

  const struct {
    const char* Name;
    std::vector<std::string> Env;
  } cases[] = {
      {"DISPLAY unset", {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM=xcb"}},
      {"DISPLAY naming no X server", {"DISPLAY=:4711", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM=xcb"}},
  };
  for (const auto& c : cases) {
    if (c.Env[0] != "DISPLAY" && fs::exists("/tmp/.X11-unix/X4711")) continue;  // somebody's server is there
    std::vector<std::string> env = c.Env;
    env.push_back("HOME=" + Home.Path());
    TProgram program(env, ErrFile());
    ASSERT_TRUE(program.Started());
    const bool ended = program.WaitForEnd(60);
    const std::string err = Read(ErrFile());
    std::printf("start with %s: %s\n    stderr: %s\n", c.Name, program.HowItEnded().c_str(), err.c_str());
    EXPECT_TRUE(ended) << c.Name;
    EXPECT_EQ(program.HowItEnded(), "exit code 1") << c.Name;
    EXPECT_NE(err.find("vantrelle: Keine Anzeige erreichbar ("), std::string::npos) << err;
    EXPECT_NE(err.find("Vantrelle startet nicht"), std::string::npos) << err;
    // Nothing the next start has to name went.
    EXPECT_EQ(partBytes(), kept) << c.Name;
    EXPECT_TRUE(fs::exists(reservation)) << c.Name;
    EXPECT_TRUE(fs::exists(SaveDir + "mhlist.ini.tmpAb12Cd")) << c.Name;
    EXPECT_EQ(Read(HistoryFilePath()), history) << c.Name;
  }

  // The next start with a display names what it removes.
  AppConfig.V24.Port = Home.File("no-tnc");
  ASSERT_TRUE(SaveSettings());
  TTextLines monitor;
  TSteady::time_point shown;
  bool picture = false;
  const int rc = RunProgramPolled({[&](TVantrelleForm&) { shown = TSteady::now(); },
                                   // The panes draw new lines at their own pace: a few turns for the picture.
                                   [&](TVantrelleForm&) { return Seconds(shown) >= 0.3; },
                                   [&](TVantrelleForm& form) {
                                     monitor = form.State().MonitorLines;
                                     const QString dir = QStringLiteral(VANTRELLE_SCREENSHOT_DIR);
                                     QDir().mkpath(dir);
                                     picture = form.grab().save(dir + "/start-after-a-start-without-display.png");
                                   },
                                   [](const std::string& text) { ADD_FAILURE() << "start refused: " << text; }});
  std::printf("the next start, offscreen: exit code %d\n", rc);
  for (const auto& l : monitor) std::printf("    | %s\n", l.c_str());
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(Has(monitor, "*** Abgebrochener AutoBin-Empfang von BILD.JPG beim Start entfernt: " + part + " (" +
                               std::to_string(kept) + " Bytes) und die leere Datei " + reservation));
  EXPECT_TRUE(Has(monitor, "*** Rest eines unterbrochenen Schreibvorgangs beim Start entfernt: " + SaveDir +
                               "mhlist.ini.tmpAb12Cd"));
  EXPECT_FALSE(fs::exists(part));
  EXPECT_FALSE(fs::exists(reservation));
  EXPECT_TRUE(picture);
}

// The whole program, offscreen, as a user runs it with HOME on a small
// filesystem of its own (a tmpfs the test mounts; skipped where it may not
// mount one) and a history of ten channels:
// - the disk full at the close: every file the close writes is asked
//   about, nothing is lost without an answer, the old files stay whole;
// - room made while the question is open: "Nochmal versuchen" writes all;
// - the data folder read-only from the start: named once in the monitor,
//   and the real question at the close, answered by its button;
// - a baud rate the serial line cannot take: named with the rate used.
// What the monitor and the questions said and what was left on disk go to
// the test's output.
#include "common/AtomicFile.h"
#include "common/SystemErrorText.h"
#include "terminal/core/config/SingleInstance.h"
#include "terminal/core/config/uAppConfig.h"
#include "terminal/core/connect/MHeardList.h"
#include "terminal/core/window/HistoryStart.h"
#include "terminal/gui/GermanMessageDialog.h"
#include "terminal/gui/ProgramBody.h"
#include "terminal/gui/uVantrelle.h"
#include "tests/fakes/FakeTnc.h"
#include "tests/fakes/TempDir.h"
#include "tests/fakes/WholeProgramConfig.h"
#include "tests/terminal/PolledProgramRun.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

namespace fs = std::filesystem;

constexpr int kChannels = 10;
const char* const kMount = "size=1m,mode=0755";

std::string Read(const std::string& path) {
  std::string s;
  ReadWholeFile(path, s);
  return s;
}

bool Has(const TTextLines& lines, const std::string& part) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

// How often part stands in the monitor, whose long lines are wrapped.
size_t Count(const TTextLines& lines, const std::string& part) {
  std::string all;
  for (const auto& l : lines) all += l;
  size_t n = 0;
  for (size_t at = all.find(part); at != std::string::npos; at = all.find(part, at + part.size())) ++n;
  return n;
}

// channels x 3 lines, the last of channel c "Verlauf c-2".
std::string HistoryJson() {
  std::string out = "[\n";
  for (int c = 1; c <= kChannels; ++c) {
    out += "  [";
    for (int i = 0; i < 3; ++i) {
      out += std::string(i ? ", " : "") + "{\"text\": \"Verlauf " + std::to_string(c) + "-" + std::to_string(i) +
             "\", \"bg\": \"C0C0C0\", \"fg\": \"000000\"}";
    }
    out += c < kChannels ? "],\n" : "]\n";
  }
  return out + "]\n";
}

// A tmpfs of 1 MiB on a folder of the test's own; unmounted at the end.
class TSmallDisk {
public:
  explicit TSmallDisk(std::string at) : At(std::move(at)) {
    fs::create_directories(At);
    Mounted = ::mount("tmpfs", At.c_str(), "tmpfs", 0, kMount) == 0;
  }
  ~TSmallDisk() {
    if (Mounted) ::umount2(At.c_str(), MNT_DETACH);
  }
  TSmallDisk(const TSmallDisk&) = delete;
  TSmallDisk& operator=(const TSmallDisk&) = delete;
  bool IsMounted() const { return Mounted; }
  const std::string& Path() const { return At; }
  // Takes every byte that is left.
  bool Fill() {
    const int fd = ::open(Filler().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const std::string block(4096, 'x');
    ssize_t n = 0;
    while ((n = ::write(fd, block.data(), block.size())) > 0) {
    }
    const bool full = n < 0 && errno == ENOSPC;
    // The last bytes a block did not fit.
    while (::write(fd, "x", 1) == 1) {
    }
    ::close(fd);
    return full;
  }
  void Free() { ::unlink(Filler().c_str()); }
  bool SetReadOnly(bool readOnly) {
    return ::mount(nullptr, At.c_str(), nullptr, MS_REMOUNT | (readOnly ? MS_RDONLY : 0), kMount) == 0;
  }

private:
  std::string Filler() const { return At + "/filler"; }
  std::string At;
  bool Mounted = false;
};

struct TRunResult {
  TTextLines Monitor;                  // as it stood when the close began
  std::vector<std::string> Questions;  // what the close asked, in order
};

// Runs the program; step (every 20 ms once shown) says when to close. ask
// answers the close's questions; without one the real question comes and
// answerReal answers it.
TRunResult RunProgram(const std::function<bool(TVantrelleForm&)>& step, TCloseWriteAsker ask,
               const std::function<void(TGermanMessageDialog&)>& answerReal = {}) {
  TRunResult r;
  RunProgramPolled({[&](TVantrelleForm& form) {
                      if (ask) {
                        form.AskCloseWrite = [&r, ask](const std::string& q) {
                          r.Questions.push_back(q);
                          return ask(q);
                        };
                        return;
                      }
                      auto* look = new QTimer(qApp);
                      QObject::connect(look, &QTimer::timeout, qApp, [&r, answerReal] {
                        auto* d = dynamic_cast<TGermanMessageDialog*>(QApplication::activeModalWidget());
                        if (!d || d->objectName() != "CloseWriteQuestion") return;
                        r.Questions.push_back(d->Message->text().toStdString());
                        answerReal(*d);
                      });
                      look->start(20);
                    },
                    [&](TVantrelleForm& form) { return !step || step(form); },
                    [&](TVantrelleForm& form) { r.Monitor = form.State().MonitorLines; },
                    // A refused start would wait for its message box to be answered.
                    [](const std::string& text) { ADD_FAILURE() << "start refused: " << text; }});
  return r;
}

class CloseWriteCheck : public testing::Test {
protected:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    Disk = std::make_unique<TSmallDisk>(Base.File("home"));
    if (!Disk->IsMounted()) GTEST_SKIP() << "no tmpfs of the test's own can be mounted here (not root)";
    setenv("HOME", Disk->Path().c_str(), 1);
    InitAppConfig();
    AppConfig.V24.Port = Base.File("no-tnc");  // no link: the files only
    AppConfig.V24.Transport = tkWA8DEDSerial;
    AppConfig.TNC.MyCall = "DL9TST";
    AppConfig.Terminal.MaxChannels = kChannels;
    ASSERT_TRUE(SaveSettings());
    ASSERT_TRUE(WriteFileAtomic(HistoryFilePath(), HistoryJson(), 0644));
    ASSERT_TRUE(WriteFileAtomic(MHeardFilePath(), "[MHList]\nDL1ABC=46000.5\n", 0644));
    for (const auto& f : Files()) Before.push_back(Read(f));
  }
  void TearDown() override {
    if (Disk && Disk->IsMounted()) Disk->SetReadOnly(false);
  }
  std::vector<std::string> Files() const { return {MHeardFilePath(), DataDir + "settings.ini", HistoryFilePath()}; }
  // Every file as the run before left it, and no temporary file beside it.
  void ExpectOldFilesWhole(const std::string& what) {
    const auto files = Files();
    for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(Read(files[i]), Before[i]) << what << ": " << files[i];
    for (const std::string& dir : {DataDir, SaveDir}) {
      for (const auto& e : fs::directory_iterator(dir)) {
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << what << ": " << e.path();
      }
    }
  }
  void Report(const std::string& what, const TRunResult& r) {
    std::printf("%s\n  monitor:\n", what.c_str());
    for (const auto& l : r.Monitor) std::printf("    | %s\n", l.c_str());
    std::printf("  asked %zu times:\n", r.Questions.size());
    for (const auto& q : r.Questions) {
      std::string oneLine = q;
      std::replace(oneLine.begin(), oneLine.end(), '\n', ' ');
      std::printf("    ? %s\n", oneLine.c_str());
    }
    std::printf("  on disk:");
    for (const auto& f : Files()) {
      std::error_code ec;
      std::printf(" %s=%jd", fs::path(f).filename().c_str(), static_cast<intmax_t>(fs::file_size(f, ec)));
    }
    std::printf("\n");
  }
  // One line more in every channel, from this run.
  static void AddLines(TVantrelleForm& f, const std::string& tag) {
    for (int c = 0; c < kChannels; ++c) f.AddChannelText(c, tag + " " + std::to_string(c + 1) + "\r", 0);
  }

  TTempDir Base;
  std::unique_ptr<TSmallDisk> Disk;
  std::vector<std::string> Before;
};

// The three files in the order the close writes them; each question names
// one of them and the disk's reason.
void ExpectAskedAbout(const std::vector<std::string>& questions, const std::vector<std::string>& files,
                      const std::string& reason) {
  ASSERT_EQ(questions.size(), files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(questions[i].rfind("Die Datei " + files[i] + " konnte nicht geschrieben werden:", 0), 0u) << questions[i];
    EXPECT_NE(questions[i].find(reason), std::string::npos) << questions[i];
  }
}

}  // namespace

TEST_F(CloseWriteCheck, AFullDiskAtTheCloseIsAskedAboutAndLosesNothingWithoutAnAnswer) {
  // Asked twice for each file (once tried again), then ended without it.
  std::vector<std::string> asked;
  const TRunResult full = RunProgram(
      [&](TVantrelleForm& f) {
        AddLines(f, "Neu im vollen Lauf");
        EXPECT_TRUE(Disk->Fill());
        return true;
      },
      [&](const std::string& q) {
        // Keyed by the file: the reason may name the temporary file, new at each try.
        const std::string file = q.substr(0, q.find(" konnte"));
        const bool again = std::count(asked.begin(), asked.end(), file) == 0;
        asked.push_back(file);
        return again ? TCloseWriteAnswer::TryAgain : TCloseWriteAnswer::EndWithout;
      });
  Report("HOME full at the close, each file tried again once, then ended without it", full);
  const auto files = Files();
  ExpectAskedAbout(full.Questions, {files[0], files[0], files[1], files[1], files[2], files[2]},
                   GermanSystemErrorText(ENOSPC));
  ExpectOldFilesWhole("full disk");
  Disk->Free();

  // The same close; room is made while the first question is open.
  const TRunResult freed = RunProgram(
      [&](TVantrelleForm& f) {
        AddLines(f, "Neu im zweiten Lauf");
        EXPECT_TRUE(Disk->Fill());
        return true;
      },
      [&](const std::string&) {
        Disk->Free();
        return TCloseWriteAnswer::TryAgain;
      });
  Report("HOME full at the close, room made at the first question", freed);
  ExpectAskedAbout(freed.Questions, {files[0]}, GermanSystemErrorText(ENOSPC));
  const std::string history = Read(HistoryFilePath());
  for (int c = 1; c <= kChannels; ++c) {
    EXPECT_NE(history.find("\"Verlauf " + std::to_string(c) + "-2\""), std::string::npos) << c;
    EXPECT_NE(history.find("\"Neu im zweiten Lauf " + std::to_string(c) + "\""), std::string::npos) << c;
  }
  // Ended without it before, that run's lines are not there.
  EXPECT_EQ(history.find("Neu im vollen Lauf"), std::string::npos);
  EXPECT_NE(Read(DataDir + "settings.ini").find("MaxChannels=10"), std::string::npos);
}

TEST_F(CloseWriteCheck, AReadOnlyDataFolderIsNamedAtTheStartAndAskedAboutAtTheClose) {
  // The lock file an earlier run left: a folder that has become read-only
  // still locks through it (without it the start stops, and says why).
  ASSERT_TRUE(WriteFileAtomic(LockFilePath(), "", 0600));
  ASSERT_TRUE(Disk->SetReadOnly(true));
  const TRunResult r = RunProgram([](TVantrelleForm& f) { return f.State().Channel(0).ChannelBuffers.size() >= 3; }, {},
                           [](TGermanMessageDialog& d) {
                             const QString dir = QStringLiteral(VANTRELLE_SCREENSHOT_DIR);
                             QDir().mkpath(dir);
                             d.grab().save(dir + "/close-write-question.png");
                             for (auto* b : d.Buttons) {
                               if (b->text() == "Trotzdem beenden") b->click();
                             }
                           });
  Report("data folder read-only from the start, each question answered 'Trotzdem beenden'", r);
  const std::string folders =
      "*** Kein Schreibzugriff auf " + DataDir + ", Save/, AutoBin/, Write/, SevenPlus/, BBS/ (Dateisystem ist nur lesbar)";
  EXPECT_EQ(Count(r.Monitor, folders), 1u);
  const auto files = Files();
  ExpectAskedAbout(r.Questions, files, GermanSystemErrorText(EROFS));
  // The history was shown all the same and is still whole on disk.
  ExpectOldFilesWhole("read-only");
}

TEST_F(CloseWriteCheck, ABaudRateTheLineCannotTakeIsNamedWithTheRateUsed) {
  TFakeTnc tnc;
  ASSERT_TRUE(tnc.Start());
  ConfigureForFakeTnc(Disk->Path(), tnc.Path());
  AppConfig.V24.Baud = 99999999;
  ASSERT_TRUE(SaveSettings());
  const TRunResult r =
      RunProgram([](TVantrelleForm& f) { return Has(f.State().MonitorLines, "*** TNC verbunden"); },
          [](const std::string&) { return TCloseWriteAnswer::EndWithout; });
  Report("Baud=99999999 on a serial TNC", r);
  EXPECT_EQ(Count(r.Monitor, "[TNC] Baudrate 99999999 ist nicht einstellbar, die Leitung öffnet mit 19200 Baud"), 1u);
  EXPECT_TRUE(Has(r.Monitor, "*** TNC verbunden"));
  EXPECT_TRUE(r.Questions.empty());
  // The rate stays as the operator set it.
  EXPECT_NE(Read(DataDir + "settings.ini").find("Baud=99999999"), std::string::npos);
}

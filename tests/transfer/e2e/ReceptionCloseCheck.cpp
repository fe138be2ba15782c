// The whole program, offscreen, as a user runs it (main()'s body with its
// stop signals), against FakeTnc: DL1ABC linked on channel 1 sends a file
// of 400,000 bytes by AutoBin. The window is closed at half of it, or a
// SIGTERM comes at a fifth of it; AutoBin/ is read-only, or its disk fills
// while the file comes in. What the station got, what the history kept,
// what the next start shows and what is left in AutoBin/ are checked; the
// figures go to the test's output. And a 7PLUS file of three parts cut by
// the close in its second part.
#include "common/AtomicFile.h"
#include "terminal/core/config/uAppConfig.h"
#include "terminal/core/window/HistoryStart.h"
#include "terminal/gui/uVantrelle.h"
#include "tests/fakes/FakeTnc.h"
#include "tests/fakes/TempDir.h"
#include "tests/fakes/WholeProgramConfig.h"
#include "tests/terminal/PolledProgramRun.h"
#include "transfer/core/SevenPlus.h"
#include "transfer/core/uAutoBin.h"

#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <random>
#include <sys/mount.h>
#include <unistd.h>

extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

namespace fs = std::filesystem;
using TSteady = std::chrono::steady_clock;

constexpr int64_t kFileSize = 400000;
const std::string kName = "GROSS.BIN";
const std::string kDash = "\xE2\x80\x93";

double Seconds(TSteady::time_point from) { return std::chrono::duration<double>(TSteady::now() - from).count(); }

std::string RandomBytes(size_t n, unsigned seed) {
  std::string s(n, '\0');
  std::mt19937 rng(seed);
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

// Lines as the panes break them at their width, joined again.
std::string Joined(const TTextLines& lines) {
  std::string all;
  for (const auto& l : lines) all += l;
  return all;
}

// The first channel's lines in qso.json, joined.
std::string HistoryOfChannel1() {
  std::string text;
  if (!ReadWholeFile(HistoryFilePath(), text)) return {};
  const auto root = nlohmann::json::parse(text, nullptr, false);
  if (!root.is_array() || root.empty()) return {};
  std::string all;
  for (const auto& line : root[0]) all += line.value("text", std::string());
  return all;
}

std::vector<std::string> FolderNames(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A tmpfs of the test's own on AutoBin/; unmounted at the end.
class TAutoBinDisk {
public:
  TAutoBinDisk(const std::string& at, const char* options, unsigned long flags) : At(at) {
    fs::create_directories(At);
    Mounted = ::mount("tmpfs", At.c_str(), "tmpfs", flags, options) == 0;
  }
  ~TAutoBinDisk() {
    if (Mounted) ::umount2(At.c_str(), MNT_DETACH);
  }
  TAutoBinDisk(const TAutoBinDisk&) = delete;
  TAutoBinDisk& operator=(const TAutoBinDisk&) = delete;
  bool IsMounted() const { return Mounted; }
  // Takes every byte that is left (the filler's name starts with a dot and
  // ends in none of the program's own suffixes: the start leaves it).
  bool Fill() {
    const int fd = ::open((At + ".filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const std::string block(1 << 16, 'x');
    ssize_t n = 0;
    while ((n = ::write(fd, block.data(), block.size())) > 0) {
    }
    const bool full = n < 0 && errno == ENOSPC;
    while (::write(fd, "x", 1) == 1) {
    }
    ::close(fd);
    return full;
  }
  void Free() { ::unlink((At + ".filler").c_str()); }

private:
  std::string At;
  bool Mounted = false;
};

class ReceptionCloseCheck : public testing::Test {
protected:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ASSERT_TRUE(Tnc.Start());
    ConfigureForFakeTnc(Home.Path(), Tnc.Path());
    AppConfig.Terminal.MaxChannels = 2;
    AppConfig.Terminal.SoundEnabled = false;
    AppConfig.Terminal.SevenPlusRxEnabled = false;
    ASSERT_TRUE(SaveSettings());
    Tnc.With([](TFakeTncEngine& e) {
      e.SetLinkAnswer(1, "0 0 0 0 0 4");
      e.SetCommandAnswer("@B", 1, "500");
    });
  }

  // What a step of the run does once DL1ABC is linked and greeted: true
  // when the window is to close now.
  using TStep = std::function<bool(TVantrelleForm&)>;

  // Runs the program: the station connects (when withStation), then step
  // runs every 20 ms; after limitMs the window closes whatever step says.
  void Run(const TStep& step, bool withStation = true, int limitMs = 240000) {
    int phase = withStation ? 0 : 2;
    const auto start = TSteady::now();
    RunProgramPolled({{},
                      [&](TVantrelleForm& f) {
                        if (Seconds(start) * 1000 > limitMs) {
                          ADD_FAILURE() << "the run took too long";
                          return true;
                        }
                        if (phase == 0 && Joined(f.State().MonitorLines).find("*** TNC verbunden") != std::string::npos) {
                          Tnc.With([](TFakeTncEngine& e) { e.RemoteConnect(1, "DL1ABC"); });
                          phase = 1;
                        } else if (phase == 1 && Joined(f.State().MonitorLines)
                                                         .find("Begr\xC3\xBC\xC3\x9Fungstext an DL1ABC gesendet") !=
                                                     std::string::npos) {
                          phase = 2;
                        }
                        return phase == 2 && step(f);
                      },
                      [&](TVantrelleForm& f) { Monitor = f.State().MonitorLines; },
                      [](const std::string& text) { ADD_FAILURE() << "start refused: " << text; }});
  }

  // The header and the file's bytes from..to, as the station sends them.
  void StationSends(int64_t from, int64_t to) {
    Tnc.With([&](TFakeTncEngine& e) {
      if (from == 0)
        e.QueueData(1, "\r" + FormatAutoBinHeader(kFileSize, AutoBinCrc16(0, Data), 0x58B16DAF, kName) + "\r");
      e.QueueData(1, Data.substr(static_cast<size_t>(from), static_cast<size_t>(to - from)));
    });
  }
  int64_t Received(TVantrelleForm& f) { return f.AutoBin().Receiver().Receive(0).BytesReceived; }

  // The info frames the TNC got on channel 1.
  std::vector<std::string> StationGot() {
    return Tnc.With([](TFakeTncEngine& e) { return e.Infos(1); });
  }
  // The place among all frames of the first on channel of kind (0
  // information, 1 command) that begins with data; -1: none.
  long FrameIndex(int channel, int kind, const std::string& data) {
    return Tnc.With([&](TFakeTncEngine& e) {
      const auto& frames = e.Frames();
      for (size_t i = 0; i < frames.size(); ++i)
        if (frames[i].Channel == channel && frames[i].Kind == kind && frames[i].Data.rfind(data, 0) == 0)
          return static_cast<long>(i);
      return -1L;
    });
  }

  // The cut reception's line, as the close names it.
  static std::string CutLine(int64_t received) {
    return "AutoBin-Empfang von " + kName + " abgebrochen (Programm beendet): " + std::to_string(received) + " von " +
           std::to_string(kFileSize) + " Bytes " + kDash + " die Datei muss neu gesendet werden";
  }

  // The cut named and told: the station got "#ABORT#" and why before the
  // deinit, the history holds the line, AutoBin/ holds nothing of it, and
  // the next start shows the line in channel 1 and finds nothing to remove.
  void ExpectCutToldAndKept(int64_t received, const char* png) {
    const auto infos = StationGot();
    const auto abort = std::find(infos.begin(), infos.end(), "#ABORT#\r");
    ASSERT_NE(abort, infos.end()) << "the station was not told";
    ASSERT_NE(abort + 1, infos.end());
    EXPECT_EQ(*(abort + 1),
              "Die \xC3\x9C" "bertragung wurde abgebrochen: Programm beendet, bitte sp\xC3\xA4ter neu senden !\r");
    // Handed to the driver before the deinit; the driver serves its
    // channels in turn, so the TNC may get the deinit's first command (on
    // channel 0, which ends no station's link) one frame before it. Both
    // go before host mode is left.
    const long abortAt = FrameIndex(1, 0, "#ABORT#"), deinitAt = FrameIndex(0, 1, "M N"),
               leftAt = FrameIndex(0, 1, "JHOST 0");
    EXPECT_GE(abortAt, 0);
    EXPECT_GE(deinitAt, 0);
    EXPECT_GT(leftAt, abortAt) << "host mode was left before the station was told";
    EXPECT_LE(std::abs(deinitAt - abortAt), 2) << "the deinit went long before the station was told";
    const std::string history = HistoryOfChannel1();
    EXPECT_NE(history.find(CutLine(received)), std::string::npos) << history;
    EXPECT_TRUE(FolderNames(AutoBinDir).empty());

    std::string shown, startMonitor;
    int polls = 0;
    Run(
        [&](TVantrelleForm& f) {
          shown = Joined(f.State().Channel(0).ChannelBuffers);
          startMonitor = Joined(f.State().MonitorLines);
          // A few turns first: the panes draw their lines on their refresh.
          if (++polls < 10) return false;
          fs::create_directories(VANTRELLE_SCREENSHOT_DIR);
          f.grab().save(QString(VANTRELLE_SCREENSHOT_DIR) + "/" + png);
          return true;
        },
        false);
    EXPECT_NE(shown.find(CutLine(received)), std::string::npos) << shown;
    EXPECT_EQ(startMonitor.find("Abgebrochener AutoBin-Empfang"), std::string::npos);
    std::printf("  the station got \"#ABORT#\" and why as TNC frames %ld and %ld, the deinit's \"M N\" was frame %ld,\n"
                "  host mode was left at frame %ld, DL1ABC is %s;\n"
                "  qso.json holds \"%s\", the next start shows it in channel 1 (%s)\n",
                abortAt, FrameIndex(1, 0, "Die \xC3\x9C" "bertragung wurde abgebrochen"), deinitAt, leftAt,
                Tnc.With([](TFakeTncEngine& e) { return e.Connected(1); }) ? "still linked" : "gone",
                CutLine(received).c_str(), png);
  }

  TTempDir Home;
  TFakeTnc Tnc;
  TTextLines Monitor;  // as it stood when the close began
  const std::string Data = RandomBytes(kFileSize, 54);
};

}  // namespace

// The window's close at half of the file.
TEST_F(ReceptionCloseCheck, AWindowCloseAtHalfOfAReceptionIsToldToTheStationAndKeptInTheHistory) {
  constexpr int64_t kCut = kFileSize / 2;
  bool sent = false;
  TSteady::time_point began{};
  double toHalf = 0;
  Run([&](TVantrelleForm& f) {
    if (!sent) {
      StationSends(0, kCut);
      sent = true;
      began = TSteady::now();
    }
    if (Received(f) < kCut) return false;
    toHalf = Seconds(began);
    return true;
  });
  std::printf("[ figures ] window closed at %lld of %lld bytes (%.1f s after the header)\n",
              static_cast<long long>(kCut), static_cast<long long>(kFileSize), toHalf);
  ExpectCutToldAndKept(kCut, "autobin_close_after_restart.png");
}

// SIGTERM (as from a logout or "kill") at a fifth of the file: the program
// closes as the window does.
TEST_F(ReceptionCloseCheck, ASigtermAtAFifthOfAReceptionIsToldToTheStationAndKeptInTheHistory) {
  constexpr int64_t kCut = kFileSize / 5;
  bool sent = false, raised = false;
  Run([&](TVantrelleForm& f) {
    if (!sent) {
      StationSends(0, kCut);
      sent = true;
    }
    if (!raised && Received(f) >= kCut) {
      raised = true;
      std::raise(SIGTERM);
    }
    return false;  // the signal closes the window
  });
  ASSERT_TRUE(raised);
  std::printf("[ figures ] SIGTERM at %lld of %lld bytes\n", static_cast<long long>(kCut),
              static_cast<long long>(kFileSize));
  ExpectCutToldAndKept(kCut, "autobin_sigterm_after_restart.png");
}

// AutoBin/ read-only, and AutoBin/ filled while the file comes in: the file,
// the channel and the reason are named in German, in the monitor and in the
// channel; the station gets "#ABORT#" and why; nothing is left.
TEST_F(ReceptionCloseCheck, AnAutoBinFolderThatCannotTakeTheFileNamesFileChannelAndReason) {
  const std::string path = AutoBinDir + kName;
  {
    // Room for the program's reserve of free space: only the folder refuses.
    TAutoBinDisk disk(AutoBinDir, "size=208m", MS_RDONLY);
    if (!disk.IsMounted()) GTEST_SKIP() << "no tmpfs of the test's own can be mounted here (not root)";
    const std::string named = "Fehler beim Anlegen der Datei " + path + " (AutoBin-Empfang auf Kanal 1): "
                              "Dateisystem ist nur lesbar";
    bool sent = false;
    std::string channel;
    Run([&](TVantrelleForm& f) {
      if (!sent) {
        StationSends(0, 256);
        sent = true;
      }
      channel = Joined(f.State().Channel(0).ChannelBuffers);
      return Joined(f.State().MonitorLines).find(named) != std::string::npos;
    });
    std::printf("[ figures ] AutoBin/ read-only: the monitor said \"%s\"\n", named.c_str());
    EXPECT_NE(Joined(Monitor).find(named), std::string::npos);
    EXPECT_NE(channel.find(named), std::string::npos);
    const auto infos = StationGot();
    const auto abort = std::find(infos.begin(), infos.end(), "#ABORT#\r");
    ASSERT_NE(abort, infos.end());
    ASSERT_NE(abort + 1, infos.end());
    EXPECT_EQ(*(abort + 1), "Die \xC3\x9C" "bertragung wurde abgebrochen: Datei kann hier nicht angelegt werden "
                            "(Dateisystem ist nur lesbar) !\r");
  }
  Tnc.With([](TFakeTncEngine& e) { e.RemoteDisconnect(1); });
  {
    // Room for the program's reserve of free space and a little more.
    TAutoBinDisk disk(AutoBinDir, "size=208m", 0);
    ASSERT_TRUE(disk.IsMounted());
    constexpr int64_t kFirst = 100000;
    int step = 0;
    std::string channel;
    const std::string reason = "Kein Speicherplatz mehr auf dem Ger\xC3\xA4t";
    Run([&](TVantrelleForm& f) {
      if (step == 0) {
        StationSends(0, kFirst);
        step = 1;
      } else if (step == 1 && Received(f) >= kFirst) {
        // The first 64 KiB are on the disk; now it is full. The station
        // sends on to just past the second 64 KiB (what follows the failure
        // is shown as its text: a whole file of it would scroll the notice
        // out of the channel).
        EXPECT_TRUE(disk.Fill());
        StationSends(kFirst, 2 * 65536 + 512);
        step = 2;
      }
      channel = Joined(f.State().Channel(0).ChannelBuffers);
      return step == 2 && Joined(f.State().MonitorLines).find("Fehler beim Schreiben der Datei") != std::string::npos;
    });
    disk.Free();
    // How far it came: the pieces received when the second block's write failed.
    const std::string head = "Fehler beim Schreiben der Datei " + path + " (AutoBin-Empfang auf Kanal 1, ";
    const std::string tail = " von " + std::to_string(kFileSize) + " Bytes): " + reason + " " + kDash +
                             " Teildatei gel\xC3\xB6scht, die Datei muss neu gesendet werden";
    const std::string monitor = Joined(Monitor);
    const size_t at = monitor.find(head);
    ASSERT_NE(at, std::string::npos) << monitor;
    const size_t end = monitor.find(tail, at);
    ASSERT_NE(end, std::string::npos) << monitor;
    const std::string named = monitor.substr(at, end + tail.size() - at);
    const int64_t upTo = std::stoll(monitor.substr(at + head.size(), end - at - head.size()));
    EXPECT_GT(upTo, 2 * 65536);
    EXPECT_LT(upTo, 2 * 65536 + 256);
    std::printf("[ figures ] AutoBin/ full: the monitor said \"%s\"\n", named.c_str());
    EXPECT_NE(channel.find(named), std::string::npos);
    const auto infos = StationGot();
    EXPECT_NE(std::find(infos.begin(), infos.end(),
                        "Die \xC3\x9C" "bertragung wurde abgebrochen: Datei kann hier nicht gespeichert werden (" +
                            reason + ") !\r"),
              infos.end());
    EXPECT_TRUE(FolderNames(AutoBinDir).empty());
  }
}

// A 7PLUS file of three parts, the window closed in its second part: the
// first stays as a part file, the second is named as lost, in the history
// and after the next start.
TEST_F(ReceptionCloseCheck, A7PlusReceptionCutByTheCloseIsNamedAndKeepsItsCompleteParts) {
  AppConfig.Terminal.SevenPlusRxEnabled = true;
  ASSERT_TRUE(SaveSettings());
  TSevenPlusEncodeOptions o = DefaultEncodeOptions();
  o.FileName = "bericht.txt";
  o.Timestamp = 0x58B16DAF;
  const std::string file = RandomBytes(20000, 7);
  const TSevenPlusPartArray parts = SevenPlusEncode(file, o);
  ASSERT_EQ(parts.size(), 3u);
  bool sent = false;
  Run([&](TVantrelleForm& f) {
    if (!sent) {
      Tnc.With([&](TFakeTncEngine& e) { e.QueueData(1, parts[0].Data + parts[1].Data.substr(0, 2000)); });
      sent = true;
    }
    // Everything sent has come in: the second part is being collected.
    const bool allIn = Tnc.With([](TFakeTncEngine& e) { return e.QueuedFrames(1) == 0; });
    const auto& rx = f.SevenPlus().Receiver;
    return allIn && rx.IsReceiving(1) && rx.Channel(1).CurrentPart == 1 && rx.Channel(1).LinesReceived >= 20;
  });
  const std::string named =
      "<7plus>: Empfang von BERICHT.TXT abgebrochen (Programm beendet): Teil 2/3 unvollst\xC3\xA4ndig, nicht gespeichert";
  const std::string kept = "<7plus>: Die empfangenen Teile liegen als bericht.p01 in " + SevenPlusDir;
  const std::string history = HistoryOfChannel1();
  EXPECT_NE(history.find(named), std::string::npos) << history;
  EXPECT_NE(history.find(kept), std::string::npos) << history;
  std::string p1;
  EXPECT_TRUE(ReadWholeFile(SevenPlusDir + "bericht.p01", p1));
  // With the other two parts sent again, the part file makes the file.
  EXPECT_TRUE(SevenPlusDecode({{"1", p1}, {"2", parts[1].Data}, {"3", parts[2].Data}}).Data == file);

  std::string shown;
  Run(
      [&](TVantrelleForm& f) {
        shown = Joined(f.State().Channel(0).ChannelBuffers);
        return true;
      },
      false);
  EXPECT_NE(shown.find(named), std::string::npos) << shown;
  EXPECT_NE(shown.find(kept), std::string::npos) << shown;
  std::printf("[ figures ] 7PLUS cut in part 2 of 3 by the close: part file bericht.p01 of %zu bytes; "
              "the history and the next start name the lost part\n",
              p1.size());
}

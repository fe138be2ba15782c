// The whole terminal, offscreen, against bget and bput of Debian's
// ax25-tools behind FakeTnc: host-mode framing, the received-data dispatch
// with its AutoBin, 7PLUS and remote-command stages, and the poll tick that
// paces a send. Four stations at once, one program each: bget sends a
// 1 MiB file and an empty one, bput takes a 1 MiB file and an empty one.
#include "common/AtomicFile.h"
#include "terminal/core/config/uAppConfig.h"
#include "terminal/core/session/TerminalDriverAdapter.h"
#include "terminal/gui/QtGuiPoster.h"
#include "terminal/gui/uVantrelle.h"
#include "tests/fakes/EventLoopWait.h"
#include "tests/fakes/FakeTnc.h"
#include "tests/fakes/TempDir.h"
#include "tests/fakes/WholeProgramConfig.h"
#include "tests/transfer/interop/PtyPeer.h"
#include "transfer/core/uAutoBin.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <array>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <unistd.h>

extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

const char kBget[] = "/usr/bin/bget";
const char kBput[] = "/usr/bin/bput";

bool ToolsInstalled() { return ::access(kBget, X_OK) == 0 && ::access(kBput, X_OK) == 0; }

std::string RandomBytes(size_t n, unsigned seed) {
  std::string s(n, '\0');
  std::mt19937 rng(seed);
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

// One station: its program on a pty, what it is to get from us.
struct TStation {
  int32_t Channel = 0;
  bool Put = false;  // bput: we send; bget: we receive
  std::string Name, Data;
  TTempDir Folder;
  std::unique_ptr<TPtyPeer> Peer;
  bool SendStarted = false;
};

class AxToolsEndToEnd : public testing::Test {
protected:
  static TFakeTnc::TOptions Options() {
    TFakeTnc::TOptions o;
    o.BytewiseWrites = false;  // a TNC that answers at once, in whole frames
    return o;
  }
  void SetUp() override {
    TestApplication();
    ASSERT_TRUE(Tnc.Start());
    ConfigureForFakeTnc(Home.Path(), Tnc.Path());
    AppConfig.Terminal.AutoBinRxEnabled = true;
    AppConfig.Terminal.SevenPlusRxEnabled = true;
    AppConfig.Terminal.RemoteEnabled = true;
    AppConfig.Terminal.SoundEnabled = false;
    AppConfig.Terminal.MaxChannels = 4;
    Poster = std::make_shared<TQtGuiPoster>(qApp);
    Tnc.With([this](TFakeTncEngine& e) {
      for (int ch = 1; ch <= 4; ++ch) e.SetLinkAnswer(ch, "0 0 0 0 0 4");
      e.SetCommandAnswer("@B", 1, "500");
      // What we send on a channel is for that station's program.
      e.SetRemoteStation([this](int ch, const std::string& info) {
        if (ch >= 1 && ch <= 4) ToPeer[ch] += info;
        return std::vector<std::string>{};
      });
    });
  }
  void TearDown() override {
    Form.reset();
    Tnc.Stop();
  }
  bool MonitorHas(const std::string& part) const {
    for (const auto& l : Form->State().MonitorLines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }

  // One turn of the line between the programs and the TNC, and of the
  // poll tick while a send runs (the window's timer would take 200 ms a
  // block; the tick is what paces it, not the time).
  void Pump() {
    for (auto& s : Stations) {
      if (!s->Peer) continue;
      const std::string out = Tnc.With([&](TFakeTncEngine&) { return std::exchange(ToPeer[s->Channel], {}); });
      if (!out.empty()) s->Peer->Write(out);
      const std::string in = s->Peer->Read();
      if (!in.empty()) Tnc.With([&](TFakeTncEngine& e) { e.QueueData(s->Channel, in); });
      // bput switches its line to 8 bits and says so: then the header may go.
      if (s->Put && !s->SendStarted && s->Peer->Transcript.find("//BIN ON\r") != std::string::npos) {
        s->SendStarted = true;
        Form->AutoBin().StartAutoBinSend(s->Channel - 1, Home.Path() + "/" + s->Name);
      }
    }
    // Ticks as fast as the TNC takes the blocks.
    for (int n = 0; n < 64; ++n) {
      const auto* d = Form->State().Driver.get();
      if (!d || !Form->AutoBin().IsAutoBinBusy() || d->TxQueueCount() >= 16) break;
      Form->PollTimerTick();
    }
  }

  TTempDir Home;
  TFakeTnc Tnc{Options()};
  std::array<std::string, 5> ToPeer;  // under the FakeTnc's lock
  std::vector<std::unique_ptr<TStation>> Stations;
  std::shared_ptr<TQtGuiPoster> Poster;
  std::unique_ptr<TVantrelleForm> Form;
};

TEST_F(AxToolsEndToEnd, OneMiBAndAnEmptyFileEachWay) {
  if (!ToolsInstalled()) GTEST_SKIP() << "skipped: ax25-tools (bget, bput) not installed; scripts/install-deps adds it";
  const std::string big = RandomBytes(1 << 20, 29);
  struct {
    bool put;
    std::string name, data;
  } plan[] = {{false, "fromstation.bin", big}, {false, "empty.txt", ""},
              {true, "tostation.bin", big}, {true, "nothing.txt", ""}};
  for (int32_t i = 0; i < 4; ++i) {
    auto s = std::make_unique<TStation>();
    s->Channel = i + 1;
    s->Put = plan[i].put;
    s->Name = plan[i].name;
    s->Data = plan[i].data;
    // bget sends from its folder; our send reads from HOME.
    const std::string source = s->Put ? Home.Path() + "/" + s->Name : s->Folder.File(s->Name);
    ASSERT_TRUE(WriteFileAtomic(source, s->Data, 0644));
    Stations.push_back(std::move(s));
  }

  Form = std::make_unique<TVantrelleForm>(HostmodeDriverFactory({SystemClock(), Poster}));
  Form->show();
  ASSERT_TRUE(RunEventsUntil([&] { return Form->State().Driver && Form->State().Driver->InHostmode(); }, 30000));
  Tnc.With([](TFakeTncEngine& e) {
    for (int ch = 1; ch <= 4; ++ch) e.RemoteConnect(ch, "DL" + std::to_string(ch) + "ABC");
  });
  ASSERT_TRUE(RunEventsUntil([&] { return Form->State().FreeBuffers > 0; }, 30000));
  // The connect texts go out before the programs start.
  ASSERT_TRUE(RunEventsUntil(
      [&] {
        for (int ch = 1; ch <= 4; ++ch)
          if (!MonitorHas("Begr\xC3\xBC\xC3\x9Fungstext an DL" + std::to_string(ch) + "ABC gesendet")) return false;
        return true;
      },
      30000));
  ASSERT_TRUE(RunEventsUntil([&] { return Form->State().Driver->TxQueueCount() == 0; }, 30000));
  // The queue may be empty with the last block still on its way: once it
  // is answered, the TNC has handed it on, and no tail of a greeting can
  // reach a program started below (bput took one for a bad header line).
  Form->State().Driver->FlushTx();
  Tnc.With([&](TFakeTncEngine&) {
    for (auto& t : ToPeer) t.clear();
  });
  for (auto& s : Stations) {
    s->Peer = std::make_unique<TPtyPeer>(std::vector<std::string>{s->Put ? kBput : kBget, s->Name},
                                         s->Folder.Path());
    ASSERT_TRUE(s->Peer->Started());
  }

  // bget ends 10 s after its data; bput never ends on an empty file (it
  // reads until its line closes), so that one is done once it holds the
  // file and our send waits for a confirmation.
  auto done = [&](TStation& s) {
    if (s.Put && s.Data.empty())
      return s.SendStarted && Form->AutoBin().Sender().Send(s.Channel - 1).State == abWaitingFinalAck &&
             ::access(s.Folder.File(s.Name).c_str(), F_OK) == 0;
    return s.Peer->Exited();
  };
  const auto t0 = std::chrono::steady_clock::now();
  std::array<bool, 5> seen{};
  const bool allDone = RunEventsUntil(
      [&] {
        Pump();
        bool all = true;
        for (auto& s : Stations) {
          const bool d = done(*s);
          if (d && !seen[s->Channel]) {
            seen[s->Channel] = true;
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
            std::printf("channel %d (%s) done after %lld ms\n", s->Channel, s->Name.c_str(),
                        static_cast<long long>(ms.count()));
          }
          all &= d;
        }
        return all;
      },
      120000);
  for (auto& s : Stations) {
    s->Peer->Read();
    std::printf("--- channel %d, %s %s (%zu bytes)\n  program sent: %s\n", s->Channel, s->Put ? "bput" : "bget",
                s->Name.c_str(), s->Data.size(), Escaped(s->Peer->Transcript).c_str());
  }
  ASSERT_TRUE(allDone);

  for (auto& s : Stations) {
    SCOPED_TRACE(s->Name);
    const std::string crc = std::to_string(AutoBinCrc16(0, s->Data));
    std::string stored = "not read";
    if (s->Put) {
      // bput checks the CRC itself and fails otherwise.
      if (!s->Data.empty()) {
        EXPECT_EQ(s->Peer->ExitCode(), 0) << Escaped(s->Peer->Transcript);
      }
      ASSERT_TRUE(ReadWholeFile(s->Folder.File(s->Name), stored));
    } else {
      EXPECT_EQ(s->Peer->ExitCode(), 0) << Escaped(s->Peer->Transcript);
      EXPECT_TRUE(MonitorHas("AutoBin-Empfang abgeschlossen: " + s->Name + " (CRC " + crc + " OK)"));
      ASSERT_TRUE(ReadWholeFile(AutoBinDir + s->Name, stored));
      EXPECT_EQ(Form->AutoBin().Receiver().Receive(s->Channel - 1).State, abIdle);
    }
    EXPECT_TRUE(stored == s->Data) << "bytes differ (" << stored.size() << " of " << s->Data.size() << ")";
    // Nothing of a received transfer reached the station's terminal as text.
    if (!s->Put) {
      for (const auto& line : Form->State().Channel(s->Channel - 1).ChannelBuffers)
        EXPECT_EQ(line.find("#BIN#"), std::string::npos) << line;
    }
  }

  // bput never confirms: once the TNC had the last block the channel was
  // free, and a line typed there goes out at once while the wait goes on.
  const TStation& put = *Stations[2];
  ASSERT_TRUE(put.Put && !put.Data.empty());
  const TAutobinSend& send = Form->AutoBin().Sender().Send(put.Channel - 1);
  EXPECT_TRUE(send.Active);
  EXPECT_EQ(send.State, abWaitingFinalAck);
  EXPECT_FALSE(send.OwnsChannel());
  Form->SelectChannel(put.Channel - 1);
  Form->Input->setPlainText("Datei angekommen?");
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(Form->Input, &enter);
  EXPECT_TRUE(RunEventsUntil(
      [&] {
        return Tnc.With([&](TFakeTncEngine& e) {
          for (const auto& i : e.Infos(put.Channel))
            if (i.find("Datei angekommen?\r") != std::string::npos) return true;
          return false;
        });
      },
      30000));
}

}  // namespace

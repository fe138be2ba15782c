// AutoBin inside the window logic: the TNC session's dispatch, poll tick,
// disconnect, resync and close reach the transfers; the panel follows the
// channel on screen; sending is paced by the link kind.
#include "transfer/core/AutoBinTransfers.h"

#include "common/AtomicFile.h"
#include "tests/terminal/session/SessionFixture.h"
#include "transfer/core/uAutoBin.h"

namespace {

// Keeps only the last panel model and the last menu state it was given, so each check reads what
// the transfers pushed most recently; the menu starts enabled.
struct TRecordingPanel : IAutoBinPanelView {
  TAutoBinPanelModel Model;
  bool MenuEnabled = true;
  void ShowAutoBinPanel(const TAutoBinPanelModel& m) override { Model = m; }
  void SetSendAutoBinFileEnabled(bool on) override { MenuEnabled = on; }
};

class AutoBinTransfersTest : public TSessionTest {
protected:
  // AutoBin reception is on and 7PLUS reception off, so incoming headers reach only the AutoBin
  // stage. The transfers share the session's state, output and clock, and are given to the session
  // as its AutoBin stages before the link opens.
  void SetUp() override {
    TSessionTest::SetUp();
    AppConfig.Terminal.AutoBinRxEnabled = true;
    AppConfig.Terminal.SevenPlusRxEnabled = false;
    AppConfig.Terminal.SoundEnabled = false;
    Transfers = std::make_shared<TAutoBinTransfers>(*State, *Output, Clock, Panel, Folder.Path());
    Session->SetAutoBinStages(Transfers);
    OpenLink();
    // Each driver process turn plays the queued deliveries once and then clears them, so a piece
    // queued by Receive arrives on the next poll only, never twice.
    Driver().OnProcess = [this](TTerminalDriverEvents& ev) {
      for (auto& f : Deliver) f(ev);
      Deliver.clear();
    };
    // Driver channels count from 1 and transfer indexes from 0: a send on index 0 goes out on
    // channel 1, and data from channel 2 reaches Receive(1). Ten free buffers let a block go at
    // once.
    for (int ch = 1; ch <= 4; ++ch) Driver().Statuses[ch] = TChannelStatus{true, "DL1ABC", 4};
    State->FreeBuffers = 10;
  }
  // EXPECT rather than ASSERT, because gtest's ASSERT cannot return from a function that returns a
  // value.
  std::string File(const std::string& name, const std::string& data) {
    EXPECT_TRUE(WriteFileAtomic(Folder.File(name), data, 0644));
    return Folder.File(name);
  }
  // The station's piece arrives with the next poll tick.
  void Receive(int32_t ch, const std::string& data) {
    Deliver.push_back([ch, data](TTerminalDriverEvents& ev) { ev.OnData(ch, data); });
    Tick();
  }
  // The clock moves 200 ms before each poll, so the transfers' timed waits advance one poll step
  // per tick.
  void Tick() {
    Clock.Advance(200);
    Session->PollTimerTick();
  }
  // Matches a whole buffered line exactly, not a part of one.
  bool ChannelHas(int32_t index, const std::string& line) const {
    const auto& b = State->Channel(index).ChannelBuffers;
    return std::find(b.begin(), b.end(), line) != b.end();
  }
  // The tests read 'B' for file blocks and 'I' for protocol lines such as "#OK#\r" and
  // "#ABORT#\r".
  std::vector<TSentBlock> SentOn(char kind) const {
    std::vector<TSentBlock> out;
    for (const auto& b : Sent)
      if (b.Kind == kind) out.push_back(b);
    return out;
  }

  TTempDir Folder;
  TRecordingPanel Panel;
  std::shared_ptr<TAutoBinTransfers> Transfers;
  std::vector<std::function<void(TTerminalDriverEvents&)>> Deliver;
};

}  // namespace

TEST_F(AutoBinTransfersTest, PanelFollowsTheChannelOnScreen) {
  State->CurrentChannel = 0;
  Transfers->StartAutoBinSend(1, File("two.bin", "x"));
  Tick();
  EXPECT_TRUE(Session->DispatchStages().AutoBin->IsAutoBinBusy());
  EXPECT_FALSE(Panel.Model.Visible());
  EXPECT_TRUE(Panel.MenuEnabled);
  State->CurrentChannel = 1;
  Transfers->UpdateAutoBinPanel();
  EXPECT_TRUE(Panel.Model.SendShown);
  EXPECT_EQ(Panel.Model.FileLabel, "Sende: two.bin");
  EXPECT_FALSE(Panel.MenuEnabled);
  // Stop acts on the channel on screen.
  Transfers->AutoBinStopButtonClick();
  // Stop ends the send and re-enables the menu at once; the panel hides only on the next tick.
  EXPECT_FALSE(Transfers->Sender().Send(1).Active);
  EXPECT_TRUE(Panel.MenuEnabled);
  Tick();
  EXPECT_FALSE(Panel.Model.Visible());
}

// The send starts after the station's "#OK#". With no free buffers, five ticks send nothing. Three
// free buffers over two ticks give two 128-byte blocks of the 1000-byte file.
TEST_F(AutoBinTransfersTest, PacingByLinkKind) {
  Transfers->StartAutoBinSend(0, File("f.bin", std::string(1000, 'f')));
  Receive(1, "#OK#\r");
  Sent.clear();
  State->FreeBuffers = 0;
  for (int i = 0; i < 5; ++i) Tick();
  EXPECT_TRUE(SentOn('B').empty());
  State->FreeBuffers = 3;
  Tick();
  Tick();
  ASSERT_EQ(SentOn('B').size(), 2u);
  EXPECT_EQ(SentOn('B')[0].Channel, 1);
  EXPECT_EQ(SentOn('B')[0].Data.size(), 128u);

  // An AGWPE link reports no free buffers; its unsent frames gate instead.
  Driver().DriverKind = tkAGWPE;
  State->FreeBuffers = 0;
  Sent.clear();
  // On AGWPE the count of unsent frames gates alone: at kAgwpeBlocksAhead nothing goes, one below
  // lets one block out, and zero free buffers are ignored.
  Driver().NotSent = TAutoBinTransfers::kAgwpeBlocksAhead;
  Tick();
  EXPECT_TRUE(SentOn('B').empty());
  Driver().NotSent = TAutoBinTransfers::kAgwpeBlocksAhead - 1;
  Tick();
  EXPECT_EQ(SentOn('B').size(), 1u);
}

// With the driver status cleared, the start rests on the stored link status answer. Its sixth
// field at 4 lets index 0 start; at 0, index 1 is refused and the notice naming channel 2 goes
// into that channel's buffer.
TEST_F(AutoBinTransfersTest, ConnectedFromTheLinkStatusAnswer) {
  Driver().Statuses[1] = TChannelStatus{};
  State->Channel(0).ChannelStatus = TChannelStatusData{0, 0, 0, 0, 0, 4, true};
  Transfers->StartAutoBinSend(0, File("a", "a"));
  EXPECT_TRUE(Transfers->Sender().Send(0).Active);
  Driver().Statuses[2] = TChannelStatus{};
  State->Channel(1).ChannelStatus = TChannelStatusData{0, 0, 0, 0, 0, 0, true};
  Transfers->StartAutoBinSend(1, File("b", "b"));
  EXPECT_FALSE(Transfers->Sender().Send(1).Active);
  EXPECT_TRUE(ChannelHas(1, "<VN>: Keine Verbindung auf Kanal 2"));
}

TEST_F(AutoBinTransfersTest, ReceptionThroughTheDispatchAndItsEndOnDisconnect) {
  // The header announces 6 bytes; only "abc" follows later, so the file never completes.
  Receive(2, "//BIN ON\r\r#BIN#6#|0#$0#DATA.TXT\r");
  EXPECT_EQ(Transfers->Receiver().Receive(1).State, abReceiving);
  EXPECT_TRUE(ChannelHas(1, "//BIN ON"));  // the station's text, not the header
  for (const auto& line : State->Channel(1).ChannelBuffers) EXPECT_EQ(line.find("#BIN#"), std::string::npos);
  EXPECT_EQ(SentOn('I').back().Data, "#OK#\r");
  Receive(2, "abc");
  Deliver.push_back([](TTerminalDriverEvents& ev) { ev.OnDisconnect(2); });
  Tick();
  EXPECT_EQ(Transfers->Receiver().Receive(1).State, abIdle);
  // The disconnect leaves no partial file behind in the folder.
  EXPECT_TRUE(std::filesystem::is_empty(Folder.Path()));
}

// Resync aborts the running send, and "#ABORT#\r" is its first info line. A new send and a
// reception together keep the stage busy until the TNC is closed. Then only the two source files
// remain, with no PART.TXT.
TEST_F(AutoBinTransfersTest, ResyncAndCloseAbortASend) {
  Transfers->StartAutoBinSend(0, File("f.bin", std::string(1000, 'f')));
  Receive(1, "#OK#\r");
  Tick();
  Sent.clear();
  View->Answer = true;
  Session->MenuResyncClick();
  EXPECT_FALSE(Transfers->Sender().Send(0).Active);
  ASSERT_GE(SentOn('I').size(), 2u);
  EXPECT_EQ(SentOn('I')[0].Data, "#ABORT#\r");

  Transfers->StartAutoBinSend(0, File("g.bin", "g"));
  Receive(2, "#BIN#6#|0#$0#PART.TXT\rabc");
  ASSERT_TRUE(Session->DispatchStages().AutoBin->IsAutoBinBusy());
  Session->MenuTNCCloseClick();
  EXPECT_FALSE(Session->DispatchStages().AutoBin->IsAutoBinBusy());
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Folder.Path()), {}), 2);  // f.bin, g.bin
}

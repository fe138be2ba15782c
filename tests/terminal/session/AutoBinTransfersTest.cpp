// AutoBin inside the window logic: the TNC session's dispatch, poll tick,
// disconnect, resync and close reach the transfers; the panel follows the
// channel on screen; sending is paced by the link kind.
#include "terminal/core/session/AutoBinTransfers.h"

#include "common/AtomicFile.h"
#include "tests/terminal/session/SessionFixture.h"
#include "transfer/core/uAutoBin.h"

namespace {

struct TRecordingPanel : IAutoBinPanelView {
  TAutoBinPanelModel Model;
  bool MenuEnabled = true;
  bool SevenPlusMenuEnabled = true;
  void ShowAutoBinPanel(const TAutoBinPanelModel& m) override { Model = m; }
  void SetSendAutoBinFileEnabled(bool on) override { MenuEnabled = on; }
  void SetSendSevenPlusFileEnabled(bool on) override { SevenPlusMenuEnabled = on; }
};

// A 7PLUS send running on channel 2.
struct TSevenPlusSending : ISevenPlusStage {
  std::string RunningSend(int32_t c) const override { return c == 2 ? "7plus-Versand von bericht.txt" : ""; }
  bool IsSendBusy() const override { return true; }
};

class AutoBinTransfersTest : public TSessionTest {
protected:
  void SetUp() override {
    TSessionTest::SetUp();
    AppConfig.Terminal.AutoBinRxEnabled = true;
    AppConfig.Terminal.SevenPlusRxEnabled = false;
    AppConfig.Terminal.SoundEnabled = false;
    Transfers = std::make_shared<TAutoBinTransfers>(*State, *Output, Clock, Panel, Folder.Path());
    Session->SetAutoBinStages(Transfers);
    OpenLink();
    Driver().OnProcess = [this](TTerminalDriverEvents& ev) {
      for (auto& f : Deliver) f(ev);
      Deliver.clear();
    };
    for (int ch = 1; ch <= 4; ++ch) Driver().Statuses[ch] = TChannelStatus{true, "DL1ABC", 4};
    State->FreeBuffers = 10;
  }
  std::string File(const std::string& name, const std::string& data) {
    EXPECT_TRUE(WriteFileAtomic(Folder.File(name), data, 0644));
    return Folder.File(name);
  }
  // The station's piece arrives with the next poll tick.
  void Receive(int32_t ch, const std::string& data) {
    Deliver.push_back([ch, data](TTerminalDriverEvents& ev) { ev.OnData(ch, data); });
    Tick();
  }
  void Tick() {
    Clock.Advance(200);
    Session->PollTimerTick();
  }
  bool ChannelHas(int32_t index, const std::string& line) const {
    const auto& b = State->Channel(index).ChannelBuffers;
    return std::find(b.begin(), b.end(), line) != b.end();
  }
  // Whether the channel holds text, its lines joined as they were broken
  // at the pane's width.
  bool ChannelShows(int32_t index, const std::string& text) const {
    std::string joined;
    for (const auto& line : State->Channel(index).ChannelBuffers) joined += line;
    return joined.find(text) != std::string::npos;
  }
  // Position of the first block sent that matches, Sent.size() when none.
  size_t IndexOf(char kind, int32_t channel, const std::string& data) const {
    for (size_t i = 0; i < Sent.size(); ++i)
      if (Sent[i] == TSentBlock{kind, channel, data}) return i;
    return Sent.size();
  }
  size_t LastIndexOf(char kind, int32_t channel) const {
    size_t at = Sent.size();
    for (size_t i = 0; i < Sent.size(); ++i)
      if (Sent[i].Kind == kind && Sent[i].Channel == channel) at = i;
    return at;
  }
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
  EXPECT_FALSE(Transfers->Sender().Send(1).Active);
  EXPECT_TRUE(Panel.MenuEnabled);
  Tick();
  EXPECT_FALSE(Panel.Model.Visible());
}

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
  Driver().NotSent = TAutoBinTransfers::kAgwpeBlocksAhead;
  Tick();
  EXPECT_TRUE(SentOn('B').empty());
  Driver().NotSent = TAutoBinTransfers::kAgwpeBlocksAhead - 1;
  Tick();
  EXPECT_EQ(SentOn('B').size(), 1u);
}

// The TNC stops answering: its last free count stays, but the blocks that
// do not leave the driver stop the send. Progress, the panel and the notice
// that all went out count what the link took, not what the driver holds.
TEST_F(AutoBinTransfersTest, AStalledTncTakesFewBlocksAndTheProgressCountsOnlyWhatItTook) {
  const std::string data(1280, 'z');  // ten blocks
  State->CurrentChannel = 0;
  Transfers->StartAutoBinSend(0, File("f.bin", data));
  // Nothing leaves the driver: each block handed stays there.
  Driver().KeepBinary = true;
  Receive(1, "#OK#\r");
  for (int i = 0; i < 20; ++i) Tick();
  EXPECT_EQ(SentOn('B').size(), static_cast<size_t>(TAutoBinTransfers::kHostmodeBlocksAhead));
  EXPECT_EQ(Panel.Model.Percent, 0);
  for (const auto& line : State->Channel(0).ChannelBuffers) EXPECT_EQ(line.find("% gesendet"), std::string::npos) << line;
  // The TNC is back and takes everything but the last two blocks.
  Driver().KeepBinary = false;
  Driver().NotSent = 0;
  for (int i = 0; i < 20 && SentOn('B').size() < 8; ++i) Tick();
  ASSERT_EQ(SentOn('B').size(), 8u);
  Driver().KeepBinary = true;
  for (int i = 0; i < 5; ++i) Tick();
  ASSERT_EQ(SentOn('B').size(), 10u);
  EXPECT_EQ(Transfers->Sender().Send(0).State, abWaitingFinalAck);
  EXPECT_EQ(Panel.Model.Percent, 80);
  EXPECT_TRUE(ChannelHas(0, "<VN>: 80% gesendet"));
  EXPECT_FALSE(ChannelHas(0, "<VN>: 100% gesendet"));
  EXPECT_FALSE(ChannelHas(0, "<VN>: Alle Daten gesendet, warte auf Best\xC3\xA4tigung..."));
  Driver().NotSent = 0;
  Tick();
  EXPECT_TRUE(ChannelHas(0, "<VN>: 100% gesendet"));
  EXPECT_TRUE(ChannelHas(0, "<VN>: Alle Daten gesendet, warte auf Best\xC3\xA4tigung..."));
}

TEST_F(AutoBinTransfersTest, ABlockTheDriverRefusesWaitsForTheNextTick) {
  std::string data(300, 'a');
  data[128] = 'b';  // the second block starts with it
  Transfers->StartAutoBinSend(0, File("f.bin", data));
  Receive(1, "#OK#\r");  // and the first block in the same tick
  ASSERT_EQ(Transfers->Sender().Send(0).BytesSent, 128);
  Sent.clear();
  Driver().RefuseBinary = 2;
  Tick();
  Tick();
  EXPECT_TRUE(SentOn('B').empty());
  EXPECT_EQ(Transfers->Sender().Send(0).BytesSent, 128);
  State->CurrentChannel = 0;
  Transfers->UpdateAutoBinPanel();
  EXPECT_EQ(Panel.Model.Percent, 42);  // of the block that went out only
  Tick();
  Tick();
  ASSERT_EQ(SentOn('B').size(), 2u);
  EXPECT_EQ(SentOn('B')[0].Data, data.substr(128, 128));
  EXPECT_EQ(SentOn('B')[1].Data, data.substr(256));
  Tick();
  EXPECT_EQ(Transfers->Sender().Send(0).State, abWaitingFinalAck);
  EXPECT_EQ(Transfers->Sender().Send(0).Crc, AutoBinCrc16(0, data));
}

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
  Receive(2, "//BIN ON\r\r#BIN#6#|0#$0#DATA.TXT\r");
  EXPECT_EQ(Transfers->Receiver().Receive(1).State, abReceiving);
  EXPECT_TRUE(ChannelHas(1, "//BIN ON"));  // the station's text, not the header
  for (const auto& line : State->Channel(1).ChannelBuffers) EXPECT_EQ(line.find("#BIN#"), std::string::npos);
  EXPECT_EQ(SentOn('I').back().Data, "#OK#\r");
  Receive(2, "abc");
  Deliver.push_back([](TTerminalDriverEvents& ev) { ev.OnDisconnect(2); });
  Tick();
  EXPECT_EQ(Transfers->Receiver().Receive(1).State, abIdle);
  EXPECT_TRUE(std::filesystem::is_empty(Folder.Path()));
}

TEST_F(AutoBinTransfersTest, AResyncLeavesASendRunningLostBlocksEndItWithTheTrueReasonACloseAbortsIt) {
  Transfers->StartAutoBinSend(0, File("f.bin", std::string(1000, 'f')));
  Receive(1, "#OK#\r");
  Tick();
  Sent.clear();
  View->Answer = true;
  // The driver keeps its queue across the resync: the send goes on.
  Session->MenuResyncClick();
  Transfers->LinkResync();
  Tick();
  EXPECT_TRUE(Transfers->Sender().Send(0).Active);
  EXPECT_TRUE(SentOn('I').empty());
  // Another channel's blocks dropped are nothing to this send.
  Driver().ClearsOn = 2;
  Driver().QueueClears = 1;
  Tick();
  EXPECT_TRUE(Transfers->Sender().Send(0).Active);
  // Blocks of its own dropped by the driver: a hole in the file. The
  // station is told why, not that the sysop broke it off.
  Driver().ClearsOn = 1;
  Tick();
  EXPECT_FALSE(Transfers->Sender().Send(0).Active);
  ASSERT_GE(SentOn('I').size(), 2u);
  EXPECT_EQ(SentOn('I')[0].Data, "#ABORT#\r");
  EXPECT_EQ(SentOn('I')[1].Data.find("Sysop"), std::string::npos);
  EXPECT_NE(SentOn('I')[1].Data.find("Verbindung zum TNC"), std::string::npos);
  Driver().QueueClears = 0;

  Transfers->StartAutoBinSend(0, File("g.bin", "g"));
  Receive(2, "#BIN#6#|0#$0#PART.TXT\rabc");
  ASSERT_TRUE(Session->DispatchStages().AutoBin->IsAutoBinBusy());
  Session->MenuTNCCloseClick();
  EXPECT_FALSE(Session->DispatchStages().AutoBin->IsAutoBinBusy());
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Folder.Path()), {}), 2);  // f.bin, g.bin
}

TEST_F(AutoBinTransfersTest, TextForTheChannelWaitsUntilTheLinkTookTheFile) {
  const std::string data(300, 'f');
  State->CurrentChannel = 0;
  Transfers->StartAutoBinSend(0, File("f.bin", data));
  // The input line, a remote answer, the mailbox: all of it goes out here.
  State->Outgoing.SendTextChunked(1, "getippt\r");
  State->Outgoing.SendTextChunked(2, "anderer Kanal\r");
  EXPECT_LT(IndexOf('T', 2, "anderer Kanal\r"), Sent.size());  // no send on channel 2: at once
  Receive(1, "#OK#\r");
  Driver().NotSent = 2;  // the last blocks are still in the driver's queue
  for (int i = 0; i < 4; ++i) Tick();
  ASSERT_EQ(SentOn('B').size(), 3u);
  EXPECT_EQ(Transfers->Sender().Send(0).State, abWaitingFinalAck);
  // The station starts a file of its own meanwhile: its receiver's reply
  // belongs to that transfer and is not held back.
  Receive(1, "#BIN#1#|120#$0#X.TXT\r");
  EXPECT_LT(IndexOf('I', 1, "#OK#\r"), Sent.size());
  Receive(1, "x");
  EXPECT_LT(IndexOf('I', 1, "#OK#120\r"), Sent.size());
  EXPECT_EQ(IndexOf('T', 1, "getippt\r"), Sent.size());
  State->Outgoing.SendTextChunked(1, "noch eine Zeile\r");
  EXPECT_FALSE(Panel.MenuEnabled);
  EXPECT_FALSE(Panel.SevenPlusMenuEnabled);
  EXPECT_TRUE(Panel.Model.SendShown);

  // The link has taken the last block: the channel is free, the wait for
  // the station's confirmation goes on beside it.
  Driver().NotSent = 0;
  Tick();
  const size_t typed = IndexOf('T', 1, "getippt\r");
  ASSERT_LT(typed, Sent.size());
  EXPECT_GT(typed, LastIndexOf('B', 1));
  EXPECT_EQ(IndexOf('T', 1, "noch eine Zeile\r"), typed + 1);
  EXPECT_TRUE(Transfers->Sender().Send(0).Active);
  EXPECT_FALSE(Session->DispatchStages().AutoBin->IsAutoBinBusy());
  EXPECT_TRUE(State->Outgoing.Owner(1).empty());
  EXPECT_TRUE(Panel.MenuEnabled);
  EXPECT_TRUE(Panel.SevenPlusMenuEnabled);
  State->Outgoing.SendTyped(1, "sofort\r");
  EXPECT_EQ(Sent.back(), (TSentBlock{'T', 1, "sofort\r"}));

  Receive(1, "#OK#" + std::to_string(AutoBinCrc16(0, data)) + "\r");
  EXPECT_TRUE(ChannelHas(0, "<VN>: Datei erfolgreich \xC3\xBC" "bertragen! (CRC=" + std::to_string(AutoBinCrc16(0, data)) +
                                ")."));
  Tick();
  EXPECT_FALSE(Transfers->Sender().Send(0).Active);
}

TEST_F(AutoBinTransfersTest, PanelShowsTheReceptionNotTheSendThatWaitsForItsConfirmation) {
  State->CurrentChannel = 0;
  const std::string data(200, 's');
  Transfers->StartAutoBinSend(0, File("send1.bin", data));
  Receive(1, "#OK#\r");
  for (int i = 0; i < 3; ++i) Tick();
  ASSERT_EQ(Transfers->Sender().Send(0).State, abWaitingFinalAck);
  EXPECT_FALSE(Panel.Model.Visible());
  // The station (never confirming) sends a file of its own. Its bytes are
  // the file's, not answers to the waiting send.
  Receive(1, "\r#BIN#20#|" + std::to_string(AutoBinCrc16(0, "0123456789 ok #ABORT")) + "#$0#RECV.BIN\r");
  ASSERT_EQ(Transfers->Receiver().Receive(0).State, abReceiving);
  Receive(1, "0123456789");
  EXPECT_TRUE(Panel.Model.ReceiveShown);
  EXPECT_FALSE(Panel.Model.SendShown);
  EXPECT_EQ(Panel.Model.FileLabel, "Empfange: RECV.BIN");
  EXPECT_EQ(Panel.Model.Percent, 50);
  Receive(1, " ok #ABORT");
  EXPECT_EQ(Transfers->Receiver().Receive(0).State, abIdle);
  EXPECT_TRUE(Transfers->Sender().Send(0).Active);
  EXPECT_FALSE(ChannelHas(0, "<VN>: Abbruch durch Gegenstelle"));
  EXPECT_FALSE(ChannelHas(0, "Datei erfolgreich"));

  // Stop acts on what the panel shows: the reception, not the wait.
  Receive(1, "\r#BIN#20#|0#$0#TWO.BIN\r");
  Receive(1, "abc");
  Transfers->AutoBinStopButtonClick();
  EXPECT_EQ(Transfers->Receiver().Receive(0).State, abIdle);
  EXPECT_TRUE(Transfers->Sender().Send(0).Active);
  Tick();
  EXPECT_FALSE(Panel.Model.Visible());
}

TEST_F(AutoBinTransfersTest, ASecondFileOnAChannelIsRefusedAndTheMenusShowIt) {
  Session->SetSevenPlusStage(std::make_shared<TSevenPlusSending>());
  Transfers->StartAutoBinSend(1, File("b.bin", "b"));
  EXPECT_FALSE(Transfers->Sender().Send(1).Active);
  EXPECT_TRUE(ChannelHas(1, "<VN>: Senden nicht m\xC3\xB6glich, es l\xC3\xA4uft: 7plus-Versand von bericht.txt"));
  File("c.bin", "c");
  EXPECT_FALSE(Transfers->StartAutoBinSendFromDir(1, "c.bin"));  // a station's request likewise
  EXPECT_TRUE(Sent.empty());

  State->CurrentChannel = 1;
  Tick();
  EXPECT_FALSE(Panel.MenuEnabled);
  EXPECT_FALSE(Panel.SevenPlusMenuEnabled);
  State->CurrentChannel = 0;
  Tick();
  EXPECT_TRUE(Panel.MenuEnabled);
  EXPECT_TRUE(Panel.SevenPlusMenuEnabled);
  // An AutoBin send anywhere keeps 7PLUS off, as the 7PLUS menu refuses then.
  Transfers->StartAutoBinSend(0, File("a.bin", "a"));
  EXPECT_TRUE(Transfers->Sender().Send(0).Active);
  State->CurrentChannel = 2;
  Tick();
  EXPECT_TRUE(Panel.MenuEnabled);
  EXPECT_FALSE(Panel.SevenPlusMenuEnabled);
}

TEST_F(AutoBinTransfersTest, ACloseAsksFirstWhileA7PlusSendRunsAResyncDoesNot) {
  Session->SetSevenPlusStage(std::make_shared<TSevenPlusSending>());
  EXPECT_TRUE(Session->AnySendRunning());
  View->Answer = false;
  Session->MenuResyncClick();  // keeps the send: nothing to ask
  Session->MenuTNCCloseClick();
  EXPECT_EQ(View->Questions, (std::vector<std::string>{"7plus-Versand l\xC3\xA4uft. TNC jetzt schlie\xC3\x9F" "en?"}));
  EXPECT_TRUE(State->Driver);
  EXPECT_TRUE(Commands().empty());
}

// The program's end, in the order the window's close runs it: the cut
// reception's "#ABORT#" goes before the deinit and the driver's close, and
// its channel names it. Outside host mode nothing goes out, and the channel
// says the station was not told. A window taken down without a close still
// names it.
TEST_F(AutoBinTransfersTest, TheProgramsEndTellsTheStationBeforeTheDeinitAndNamesTheCutReception) {
  AppConfig.TNC.Deinit = "M N";
  const std::string cut =
      "AutoBin-Empfang von PART.TXT abgebrochen (Programm beendet): 3 von 6 Bytes \xE2\x80\x93 "
      "die Datei muss neu gesendet werden";
  enum TEnd { HostMode, Resyncing, NoClose };
  for (const TEnd end : {HostMode, Resyncing, NoClose}) {
    SCOPED_TRACE(end);
    if (end != HostMode) {
      Build(4);
      Transfers = std::make_shared<TAutoBinTransfers>(*State, *Output, Clock, Panel, Folder.Path());
      Session->SetAutoBinStages(Transfers);
      OpenLink();
      Driver().OnProcess = [this](TTerminalDriverEvents& ev) {
        for (auto& f : Deliver) f(ev);
        Deliver.clear();
      };
      Driver().Statuses[2] = TChannelStatus{true, "DL1ABC", 4};
    }
    Receive(2, "#BIN#6#|0#$0#PART.TXT\rabc");
    ASSERT_EQ(Transfers->Receiver().Receive(1).State, abReceiving);
    Sent.clear();
    if (end == Resyncing) Driver().Host = false;
    if (end == NoClose) {
      Transfers->FormDestroy();
    } else {
      Transfers->ProgramEnding();
      Session->FormClose();
      Session->WaitForCloses();
    }
    EXPECT_EQ(Transfers->Receiver().Receive(1).State, abIdle);
    EXPECT_TRUE(std::filesystem::is_empty(Folder.Path()));
    EXPECT_TRUE(ChannelShows(1, cut));
    const size_t abort = IndexOf('I', 2, "#ABORT#\r");
    if (end == HostMode) {
      ASSERT_LT(abort, Sent.size());
      EXPECT_LT(abort, IndexOf('C', 0, "M N"));
      EXPECT_LT(abort, IndexOf('X', 0, "Close"));
      EXPECT_FALSE(ChannelShows(1, "Die Gegenstation wurde nicht benachrichtigt"));
    } else {
      EXPECT_EQ(abort, Sent.size());
      EXPECT_TRUE(ChannelShows(1, end == Resyncing
                                    ? "Die Gegenstation wurde nicht benachrichtigt (keine Verbindung zum TNC)"
                                    : "Die Gegenstation wurde nicht benachrichtigt"));
    }
  }
}

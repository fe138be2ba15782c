/*
 * Feeds pieces of channel data to TReceivedData::HandleChannelData and checks which stage takes
 * each piece, what the pane shows, what goes to the peer and what lands on disk. TRecordingStages
 * stands in for the AutoBin, 7PLUS and remote-command stages and writes each offer into the
 * fixture's Trace. The sound player writes there too, so a test sees the order of the stages.
 * Channels given to HandleChannelData are 1-based and state indexes 0-based, so channel 2 is
 * Channel(1). Captures are started by hand, as //WRITE would start them, and end at an end mark,
 * at a file, folder or daily limit, or on a failing write.
 */
#include "SessionFixture.h"
#include "common/StationStoreBudget.h"
#include "tests/fakes/FakeClock.h"
#include "tests/fakes/FakeFreeSpace.h"
#include "common/AtomicFile.h"
#include "terminal/core/config/uAppConfig.h"
#include "terminal/core/session/WriteCaptureFile.h"
#include "tests/fakes/NoRoom.h"

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Strings = std::vector<std::string>;

// The panes wrap long lines (a path makes one): compared as one text.
std::string Joined(const Strings& lines) {
  // The lines are joined without a separator, so the text is the same wherever the pane wrapped.
  std::string all;
  for (const auto& l : lines) all += l;
  return all;
}

// Stages that record what reached them and consume on request.
struct TRecordingStages : IAutoBinStages, ISevenPlusStage, IRemoteCommandStage {
  // Not owned. It points at the fixture's Trace, which is declared before StagesPtr and so already
  // exists when the stages are made.
  Strings* Trace;
  bool AutoBinTakes = false;
  size_t AutoBinHeaderAt = 0;  // a header behind this much text
  std::string SevenPlusLeaves = "*";  // "*": everything passes
  explicit TRecordingStages(Strings* trace) : Trace(trace) {}
  // In every traced case the piece is offered here first, before any stage can take it.
  void HandleAutoBinAnswer(int32_t ch, const std::string& d) override { Add("answer", ch, d); }
  // With AutoBinHeaderAt at 0, the answer is AutoBinTakes and headerAt stays 0. Otherwise a piece
  // longer than AutoBinHeaderAt gets headerAt set and is refused, and a piece of that length or
  // shorter is taken.
  bool ProcessAutoBinRx(int32_t ch, const std::string& d, size_t& headerAt) override {
    Add("autobin", ch, d);
    // A header behind text: first offer points at it, the second takes it.
    headerAt = 0;
    if (!AutoBinHeaderAt) return AutoBinTakes;
    if (d.size() > AutoBinHeaderAt) {
      headerAt = AutoBinHeaderAt;
      return false;
    }
    return true;
  }
  // pass is what 7PLUS leaves for the later stages: the whole text for "*", else SevenPlusLeaves
  // itself. An empty string means 7PLUS took everything.
  void ProcessText(int32_t ch, const std::string& text, std::string& pass) override {
    Add("7plus", ch, text);
    pass = SevenPlusLeaves == "*" ? text : SevenPlusLeaves;
  }
  // Always claims the command. The trace records the 0-based index it is given.
  bool HandleRemoteCommand(int32_t index, const std::string& text) override {
    Add("remote", index, text);
    return true;
  }
  void Add(const char* what, int32_t ch, const std::string& d) {
    Trace->push_back(std::string(what) + " " + std::to_string(ch) + " " + d);
  }
};

class ReceivedDataTest : public TSessionTest {
protected:
  // One stages object serves all three roles, so their entries share one Trace in call order.
  // PlaySound is replaced, so a played sound becomes a trace line instead of audio.
  void SetUp() override {
    TSessionTest::SetUp();
    Session->CreateDriver();
    Driver().Host = true;
    Session->SetAutoBinStages(StagesPtr);
    Session->SetSevenPlusStage(StagesPtr);
    Session->SetRemoteCommandStage(StagesPtr);
    Received().PlaySound = [this](const std::string& path) { Trace.push_back("sound " + path); };
  }
  void TearDown() override {
    State->Driver.reset();
    TSessionTest::TearDown();
  }
  TReceivedData& Received() { return Session->Received; }
  // An upload as //WRITE starts it: its part file in the write folder.
  void StartCapture(int index, const std::string& name = "up.txt") {
    ::mkdir(WriteDir.c_str(), 0755);  // made at start already
    std::string used;
    // CreateUploadFile makes the part file. used must equal name, so no other name was chosen and
    // later checks can look for the part, final and .unvollstaendig files of name.
    State->Channel(index).WriteModeStreams = CreateUploadFile(WriteDir, name, {}, &used);
    ASSERT_TRUE(State->Channel(index).WriteModeStreams);
    ASSERT_EQ(used, name);
    State->Channel(index).WriteModeActive = true;
    State->Channel(index).WriteModeFileNames = name;
  }
  void EndCapture(int index) {
    State->Channel(index).WriteModeActive = false;
    State->Channel(index).WriteModeStreams.Reset();
  }
  // Only blocks of kind 'I' and 'D' count as sent to a peer. Bridged data shows up as 'D' and the
  // replies as 'I'.
  std::vector<TSentBlock> ToPeer() const {
    std::vector<TSentBlock> out;
    for (const auto& b : Sent) {
      if (b.Kind == 'I' || b.Kind == 'D') out.push_back(b);
    }
    return out;
  }
  std::string FileContent(const std::string& path) const {
    std::string s;
    ReadWholeFile(path, s);
    return s;
  }

  Strings Trace;
  std::shared_ptr<TRecordingStages> StagesPtr = std::make_shared<TRecordingStages>(&Trace);
  TRecordingStages& Stages = *StagesPtr;
};

// Each row sets the three switches and the stages' behaviour, feeds "text\r" on channel 1, then
// checks the trace and channel 1's pane. A piece taken by AutoBin, 7PLUS or the capture plays no
// sound, even with sound on.
TEST_F(ReceivedDataTest, WhichStageConsumesAPiece) {
  struct TCase {
    const char* Name;
    bool AutoBinRx, SevenPlusRx, Sound, AutoBinTakes;
    std::string SevenPlusLeaves;
    bool Capture;
    Strings Trace;
    TTextLines Shown;
  };
  const std::string d = "text\r";
  const std::vector<TCase> cases{
      {"all off", false, false, false, false, "*", false, {"answer 1 text\r", "remote 0 text\r"}, {"text"}},
      {"autobin takes it", true, false, true, true, "*", false, {"answer 1 text\r", "autobin 1 text\r"}, {}},
      {"autobin passes", true, false, false, false, "*", false,
       {"answer 1 text\r", "autobin 1 text\r", "remote 0 text\r"}, {"text"}},
      {"7plus takes all", false, true, true, false, "", false, {"answer 1 text\r", "7plus 1 text\r"}, {}},
      {"7plus leaves a line", false, true, false, false, "rest\r", false,
       {"answer 1 text\r", "7plus 1 text\r", "remote 0 rest\r"}, {"rest"}},
      // With 7PLUS reception off an empty rest has no meaning.
      {"7plus off", false, false, false, false, "", false, {"answer 1 text\r", "remote 0 text\r"}, {"text"}},
      {"capture", false, false, true, false, "*", true, {"answer 1 text\r"}, {}},
      {"sound", false, false, true, false, "*", false,
       {"answer 1 text\r", "sound " + AppDir + "sounds/klick.wav", "remote 0 text\r"}, {"text"}},
  };
  // Trace, pane lines and partial lines are cleared for each row so nothing from one row shows in
  // the next. The capture is stopped at the end of each row.
  for (const auto& c : cases) {
    Trace.clear();
    State->Channel(0).ChannelBuffers.clear();
    State->Channel(0).ChannelPartialLines.clear();
    AppConfig.Terminal.AutoBinRxEnabled = c.AutoBinRx;
    AppConfig.Terminal.SevenPlusRxEnabled = c.SevenPlusRx;
    AppConfig.Terminal.SoundEnabled = c.Sound;
    Stages.AutoBinTakes = c.AutoBinTakes;
    Stages.SevenPlusLeaves = c.SevenPlusLeaves;
    if (c.Capture) StartCapture(0, "cap.txt");
    Received().HandleChannelData(1, d);
    EXPECT_EQ(Trace, c.Trace) << c.Name;
    EXPECT_EQ(State->Channel(0).ChannelBuffers, c.Shown) << c.Name;
    State->Channel(0).WriteModeActive = false;
    State->Channel(0).WriteModeStreams.Reset();
  }
}

TEST_F(ReceivedDataTest, TextAheadOfAnAutoBinHeaderGoesOn) {
  AppConfig.Terminal.AutoBinRxEnabled = true;
  AppConfig.Terminal.SevenPlusRxEnabled = AppConfig.Terminal.SoundEnabled = false;
  // The piece is 18 bytes and the header sits behind 9 of them ("//BIN ON\r"). The first offer
  // gets headerAt 9 and is refused, and those 9 bytes go to the remote stage and the pane. The
  // remaining 9 bytes "\r#BIN#..." are offered again and taken.
  Stages.AutoBinHeaderAt = 9;
  Received().HandleChannelData(1, "//BIN ON\r\r#BIN#...");
  EXPECT_EQ(Trace, (Strings{"answer 1 //BIN ON\r\r#BIN#...", "autobin 1 //BIN ON\r\r#BIN#...", "remote 0 //BIN ON\r",
                            "autobin 1 \r#BIN#..."}));
  EXPECT_EQ(State->Channel(0).ChannelBuffers, TTextLines{"//BIN ON"});
}

// Channels 7 and 0 map to indexes 6 and -1, both outside the channels. Each is reported on the
// monitor and reaches no stage, pane, notice or peer, even though the first piece holds
// Channel(0)'s RTT token.
TEST_F(ReceivedDataTest, ChannelAboveTheCountGetsNoPerChannelStage) {
  AppConfig.Terminal.AutoBinRxEnabled = AppConfig.Terminal.SevenPlusRxEnabled = true;
  State->Channel(0).RttTokens = "tok";
  Received().HandleChannelData(7, "tok\r");
  Received().HandleChannelData(0, "x");
  EXPECT_TRUE(Trace.empty());
  EXPECT_EQ(Monitor(), (Strings{"Ungültiger Kanalindex: 6", "Ungültiger Kanalindex: -1"}));
  EXPECT_TRUE(View->Notices.empty());
  EXPECT_TRUE(ToPeer().empty());
}

// From the table: ***END counts anywhere, but only in capitals. The byte 0x1A counts when only
// whitespace follows it, even after text. ^Z counts when it stands alone apart from whitespace.
// The empty text is no end mark.
TEST_F(ReceivedDataTest, EndMarks) {
  const std::vector<std::pair<std::string, bool>> cases{
      {"\x1A", true},         {"***END", true},         {"  ***END \r\n", true}, {"text ***END more", true},
      {"^Z", true},           {" ^Z\r", true},          {"Schluss\x1A\r\n", true}, {"\x1A \r", true},
      {"***end", false},      {"a^Zb", false},          {"\x1A" "a", false},     {"text\r", false},
      {"", false},
  };
  for (const auto& [text, end] : cases) EXPECT_EQ(TWriteCapture::IsEndMark(text), end) << text;
}

// A piece holding ***END is written whole, text after the mark included. Then the part file takes
// its final name, the peer on channel 2 gets a success line and the capture ends. The next piece
// goes to the pane again.
TEST_F(ReceivedDataTest, CaptureWritesUntilTheEndMark) {
  StartCapture(1);
  Received().HandleChannelData(2, "Zeile 1\r\n");
  // Until its end mark the upload is no file of that name.
  EXPECT_FALSE(std::filesystem::exists(WriteDir + "up.txt"));
  Received().HandleChannelData(2, "noch was ***END danach");
  EXPECT_EQ(FileContent(WriteDir + "up.txt"), "Zeile 1\r\nnoch was ***END danach");
  EXPECT_FALSE(std::filesystem::exists(UploadPartPath(WriteDir, "up.txt")));
  EXPECT_FALSE(State->Channel(1).WriteModeActive);
  EXPECT_FALSE(State->Channel(1).WriteModeStreams);
  EXPECT_EQ(ToPeer(), (std::vector<TSentBlock>{{'I', 2, "Datei \"up.txt\" erfolgreich geschrieben.\r\n"}}));
  EXPECT_EQ(Monitor(), (Strings{"[Schreibmodus Kanal 2] Datei \"up.txt\" geschlossen."}));
  EXPECT_EQ(View->MonitorPane.back().Fore, ThemeColors.ColorSuccessText);
  EXPECT_TRUE(State->Channel(1).ChannelBuffers.empty());
  Received().HandleChannelData(2, "wieder normal\r");
  EXPECT_EQ(State->Channel(1).ChannelBuffers, (TTextLines{"wieder normal"}));
}

// Each row grows the part file to Size without writing, then feeds one piece. From the rows, a
// piece fits while Size + piece + 2 ≤ 1048576. So 1048474 + 100 + 2 = 1048576 is written and
// 1048475 is cut. For ***END, 1048568 + 6 + 2 fits and 1048570 does not.
TEST_F(ReceivedDataTest, CaptureSizeLimitAroundOneMebibyte) {
  struct TCase {
    uint64_t Size;
    std::string Piece;
    bool Written;
    std::string Peer;
    std::string Monitor;
  };
  const std::string limitText = "Fehler: Dateigrößenlimit überschritten – Schreibmodus beendet.\r\n";
  const std::string endLimitText = "Fehler: Dateigrößenlimit überschritten (max. 1024 KB).\r\n";
  const std::vector<TCase> cases{
      {1048500, std::string(100, 'x'), false, limitText, "[Schreibmodus Kanal 1] Limit überschritten, Datei geschlossen."},
      {1048474, std::string(100, 'x'), true, "", ""},  // exactly 1,048,576 with the 2
      {1048475, std::string(100, 'x'), false, limitText, "[Schreibmodus Kanal 1] Limit überschritten, Datei geschlossen."},
      // An end mark over the limit: only the limit is reported, no success.
      {1048570, "***END", false, endLimitText, "[Schreibmodus Kanal 1] Datei \"up.txt\" wegen Größenlimit geschlossen."},
      {1048568, "***END", true, "Datei \"up.txt\" erfolgreich geschrieben.\r\n",
       "[Schreibmodus Kanal 1] Datei \"up.txt\" geschlossen."},
  };
  for (const auto& c : cases) {
    // Each row gets a fresh write folder, so files from the previous row neither count nor lie in
    // the expected paths.
    std::filesystem::remove_all(WriteDir);
    StartCapture(0);
    // What came before, without writing it (a sparse file).
    const int fd = State->Channel(0).WriteModeStreams.Get();
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(c.Size)), 0);
    ASSERT_EQ(::lseek(fd, 0, SEEK_END), static_cast<off_t>(c.Size));
    Sent.clear();
    State->MonitorLines.clear();
    View->MonitorPane.clear();
    State->Channel(0).ChannelBuffers.clear();
    Received().HandleChannelData(1, c.Piece);
    // Where the upload is now: still its part, whole under its name, or
    // cut and kept as incomplete.
    const bool cut = !c.Peer.empty() && !c.Written;
    const std::string path = c.Peer.empty() ? UploadPartPath(WriteDir, "up.txt")
                             : cut          ? WriteDir + "up.txt.unvollstaendig"
                                            : WriteDir + "up.txt";
    std::string content;
    ASSERT_TRUE(ReadWholeFile(path, content)) << path;
    EXPECT_EQ(content.size(), c.Size + (c.Written ? c.Piece.size() : 0)) << c.Size;
    if (cut) {
      EXPECT_FALSE(std::filesystem::exists(WriteDir + "up.txt")) << c.Size;
    }
    const auto peer = ToPeer();
    if (c.Peer.empty()) {
      EXPECT_TRUE(peer.empty()) << c.Size;
      EXPECT_TRUE(State->Channel(0).WriteModeActive);
    } else {
      EXPECT_EQ(peer, (std::vector<TSentBlock>{{'I', 1, c.Peer}})) << c.Size;
      EXPECT_FALSE(State->Channel(0).WriteModeActive);
      EXPECT_FALSE(State->Channel(0).WriteModeStreams);
      Strings monitor{c.Monitor};
      if (cut)
        monitor.push_back("[Schreibmodus Kanal 1] Upload \"up.txt\" unvollst\xC3\xA4ndig: " + std::to_string(c.Size) +
                          " Bytes als " + path + " behalten");
      EXPECT_EQ(Joined(Monitor()), Joined(monitor)) << c.Size;
    }
    // The piece was taken by the capture either way.
    EXPECT_TRUE(State->Channel(0).ChannelBuffers.empty());
    EndCapture(0);
  }
  // After the limit later pieces are dispatched normally again.
  Received().HandleChannelData(1, "hallo\r");
  EXPECT_EQ(State->Channel(0).ChannelBuffers, (TTextLines{"hallo"}));
  EXPECT_EQ(Trace.back(), "remote 0 hallo\r");
}

// bisher.txt holds kFolderLimit - 1000, and 600 + 300 leave 100. Channel 2's 107 bytes do not fit,
// but channel 1's 94 + 6 fit exactly. At the end, held + 700 of eins.txt + 300 of
// zwei.txt.unvollstaendig equals kFolderLimit, so the kept incomplete file counts toward the
// folder.
TEST_F(ReceivedDataTest, CapturesTogetherStopAtTheWriteFolderLimit) {
  // The folder holds all but 1000 bytes of its limit (a sparse file).
  ::mkdir(WriteDir.c_str(), 0755);  // made at start already
  const std::string held = WriteDir + "bisher.txt";
  ASSERT_TRUE(WriteFileAtomic(held, "", 0644));
  // truncate grows the empty file sparsely, so the folder reaches its limit without kFolderLimit
  // bytes being written.
  ASSERT_EQ(::truncate(held.c_str(), TWriteCapture::kFolderLimit - 1000), 0);
  StartCapture(0, "eins.txt");
  StartCapture(1, "zwei.txt");
  Received().HandleChannelData(1, std::string(600, 'a'));
  Received().HandleChannelData(2, std::string(300, 'b'));
  EXPECT_TRUE(ToPeer().empty());
  // 100 bytes left: channel 2's next piece of 101 does not fit, whatever
  // channel wrote the rest. What it wrote before is kept as incomplete.
  Received().HandleChannelData(2, std::string(101, 'c') + "***END");
  EXPECT_FALSE(std::filesystem::exists(WriteDir + "zwei.txt"));
  EXPECT_EQ(FileContent(WriteDir + "zwei.txt.unvollstaendig"), std::string(300, 'b'));
  EXPECT_FALSE(State->Channel(1).WriteModeActive);
  EXPECT_FALSE(State->Channel(1).WriteModeStreams);
  EXPECT_EQ(ToPeer(), (std::vector<TSentBlock>{
                          {'I', 2, "Fehler: Schreibverzeichnis voll (max. 50 MB) – Schreibmodus beendet.\r\n"}}));
  EXPECT_EQ(Joined(Monitor()), Joined({"[Schreibmodus Kanal 2] Schreibverzeichnis voll, Datei \"zwei.txt\" geschlossen.",
                                "[Schreibmodus Kanal 2] Upload \"zwei.txt\" unvollst\xC3\xA4ndig: 300 Bytes als " +
                                    WriteDir + "zwei.txt.unvollstaendig behalten"}));
  EXPECT_EQ(View->MonitorPane.back().Fore, ThemeColors.ColorMonitorAlert);
  EXPECT_TRUE(State->Channel(1).ChannelBuffers.empty());
  // Channel 1 fills the folder to the byte and ends normally.
  Sent.clear();
  Received().HandleChannelData(1, std::string(94, 'd') + "***END");
  EXPECT_EQ(FileContent(WriteDir + "eins.txt"), std::string(600, 'a') + std::string(94, 'd') + "***END");
  EXPECT_EQ(ToPeer(), (std::vector<TSentBlock>{{'I', 1, "Datei \"eins.txt\" erfolgreich geschrieben.\r\n"}}));
  EXPECT_EQ(TWriteCapture::FolderBytes(WriteDir), TWriteCapture::kFolderLimit);
  // The operator makes room: the next capture counts the folder afresh.
  ASSERT_EQ(::truncate(held.c_str(), 0), 0);
  StartCapture(2, "drei.txt");
  Sent.clear();
  Received().HandleChannelData(3, "wieder Platz\r");
  EXPECT_TRUE(ToPeer().empty());
  EXPECT_EQ(FileContent(UploadPartPath(WriteDir, "drei.txt")), "wieder Platz\r");
}

TEST_F(ReceivedDataTest, FailingWriteEndsTheCaptureAndTellsEveryone) {
  // The disk takes the first line, not the second (a full disk, a quota,
  // a file system error).
  StartCapture(0, "voll.txt");
  Received().HandleChannelData(1, "eins\r");
  {
    // While a TNoRoom lives, writes get no room. The block ends it after the one piece.
    TNoRoom full;
    Received().HandleChannelData(1, "daten\r");
  }
  EXPECT_FALSE(State->Channel(0).WriteModeActive);
  EXPECT_FALSE(State->Channel(0).WriteModeStreams);
  EXPECT_EQ(ToPeer(), (std::vector<TSentBlock>{
                          {'I', 1, "Fehler: Datei konnte nicht geschrieben werden – Schreibmodus beendet.\r\n"}}));
  EXPECT_EQ(Joined(Monitor()), Joined({"[Schreibmodus Kanal 1] Schreibfehler bei Datei \"voll.txt\": Datei zu gro\xC3\x9F",
                                "[Schreibmodus Kanal 1] Upload \"voll.txt\" unvollst\xC3\xA4ndig: 5 Bytes als " +
                                    WriteDir + "voll.txt.unvollstaendig behalten"}));
  EXPECT_FALSE(std::filesystem::exists(WriteDir + "voll.txt"));
  // What is kept is the 5 bytes of "eins\r" written before the failure.
  EXPECT_EQ(FileContent(WriteDir + "voll.txt.unvollstaendig"), "eins\r");

  // The same when the disk fails only as the end mark's data is made safe:
  // a file whose last piece may be missing never takes its name. (The
  // 0-byte limit lets the part be synced but takes no byte more.)
  State->MonitorLines.clear();
  View->MonitorPane.clear();
  Sent.clear();
  StartCapture(0, "ende.txt");
  {
    TNoRoom full;
    // Here the part file holds nothing when the write fails, so it is removed and no
    // .unvollstaendig file is made.
    Received().HandleChannelData(1, "***END\r");
  }
  EXPECT_FALSE(State->Channel(0).WriteModeActive);
  EXPECT_FALSE(std::filesystem::exists(WriteDir + "ende.txt"));
  EXPECT_EQ(ToPeer(), (std::vector<TSentBlock>{
                          {'I', 1, "Fehler: Datei konnte nicht geschrieben werden – Schreibmodus beendet.\r\n"}}));
  EXPECT_EQ(Monitor().back(), "[Schreibmodus Kanal 1] Upload \"ende.txt\" unvollst\xC3\xA4ndig: nichts empfangen, "
                              "leere Datei entfernt");
  EXPECT_FALSE(std::filesystem::exists(UploadPartPath(WriteDir, "ende.txt")));
  EXPECT_EQ(View->MonitorPane.back().Fore, ThemeColors.ColorMonitorAlert);

  // A capture without a file swallows nothing and claims nothing.
  State->Channel(1).WriteModeActive = true;
  Sent.clear();
  Received().HandleChannelData(2, "***END");
  EXPECT_FALSE(State->Channel(1).WriteModeActive);
  EXPECT_TRUE(ToPeer().empty());
  EXPECT_EQ(State->Channel(1).ChannelBuffers, (TTextLines{"***END"}));
}

// Statuses are keyed by TNC channel, while BridgePartner and BridgeCalls are keyed by state index.
// Channel(0) (channel 1, DL1ABC) is bridged to Channel(2) (channel 3, DB0XYZ). The bridge is then
// broken by a station change, by a partner off the air and by a partner outside the channels.
TEST_F(ReceivedDataTest, BridgeForwardsOnlyBetweenTheRecordedStations) {
  Driver().Statuses[1] = {true, "DL1ABC", 4};
  Driver().Statuses[3] = {true, "DB0XYZ", 4};
  State->Channel(0).BridgePartner = 2;
  State->Channel(2).BridgePartner = 0;
  State->Channel(0).BridgeCalls = "DL1ABC";
  State->Channel(2).BridgeCalls = "DB0XYZ";
  // The 600 bytes leave as 'D' blocks of 256, 256 and 88 (87 'b' plus the CR).
  const std::string big = std::string(599, 'b') + "\r";
  Received().HandleChannelData(1, big);
  Received().HandleChannelData(3, "zurueck\r");
  EXPECT_EQ(ToPeer(), (std::vector<TSentBlock>{{'D', 3, std::string(256, 'b')},
                                               {'D', 3, std::string(256, 'b')},
                                               {'D', 3, std::string(87, 'b') + "\r"},
                                               {'D', 1, "zurueck\r"}}));
  // Both ends still see and interpret the traffic.
  EXPECT_EQ(State->Channel(2).ChannelBuffers, (TTextLines{"zurueck"}));
  EXPECT_EQ(Trace.back(), "remote 2 zurueck\r");

  // Another station on channel 3 now: the bridge goes, nothing is relayed.
  Sent.clear();
  // DK9QQQ is not the recorded DB0XYZ. The bridge is dissolved on both sides, and the piece stays
  // in channel 1's pane.
  Driver().Statuses[3] = {true, "DK9QQQ", 4};
  Received().HandleChannelData(1, "geheim\r");
  EXPECT_TRUE(ToPeer().empty());
  EXPECT_EQ(State->Channel(0).BridgePartner, -1);
  EXPECT_EQ(State->Channel(2).BridgePartner, -1);
  EXPECT_EQ(Monitor().back(), "[Bridge] Kanal 1 <-> Kanal 3 aufgelöst: Station nicht mehr verbunden.");
  EXPECT_EQ(State->Channel(0).ChannelBuffers.back(), "geheim");

  // A partner gone off the air dissolves it too; a partner outside the
  // channels is never written to.
  State->Channel(1).BridgePartner = 3;
  State->Channel(1).BridgeCalls = "DL1ABC";
  State->Channel(3).BridgeCalls = "DB0XYZ";
  Driver().Statuses[2] = {true, "DL1ABC", 4};
  Driver().Statuses[4] = {false, "", 0};
  Received().HandleChannelData(2, "x");
  State->Channel(0).BridgePartner = 9;
  State->Channel(0).BridgeCalls = "DL1ABC";
  Received().HandleChannelData(1, "y");
  EXPECT_TRUE(ToPeer().empty());
  EXPECT_EQ(State->Channel(1).BridgePartner, -1);
  EXPECT_EQ(State->Channel(0).BridgePartner, -1);
}

// The token is found inside text too. The first piece answers it and clears the token, sent token
// and start, so the second piece is an ordinary line. 1234 ms shows as 1.2 s on the pane and
// monitor, and goes to the peer as 1.23 s and 1234 / 60000 = 0.0206 min.
TEST_F(ReceivedDataTest, RoundTripAnswerOnceForTheToken) {
  State->Channel(1).RttTokens = State->Channel(1).RttSentTokens = "RTT#4711";
  State->Channel(1).RttStartTicks = Clock.NowMs();
  Clock.Advance(1234);
  Received().HandleChannelData(2, "xx RTT#4711 yy\r");
  Received().HandleChannelData(2, "RTT#4711\r");
  EXPECT_EQ(State->Channel(1).ChannelBuffers,
            (TTextLines{"xx RTT#4711 yy", "*** RTT: 1234 ms (1.2 s) ***", "RTT#4711"}));
  EXPECT_EQ(Monitor(), (Strings{"RTT auf Kanal 2: 1234 ms (1.2 s)"}));
  EXPECT_EQ(ToPeer(), (std::vector<TSentBlock>{{'I', 2, "RTT Ergebnis: 1234 ms (1.23 s, 0.0206 min)\r\n"}}));
  EXPECT_TRUE(State->Channel(1).RttTokens.empty());
  EXPECT_TRUE(State->Channel(1).RttSentTokens.empty());
  EXPECT_EQ(State->Channel(1).RttStartTicks, 0u);
}

}  // namespace

// Two blocks of 4096 are left for DL1ABC. StationOnChannel gives DL1ABC-1 for channel 1, and the
// use is read back under DL1ABC. The file grows to 100, 3100 and 7100 bytes: one block, still one,
// then two, which spends the day. The next 2000 bytes would need a third block (9100 bytes), so
// the upload ends and its 7100 bytes are kept.
TEST_F(ReceivedDataTest, AnUploadDrawsOnItsStationsBudgetAndEndsWhenItIsSpent) {
  auto clock = std::make_shared<TFakeClock>();
  auto disk = std::make_shared<TFakeFreeSpace>();
  State->StoreBudget = std::make_shared<TStationStoreBudget>(clock, disk);
  State->StoreBudget->StationOnChannel = [](int32_t c) { return c == 1 ? std::string("DL1ABC-1") : std::string(); };
  // The station has stored all but two blocks of its day elsewhere.
  State->StoreBudget->Charge("DL1ABC", TStationStoreBudget::kBytesPerDay - 8192, 1);
  ::mkdir(WriteDir.c_str(), 0755);
  StartCapture(0);
  // Pieces are charged by the blocks the file grows by on the disk.
  Received().HandleChannelData(1, std::string(100, 'a'));
  Received().HandleChannelData(1, std::string(3000, 'b'));
  EXPECT_EQ(State->StoreBudget->Use("DL1ABC").Bytes, TStationStoreBudget::kBytesPerDay - 4096);
  Received().HandleChannelData(1, std::string(4000, 'c'));
  EXPECT_EQ(State->StoreBudget->Use("DL1ABC").Bytes, TStationStoreBudget::kBytesPerDay);
  EXPECT_TRUE(ToPeer().empty());
  // The next block is one too many: the upload ends, what it wrote is
  // kept as incomplete.
  Received().HandleChannelData(1, std::string(2000, 'd'));
  EXPECT_FALSE(State->Channel(0).WriteModeActive);
  EXPECT_FALSE(std::filesystem::exists(WriteDir + "up.txt"));
  EXPECT_EQ(FileContent(WriteDir + "up.txt.unvollstaendig"),
            std::string(100, 'a') + std::string(3000, 'b') + std::string(4000, 'c'));
  EXPECT_EQ(ToPeer(), (std::vector<TSentBlock>{
                          {'I', 1,
                           "Fehler: Tageslimit f\xC3\xBCr gespeicherte Daten erreicht (max. 50 MB in 24 Stunden). "
                           "\xE2\x80\x93 Schreibmodus beendet.\r\n"}}));
  EXPECT_TRUE(Joined(Monitor()).ends_with("[Schreibmodus Kanal 1] [Speicher] Upload \"up.txt\" von DL1ABC-1 abgelehnt: "
                                          "Tageslimit von 50 MB erreicht"
                                          "[Schreibmodus Kanal 1] Upload \"up.txt\" unvollst\xC3\xA4ndig: 7100 Bytes als " +
                                          WriteDir + "up.txt.unvollstaendig behalten"))
      << Joined(Monitor());
  // A disk about to be full ends another station's upload the same way.
  disk->Space = {100ull << 20, 100ull << 30, 4096};
  StartCapture(1, "zwei.txt");
  Sent.clear();
  Received().HandleChannelData(2, "x");
  EXPECT_FALSE(State->Channel(1).WriteModeActive);
  ASSERT_EQ(ToPeer().size(), 1u);
  EXPECT_EQ(ToPeer()[0].Data.rfind("Fehler: Zu wenig freier Speicherplatz", 0), 0u);
}

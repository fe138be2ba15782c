#include "SessionFixture.h"
#include "common/AtomicFile.h"
#include "terminal/core/session/SevenPlusChannels.h"
#include "terminal/core/window/ChannelControl.h"
#include "tests/fakes/FakeFreeSpace.h"

#include <filesystem>

namespace {

class SevenPlusChannelsTest : public TSessionTest {
protected:
  void SetUp() override {
    TSessionTest::SetUp();
    Session->CreateDriver();
    Driver().Host = true;
    Driver().Statuses[2].Connected = true;
    Stage = std::make_shared<TSevenPlusChannels>(*State, *Output);
    Stage->ShowMessage = [this](const std::string& m) { Messages.push_back(m); };
    Stage->AutoBinBusy = [this] { return AutoBinBusy; };
    Stage->ChooseFile = [this](const std::string& folder, const std::string& title, const std::string&) {
      Asked.push_back(folder + "|" + title);
      return Chosen;
    };
    Stage->HandOnEarly = [this](int32_t c, const std::string& t) { Session->Received.HandleStationText(c, t); };
    Session->SetSevenPlusStage(Stage);
  }
  std::vector<std::string> Infos(int32_t channel) const {
    std::vector<std::string> out;
    for (const auto& b : Sent)
      if (b.Kind == 'I' && b.Channel == channel) out.push_back(b.Data);
    return out;
  }
  const TTextLines& Lines(int32_t index) const { return State->Channel(index).ChannelBuffers; }
  bool LinesHave(int32_t index, const std::string& l) const {
    return std::find(Lines(index).begin(), Lines(index).end(), l) != Lines(index).end();
  }

  std::shared_ptr<TSevenPlusChannels> Stage;
  std::vector<std::string> Messages, Asked;
  std::string Chosen;
  bool AutoBinBusy = false;
};

}  // namespace

TEST_F(SevenPlusChannelsTest, MenuChecksBeforeTheDialog) {
  struct {
    std::function<void()> arrange;
    std::string message;
  } cases[] = {
      {[&] { Driver().Host = false; }, "TNC nicht verbunden / Hostmode nicht aktiv."},
      {[&] { State->CurrentChannel = 2; }, "Kanal 3 ist nicht verbunden."},
      {[&] { AutoBinBusy = true; }, "Es l\xC3\xA4uft bereits eine \xC3\x9C" "bertragung auf diesem Kanal."},
  };
  for (auto& c : cases) {
    Driver().Host = true;
    State->CurrentChannel = 1;
    AutoBinBusy = false;
    Messages.clear();
    c.arrange();
    Stage->MenuSevenPlusSendClick();
    EXPECT_EQ(Messages, std::vector<std::string>{c.message});
    EXPECT_TRUE(Asked.empty());
  }
  // Cancelled dialog: nothing at all.
  State->CurrentChannel = 1;
  AutoBinBusy = false;
  Messages.clear();
  Stage->MenuSevenPlusSendClick();
  ASSERT_EQ(Asked.size(), 1u);
  EXPECT_EQ(Asked[0], SevenPlusDir + "|Datei f\xC3\xBCr 7plus-Transfer w\xC3\xA4hlen");
  EXPECT_TRUE(Messages.empty());
  EXPECT_TRUE(Infos(2).empty());

  // An empty file: the encoder's refusal reaches monitor and message box.
  Chosen = Home.File("leer.txt");
  ASSERT_TRUE(WriteFileAtomic(Chosen, "", 0644));
  Stage->MenuSevenPlusSendClick();
  EXPECT_TRUE(MonitorHas("[7plus] Encode-Fehler: SevenPlusEncode: cannot encode zero-length file"));
  EXPECT_EQ(Messages, std::vector<std::string>{"7plus-Encode-Fehler: SevenPlusEncode: cannot encode zero-length file"});
}

TEST_F(SevenPlusChannelsTest, SendGoesToTheChannelItStartedOn) {
  Chosen = Home.File("bericht.txt");
  ASSERT_TRUE(WriteFileAtomic(Chosen, std::string(20000, 'r'), 0644));
  State->CurrentChannel = 1;
  Stage->MenuSevenPlusSendClick();
  EXPECT_TRUE(LinesHave(1, "<7plus>: Sende bericht.txt..."));
  EXPECT_TRUE(LinesHave(1, "<7plus>: 3 Teil(e) in Sende-Queue."));
  EXPECT_TRUE(MonitorHas("[7plus] Sende bericht.txt auf Kanal 2"));
  State->CurrentChannel = 0;  // the operator switches; the send stays on channel 2
  EXPECT_EQ(Infos(2).size(), TSevenPlusSendQueue::Window);  // the first window went out at once
  for (int tick = 0; tick < 100 && !Stage->SendQueue.Empty(); ++tick) Stage->SendTick();
  std::string all;
  for (const auto& p : Infos(2)) all += p;
  EXPECT_TRUE(Infos(1).empty());
  TSevenPlusDecodeInputArray in;
  for (const auto& p : ExtractSevenPlusParts(all)) in.push_back({p.FileName, p.Data});
  EXPECT_EQ(SevenPlusDecode(in).Data, std::string(20000, 'r'));
  EXPECT_TRUE(Stage->SendQueue.Empty());

  // Host mode lost (a resync runs) while pieces wait: they wait with it,
  // and go once it is back.
  Stage->SendQueue.Add(2, "piece");
  Driver().Host = false;
  Stage->SendTick();
  EXPECT_FALSE(Stage->SendQueue.Empty());
  EXPECT_FALSE(MonitorHas("[7plus] Kanal 2: Senden abgebrochen, TNC nicht im Hostmode (0 von 5 Bytes gesendet)"));
  Driver().Host = true;
  Stage->SendTick();
  EXPECT_EQ(Infos(2).back(), "piece");
}

TEST_F(SevenPlusChannelsTest, ReceptionThroughTheDispatch) {
  TSevenPlusEncodeOptions o = DefaultEncodeOptions();
  o.FileName = "../../etc/evil name.txt";
  o.Timestamp = 0x58B16DAF;
  const std::string data(500, 'd');
  const std::string part = SevenPlusEncode(data, o)[0].Data;
  Session->Received.HandleChannelData(2, "vorher ohne Zeilenende");
  Session->Received.HandleChannelData(2, "\r\nchat davor\r\n" + part + "chat danach\r\n");
  // The partial line stays; the marker stands on its own line after an empty one.
  const TTextLines& l = Lines(1);
  ASSERT_GE(l.size(), 4u);
  EXPECT_EQ(l[0], "vorher ohne Zeilenende");
  EXPECT_EQ(l[1], "chat davor");  // shown before the marker, as it came
  EXPECT_EQ(l[2], "");
  EXPECT_EQ(l[3].rfind("<7plus> \xE2\x94\x80\xE2\x94\x80 START: 001 of 001 EVIL_NAM.TXT", 0), 0u);
  EXPECT_TRUE(LinesHave(1, "[7plus] Teil 1/1: 100%"));
  EXPECT_TRUE(std::any_of(l.begin(), l.end(), [](const std::string& x) {
    return x.rfind("<7plus> \xE2\x94\x80\xE2\x94\x80 ENDE: (EVIL_NAM.7PL) [58B16DAF]", 0) == 0;
  }));
  EXPECT_EQ(l[l.size() - 2], "<7plus>: Datei empfangen: evil name.txt (500 Bytes)");
  EXPECT_EQ(l.back(), "chat danach");
  std::string back;
  ASSERT_TRUE(ReadWholeFile(SevenPlusDir + "evil name.txt", back));
  EXPECT_EQ(back, data);

  // A name that cannot be used: the file is kept under a name of our own.
  Stage->HandleSevenPlusFile(2, "..", "x", 0, 0);
  ASSERT_TRUE(ReadWholeFile(SevenPlusDir + "7plus-datei.bin", back));
  EXPECT_TRUE(MonitorHas("[7plus] Kanal 2: Dateiname \"..\" unzul\xC3\xA4ssig, gespeichert als 7plus-datei.bin"));

  // Lines lost: not saved; the part files are, and the notice says where.
  Stage->HandleSevenPlusFile(2, "a.txt", "x", 1, 2);
  EXPECT_FALSE(ReadWholeFile(SevenPlusDir + "a.txt", back));
  Stage->HandleSevenPlusPartFiles(2, {{"a.p01", "1"}, {"a.p02", "2"}});
  std::string shown;  // the notice is wrapped at 80 code points
  for (const auto& x : Lines(1)) shown += x;
  EXPECT_NE(shown.find("<7plus>: Empfang FEHLERHAFT \xE2\x80\x93 a.txt nicht gespeichert (1 korrupt, 2 fehlend). "
                       "Bitte erneut senden lassen."),
            std::string::npos);
  EXPECT_TRUE(ReadWholeFile(SevenPlusDir + "a.p02", back));
  EXPECT_TRUE(MonitorHas("[7plus] Kanal 2: Teildateien gespeichert: a.p01, a.p02"));

  // A disconnect in the middle of a part: the next station's text is shown.
  Session->Received.HandleChannelData(2, part.substr(0, 300));
  EXPECT_TRUE(Stage->Receiver.IsReceiving(2));
  Driver().Events.OnDisconnect(2);
  EXPECT_FALSE(Stage->Receiver.IsReceiving(2));
  Session->Received.HandleChannelData(2, "neue Station\r");
  EXPECT_EQ(Lines(1).back(), "neue Station");
}

TEST_F(SevenPlusChannelsTest, ASendOwnsItsChannelUntilItsLastPieceIsWithTheDriver) {
  Chosen = Home.File("bericht.txt");
  ASSERT_TRUE(WriteFileAtomic(Chosen, std::string(20000, 'r'), 0644));
  State->CurrentChannel = 1;
  Stage->MenuSevenPlusSendClick();
  ASSERT_FALSE(Stage->SendQueue.Empty());
  EXPECT_EQ(State->Outgoing.Owner(2), "7plus-Versand von bericht.txt");
  EXPECT_TRUE(Session->AnySendRunning());

  // The operator types on the channel while the parts go out, and on another
  // (linked too).
  Driver().Statuses[1].Connected = true;
  TChannelControl control(*State, *View, *Output);
  View->SetInputText("Hallo Jens", 0);
  control.InputKeyDown(TWindowKey::Enter, false);
  State->CurrentChannel = 0;
  View->SetInputText("anderer Kanal", 0);
  control.InputKeyDown(TWindowKey::Enter, false);
  const TSentBlock other{'T', 1, "anderer Kanal\r"};
  EXPECT_NE(std::find(Sent.begin(), Sent.end(), other), Sent.end());

  // A second file for the same channel would land inside the first.
  State->CurrentChannel = 1;
  Stage->MenuSevenPlusSendClick();
  EXPECT_EQ(Messages, std::vector<std::string>{"Es l\xC3\xA4uft bereits eine \xC3\x9C"
                                               "bertragung auf diesem Kanal: 7plus-Versand von bericht.txt."});
  EXPECT_EQ(Asked.size(), 1u);

  for (int tick = 0; tick < 100 && (!Stage->SendQueue.Empty() || State->Outgoing.HoldingAny()); ++tick) {
    Clock.Advance(200);
    Session->PollTimerTick();
  }
  ASSERT_TRUE(Stage->SendQueue.Empty());
  // The typed line is the first thing on the channel after the last piece.
  std::string all;
  size_t lastPiece = 0, typed = Sent.size();
  for (size_t i = 0; i < Sent.size(); ++i) {
    if (Sent[i].Channel != 2) continue;
    if (Sent[i].Kind == 'I') {
      EXPECT_EQ(typed, Sent.size()) << "a piece after the typed line";
      all += Sent[i].Data;
      lastPiece = i;
    } else if (Sent[i] == TSentBlock{'T', 2, "Hallo Jens\r"}) {
      typed = i;
    }
  }
  EXPECT_EQ(typed, lastPiece + 1);
  TSevenPlusDecodeInputArray in;
  for (const auto& p : ExtractSevenPlusParts(all)) in.push_back({p.FileName, p.Data});
  const TSevenPlusDecodeResult r = SevenPlusDecode(in);
  EXPECT_EQ(r.Data, std::string(20000, 'r'));
  EXPECT_EQ(r.Stats.CorruptLines + r.Stats.MissingLines, 0);
  EXPECT_TRUE(State->Outgoing.Owner(2).empty());
}

TEST_F(SevenPlusChannelsTest, AResyncThatKeptThePiecesLeavesTheSendRunning) {
  Chosen = Home.File("bericht.txt");
  ASSERT_TRUE(WriteFileAtomic(Chosen, std::string(20000, 'r'), 0644));
  State->CurrentChannel = 1;
  Stage->MenuSevenPlusSendClick();
  State->Outgoing.SendTextChunked(2, "wartet\r");
  Stage->LinkResync();
  EXPECT_FALSE(Stage->SendQueue.Empty());
  EXPECT_FALSE(MonitorHas("[7plus] Kanal 2: Senden abgebrochen"));
  EXPECT_EQ(State->Outgoing.Owner(2), "7plus-Versand von bericht.txt");
  EXPECT_TRUE(State->Outgoing.Holding(2));
}

TEST_F(SevenPlusChannelsTest, PiecesOfItsChannelDroppedBeforeTheDriverWroteThemEndTheSendOthersDoNot) {
  Chosen = Home.File("bericht.txt");
  ASSERT_TRUE(WriteFileAtomic(Chosen, std::string(3000, 'r'), 0644));
  State->CurrentChannel = 1;
  Driver().NotSent = 1;  // what is handed on stays in the driver's queue
  Stage->MenuSevenPlusSendClick();
  auto reportedSent = [this] {
    for (const auto& m : Monitor())
      if (m.find("Bytes an den TNC") != std::string::npos) return true;
    return false;
  };
  for (int tick = 0; tick < 20; ++tick) {
    Clock.Advance(200);
    Session->PollTimerTick();
  }
  ASSERT_FALSE(Stage->SendQueue.Empty());
  // Every piece is with the driver, the last not written: the send still
  // owns the channel, and the typed line waits.
  EXPECT_FALSE(reportedSent());
  EXPECT_EQ(State->Outgoing.Owner(2), "7plus-Versand von bericht.txt");
  State->Outgoing.SendTyped(2, "danach\r");
  EXPECT_TRUE(State->Outgoing.Holding(2));

  // Another channel's pieces dropped by the driver are no hole in this send.
  Driver().ClearsOn = 3;
  Driver().QueueClears = 1;
  Clock.Advance(200);
  Session->PollTimerTick();
  ASSERT_FALSE(Stage->SendQueue.Empty());

  // The driver drops this channel's pieces before it wrote them (the
  // report has not reached the session yet).
  Driver().ClearsOn = 2;
  Driver().NotSent = 0;
  Clock.Advance(200);
  Session->PollTimerTick();
  EXPECT_TRUE(Stage->SendQueue.Empty());
  bool told = false;
  for (const auto& m : Monitor()) told = told || m.rfind("[7plus] Kanal 2: Senden abgebrochen, Teile nicht zum TNC gelangt (", 0) == 0;
  EXPECT_TRUE(told);
  EXPECT_TRUE(LinesHave(1, "<7plus>: Senden abgebrochen, Teile nicht zum TNC gelangt."));
  EXPECT_FALSE(reportedSent());
  EXPECT_EQ(Sent.back(), (TSentBlock{'T', 2, "danach\r"}));
}

// The 7PLUS folder holds the operator's own files too: a received file,
// the fallback name and part files never replace anything there, and the
// notices name both the sender's name and the one used.
TEST_F(SevenPlusChannelsTest, ReceivedFilesNeverReplaceOnes) {
  ASSERT_TRUE(WriteFileAtomic(SevenPlusDir + "notes.txt", "mine", 0644));
  Stage->HandleSevenPlusFile(2, "notes.txt", "theirs", 0, 0);
  Stage->HandleSevenPlusFile(2, "C:\\x\\notes.txt", "again", 0, 0);
  std::string back;
  ASSERT_TRUE(ReadWholeFile(SevenPlusDir + "notes.txt", back));
  EXPECT_EQ(back, "mine");
  ASSERT_TRUE(ReadWholeFile(SevenPlusDir + "notes_1.txt", back));
  EXPECT_EQ(back, "theirs");
  ASSERT_TRUE(ReadWholeFile(SevenPlusDir + "notes_2.txt", back));
  EXPECT_EQ(back, "again");
  EXPECT_TRUE(LinesHave(1, "<7plus>: Datei empfangen: notes.txt (6 Bytes), gespeichert als notes_1.txt"));
  EXPECT_TRUE(LinesHave(1, "<7plus>: Datei empfangen: C:\\x\\notes.txt (5 Bytes), gespeichert als notes_2.txt"));
  EXPECT_TRUE(MonitorHas("[7plus] Kanal 2: notes.txt gespeichert als " + SevenPlusDir + "notes_1.txt"));
  // Same name, nothing in the way: the sender's name alone.
  Stage->HandleSevenPlusFile(2, "fresh.txt", "f", 0, 0);
  EXPECT_TRUE(LinesHave(1, "<7plus>: Datei empfangen: fresh.txt (1 Bytes)"));

  Stage->HandleSevenPlusFile(2, "..", "one", 0, 0);
  Stage->HandleSevenPlusFile(2, "/", "two", 0, 0);
  ASSERT_TRUE(ReadWholeFile(SevenPlusDir + "7plus-datei.bin", back));
  EXPECT_EQ(back, "one");
  ASSERT_TRUE(ReadWholeFile(SevenPlusDir + "7plus-datei_1.bin", back));
  EXPECT_EQ(back, "two");
  EXPECT_TRUE(MonitorHas("[7plus] Kanal 2: Dateiname \"/\" unzul\xC3\xA4ssig, gespeichert als 7plus-datei_1.bin"));

  Stage->HandleSevenPlusPartFiles(2, {{"a.p01", "first 1"}, {"a.p02", "first 2"}});
  Stage->HandleSevenPlusPartFiles(2, {{"a.p01", "second 1"}});
  ASSERT_TRUE(ReadWholeFile(SevenPlusDir + "a.p01", back));
  EXPECT_EQ(back, "first 1");
  ASSERT_TRUE(ReadWholeFile(SevenPlusDir + "a_1.p01", back));
  EXPECT_EQ(back, "second 1");
  EXPECT_TRUE(MonitorHas("[7plus] Kanal 2: Teildateien gespeichert: a_1.p01"));
}

// A station that goes in the middle of a file, or the program ending, leaves
// the complete parts in SevenPlusDir under the classic program's names.
TEST_F(SevenPlusChannelsTest, DisconnectAndExitKeepTheCompletePartsAsPartFiles) {
  TSevenPlusEncodeOptions o = DefaultEncodeOptions();
  o.FileName = "bericht.txt";
  o.Timestamp = 0x58B16DAF;
  const std::string data(20000, 'r');
  const TSevenPlusPartArray parts = SevenPlusEncode(data, o);
  ASSERT_EQ(parts.size(), 3u);
  Session->Received.HandleChannelData(2, parts[0].Data + parts[1].Data + parts[2].Data.substr(0, 2000));
  Driver().Events.OnDisconnect(2);
  EXPECT_FALSE(Stage->Receiver.IsReceiving(2));
  std::string p1, p2, none;
  ASSERT_TRUE(ReadWholeFile(SevenPlusDir + "bericht.p01", p1));
  ASSERT_TRUE(ReadWholeFile(SevenPlusDir + "bericht.p02", p2));
  EXPECT_FALSE(ReadWholeFile(SevenPlusDir + "bericht.p03", none));
  EXPECT_TRUE(MonitorHas("[7plus] Kanal 2: unvollst\xC3\xA4ndiger Transfer BERICHT.TXT (2 von 3 Teilen) "
                         "abgebrochen (Verbindung getrennt)"));
  EXPECT_TRUE(MonitorHas("[7plus] Kanal 2: Teildateien gespeichert: bericht.p01, bericht.p02"));
  // With the third part sent again, the part files make the file.
  EXPECT_EQ(SevenPlusDecode({{"1", p1}, {"2", p2}, {"3", parts[2].Data}}).Data, data);

  // At exit: the same for every channel.
  Driver().Statuses[1].Connected = true;
  Session->Received.HandleChannelData(1, parts[0].Data);
  Stage->ProgramEnding();
  ASSERT_TRUE(ReadWholeFile(SevenPlusDir + "bericht_1.p01", p1));  // the first one is not replaced
  EXPECT_TRUE(MonitorHas("[7plus] Kanal 1: Teildateien gespeichert: bericht_1.p01"));

  // A refused part is told to the station that sent it.
  Stage->Receiver.OnStationNotice(2, "*** 7plus: Speichergrenze erreicht ***\r");
  EXPECT_EQ(Infos(2).back(), "*** 7plus: Speichergrenze erreicht ***\r");
}

// A part still coming in when the program ends is named in its channel,
// where the saved history keeps it: with nothing complete the file must
// come again; with complete parts the part-file notice follows.
TEST_F(SevenPlusChannelsTest, APartCutByTheProgramsEndIsNamedInItsChannel) {
  TSevenPlusEncodeOptions o = DefaultEncodeOptions();
  o.FileName = "bericht.txt";
  o.Timestamp = 0x58B16DAF;
  const TSevenPlusPartArray parts = SevenPlusEncode(std::string(20000, 'r'), o);
  ASSERT_EQ(parts.size(), 3u);
  const std::string cut = "<7plus>: Empfang von BERICHT.TXT abgebrochen (Programm beendet): Teil ";
  struct {
    std::string received;
    std::string named;
    bool partFiles;
  } cases[] = {
      {parts[0].Data.substr(0, 2000),
       cut + "1/3 unvollst\xC3\xA4ndig, nicht gespeichert \xE2\x80\x93 die Datei muss neu gesendet werden", false},
      {parts[0].Data + parts[1].Data.substr(0, 2000), cut + "2/3 unvollst\xC3\xA4ndig, nicht gespeichert", true},
  };
  for (const auto& c : cases) {
    Output->ClearAllChannels();
    Session->Received.HandleChannelData(2, c.received);
    ASSERT_TRUE(Stage->Receiver.IsReceiving(2));
    Stage->ProgramEnding();
    std::string shown;
    for (const auto& l : Lines(1)) shown += l;
    EXPECT_NE(shown.find(c.named), std::string::npos) << shown;
    EXPECT_EQ(shown.find("die Datei muss neu gesendet werden") != std::string::npos, !c.partFiles) << shown;
    EXPECT_EQ(shown.find("Die empfangenen Teile liegen als") != std::string::npos, c.partFiles) << shown;
  }
  // Nothing coming in: nothing to name.
  Output->ClearAllChannels();
  Stage->ProgramEnding();
  EXPECT_TRUE(Lines(1).empty());
}

// What a station's 7PLUS transfers store is charged to it, whether the file
// is written at once or by the store worker: a flood of one-part files stops
// at the day's file count with an answer to the station, while transfers
// still waiting for the worker count too; the files stored stay.
TEST_F(SevenPlusChannelsTest, AStationsTransfersDrawOnItsDaysBudget) {
  const std::shared_ptr<IClock> clock(std::shared_ptr<IClock>{}, &Clock);
  for (const bool worker : {false, true}) {
    SCOPED_TRACE(worker ? "store worker" : "at once");
    auto space = std::make_shared<TFakeFreeSpace>();
    State->StoreBudget = std::make_shared<TStationStoreBudget>(clock, space);
    State->StoreBudget->StationOnChannel = [](int32_t channel) {
      return channel == 2 ? std::string("N0BBB-3") : std::string();
    };
    Stage = std::make_shared<TSevenPlusChannels>(*State, *Output, worker ? Pump : nullptr);
    Session->SetSevenPlusStage(Stage);
    Sent.clear();
    const std::string prefix = worker ? "w" : "a";
    const uint32_t flood = TStationStoreBudget::kFilesPerDay + 10;
    for (uint32_t i = 0; i < flood; ++i) {
      TSevenPlusEncodeOptions o = DefaultEncodeOptions();
      o.FileName = prefix + std::to_string(i) + ".txt";
      o.Timestamp = 0x58B16DAF;
      Session->Received.HandleChannelData(2, SevenPlusEncode(std::string(300, 'x'), o)[0].Data);
    }
    // Refused before anything is handed to the worker: the last lines.
    EXPECT_TRUE(MonitorHas(TStationStoreBudget::MonitorLine(TStoreVerdict::StationFiles, "N0BBB-3",
                                                            "7PLUS-Datei auf Kanal 2")));
    Stage->ProgramEnding();  // the worker finishes what it was given
    Pump->Pump();
    uint32_t stored = 0;
    for (uint32_t i = 0; i < flood; ++i) {
      std::string data;
      if (ReadWholeFile(SevenPlusDir + prefix + std::to_string(i) + ".txt", data)) ++stored;
    }
    EXPECT_EQ(stored, TStationStoreBudget::kFilesPerDay);
    EXPECT_EQ(State->StoreBudget->Use("N0BBB").Files, TStationStoreBudget::kFilesPerDay);
    const auto answers = Infos(2);
    EXPECT_EQ(std::count(answers.begin(), answers.end(), TStationStoreBudget::StationAnswer(TStoreVerdict::StationFiles)),
              10);
  }
}

namespace {

// The parts of a file of that name, a code line of the second one lost, so
// that the transfer completes as part files, one per part.
TSevenPlusPartArray DamagedParts(const std::string& name, int32_t count) {
  TSevenPlusEncodeOptions o = DefaultEncodeOptions();
  o.FileName = name;
  o.Timestamp = 0x58B16DAF;
  o.PartCount = count;
  TSevenPlusPartArray parts = SevenPlusEncode(std::string(count * 1500, 'z'), o);
  std::string& second = parts.at(1).Data;
  const size_t line = second.find("\r\n", second.find("\r\n", second.find("\r\n") + 2) + 2) + 2;
  second.erase(line, second.find("\r\n", line) + 2 - line);
  return parts;
}

size_t PartFilesIn(const std::string& folder) {
  size_t n = 0;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    n += e.path().extension().string().starts_with(".p0");
  return n;
}

}  // namespace

// A transfer handed to the store worker may write a part file per part:
// that much of the station's day is set aside until the job is done, and
// what it did not write is given back. So two transfers of one station
// (two SSIDs on two channels) both waiting for the worker never pass the
// day's files together.
TEST_F(SevenPlusChannelsTest, AJobOnTheWorkerHoldsWhatItMayWriteAndGivesBackTheRest) {
  const std::shared_ptr<IClock> clock(std::shared_ptr<IClock>{}, &Clock);
  State->StoreBudget = std::make_shared<TStationStoreBudget>(clock, std::make_shared<TFakeFreeSpace>());
  State->StoreBudget->StationOnChannel = [](int32_t channel) { return "N0BBB-" + std::to_string(channel); };
  Driver().Statuses[3].Connected = true;
  Stage = std::make_shared<TSevenPlusChannels>(*State, *Output, Pump);
  Session->SetSevenPlusStage(Stage);
  const auto send = [&](int32_t channel, const TSevenPlusPartArray& parts) {
    for (const auto& p : parts) Session->Received.HandleChannelData(channel, p.Data);
  };

  // A whole file of six parts: six set aside while it waits, one kept.
  TSevenPlusEncodeOptions o = DefaultEncodeOptions();
  o.FileName = "ganz.txt";
  o.Timestamp = 0x58B16DAF;
  o.PartCount = 6;
  const TSevenPlusPartArray whole = SevenPlusEncode(std::string(9000, 'g'), o);
  ASSERT_EQ(whole.size(), 6u);
  send(2, whole);
  EXPECT_EQ(State->StoreBudget->Use("N0BBB").Files, 6u);
  Stage->ProgramEnding();
  Pump->Pump();
  std::string back;
  EXPECT_TRUE(ReadWholeFile(SevenPlusDir + "ganz.txt", back));
  EXPECT_EQ(State->StoreBudget->Use("N0BBB").Files, 1u);

  // Five files left of the day; two damaged transfers of six parts each.
  Stage = std::make_shared<TSevenPlusChannels>(*State, *Output, Pump);
  Session->SetSevenPlusStage(Stage);
  State->StoreBudget->Charge("N0BBB", 0, TStationStoreBudget::kFilesPerDay - 5 - 1);
  send(2, DamagedParts("eins.txt", 6));
  send(3, DamagedParts("zwei.txt", 6));
  // The second finds the day taken by the first and is refused at once.
  EXPECT_TRUE(MonitorHas(TStationStoreBudget::MonitorLine(TStoreVerdict::StationFiles, "N0BBB-3",
                                                          "7PLUS-Datei auf Kanal 3")));
  Stage->ProgramEnding();
  Pump->Pump();
  EXPECT_EQ(PartFilesIn(SevenPlusDir), 5u);
  EXPECT_EQ(State->StoreBudget->Use("N0BBB").Files, TStationStoreBudget::kFilesPerDay);
  // The first one's sixth part file found the day full.
  EXPECT_TRUE(MonitorHas(TStationStoreBudget::MonitorLine(TStoreVerdict::StationFiles, "N0BBB-2",
                                                          "7PLUS-Datei eins.txt auf Kanal 2")));
  EXPECT_TRUE(MonitorHas("[7plus] Kanal 2: Teildateien gespeichert: eins.p01, eins.p02, eins.p03, eins.p04, eins.p05"));
}

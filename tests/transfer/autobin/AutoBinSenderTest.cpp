// The send of one channel against a fake clock: every transition of the
// state table, the answer forms, the replies buffer and the link's life.
#include "transfer/core/AutoBinSender.h"

#include "tests/fakes/FakeClock.h"
#include "tests/fakes/TempDir.h"
#include "tests/transfer/autobin/RecordingPort.h"
#include "transfer/core/uAutoBin.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

class SenderTest : public ::testing::Test {
protected:
  TTempDir Dir;
  TFakeClock Clock;
  TRecordingPort Port;
  TAutoBinSender Sender{Port, Clock, 3};

  std::string MakeFile(const std::string& name, const std::string& data) {
    const std::string path = Dir.File(name);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_EQ(::write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
    ::close(fd);
    return path;
  }
  // Started on channel index 0 and "#OK#" received.
  void StartSending(const std::string& data) {
    Sender.StartAutoBinSend(0, MakeFile("f.bin", data));
    ASSERT_EQ(Sender.Send(0).State, abWaitingAck);
    Sender.HandleAutoBinAnswer(1, "\r#OK#\r");
    ASSERT_EQ(Sender.Send(0).State, abSending);
    Port.Clear();
  }
  void TickUntil(TAutobinState state, int limit = 100000) {
    for (int i = 0; i < limit && Sender.Send(0).State != state; ++i) {
      Clock.Advance(200);
      Sender.AutoBinSendTick();
    }
  }
  std::vector<std::string> SentProgress() const {
    std::vector<std::string> out;
    for (const auto& t : Port.Texts(0))
      if (t.find("% gesendet") != std::string::npos) out.push_back(t);
    return out;
  }
};

const std::string kAbortText = "Die \xC3\x9C" "bertragung wurde vom Sysop abgebrochen !\r";

}  // namespace

TEST_F(SenderTest, HeaderIsSentAndShown) {
  const std::string path = MakeFile("abc.txt", "abc");
  Sender.StartAutoBinSend(0, path);
  const std::string line = "\r" + BuildAutoBinHeader(path) + "\r";
  ASSERT_EQ(Port.Lines(), std::vector<std::string>{line});
  EXPECT_EQ(Port.Sent[0].Channel, 1);
  EXPECT_EQ(Port.Notices.back().Text, line);
  EXPECT_EQ(Port.Notices.back().Color, TAutoBinColor::TxText);
  EXPECT_TRUE(Sender.Send(0).Active);
  EXPECT_EQ(Sender.Send(0).FileName, "abc.txt");
  EXPECT_EQ(Sender.Send(0).FileSize, 3);
}

TEST_F(SenderTest, RefusalsAreLocalNotices) {
  struct {
    std::function<void()> setup;
    std::string path;
    std::string notice;
  } cases[] = {
      {[] {}, Dir.File("missing"), "\r<VN>: Datei nicht gefunden\r\r"},
      {[] {}, Dir.Path(), "\r<VN>: Datei konnte nicht ge\xC3\xB6" "ffnet werden\r\r"},
      {[this] { ::symlink(MakeFile("real", "x").c_str(), Dir.File("link").c_str()); }, Dir.File("link"),
       "\r<VN>: Datei konnte nicht ge\xC3\xB6" "ffnet werden\r\r"},
      {[this] { ::mkfifo(Dir.File("fifo").c_str(), 0600); }, Dir.File("fifo"),
       "\r<VN>: Datei konnte nicht ge\xC3\xB6" "ffnet werden\r\r"},
      {[this] { Port.IsConnected = false; }, Dir.File("missing"), "\r<VN>: Keine Verbindung auf Kanal 2\r\r"},
  };
  for (auto& c : cases) {
    Port.Clear();
    Port.IsConnected = true;
    c.setup();
    Sender.StartAutoBinSend(1, c.path);
    EXPECT_TRUE(Port.Sent.empty()) << c.notice;
    ASSERT_EQ(Port.Texts(1), std::vector<std::string>{c.notice});
    EXPECT_FALSE(Sender.Send(1).Active);
  }
  Port.IsConnected = true;
  Sender.StartAutoBinSend(5, MakeFile("x", "x"));  // no such channel
  Sender.StartAutoBinSend(-1, MakeFile("x", "x"));
  Sender.StartAutoBinSend(0, MakeFile("x", "x"));
  Port.Clear();
  Sender.StartAutoBinSend(0, MakeFile("y", "y"));
  EXPECT_EQ(Port.Texts(0), std::vector<std::string>{"\r<VN>: Senden bereits aktiv\r\r"});
  EXPECT_EQ(Sender.Send(0).FileName, "x");
}

TEST_F(SenderTest, ThreeHundredBytesInThreeBlocksThenConfirmed) {
  std::string data(300, 'a');
  data[299] = 'z';
  StartSending(data);
  Sender.AutoBinSendTick();
  Sender.AutoBinSendTick();
  Sender.AutoBinSendTick();
  ASSERT_EQ(Port.Sent.size(), 3u);
  EXPECT_EQ(Port.Sent[0].Data.size(), 128u);
  EXPECT_EQ(Port.Sent[2].Data.size(), 44u);
  EXPECT_EQ(Port.Binary(), data);
  EXPECT_EQ(SentProgress(), std::vector<std::string>{"<VN>: 100% gesendet\r"});
  EXPECT_EQ(Sender.Send(0).Percent, 100);
  Sender.AutoBinSendTick();
  EXPECT_EQ(Sender.Send(0).State, abWaitingFinalAck);
  EXPECT_TRUE(Port.Shown("Alle Daten gesendet, warte auf Best\xC3\xA4tigung...", 0));

  const uint16_t crc = AutoBinCrc16(0, data);
  Sender.HandleAutoBinAnswer(1, "#OK#" + std::to_string(crc) + "\r");
  EXPECT_EQ(Sender.Send(0).State, abFinished);
  EXPECT_TRUE(Port.Shown("\r<VN>: Datei erfolgreich \xC3\xBC" "bertragen! (CRC=" + std::to_string(crc) + ").\r", 0));
  EXPECT_TRUE(Sender.Send(0).Active);
  Sender.AutoBinSendTick();
  EXPECT_FALSE(Sender.Send(0).Active);
  EXPECT_EQ(Sender.Send(0).State, abFinished);
  EXPECT_FALSE(Sender.Send(0).Stream.Valid());
  EXPECT_EQ(Port.Ended, std::vector<int32_t>{0});
}

TEST_F(SenderTest, EveryTenPercentShownOnceAndGateHoldsBlocks) {
  StartSending(std::string(128 * 200, 'q'));
  Port.Gate = false;
  for (int i = 0; i < 10; ++i) {
    Clock.Advance(18000);
    Sender.AutoBinSendTick();
  }
  EXPECT_TRUE(Port.Sent.empty());  // no block, and 180 s are not over yet
  EXPECT_EQ(Sender.Send(0).State, abSending);
  Port.Gate = true;
  TickUntil(abWaitingFinalAck);
  // 200 blocks: blocks 19, 20 and 21 all round to 10 %; it is shown once.
  std::vector<std::string> expected;
  for (int p = 10; p <= 100; p += 10) expected.push_back("<VN>: " + std::to_string(p) + "% gesendet\r");
  EXPECT_EQ(SentProgress(), expected);
  EXPECT_EQ(Port.Sent.size(), 200u);
}

TEST_F(SenderTest, RefusedBlockIsSentAgainAndCountsOnlyOnceTaken) {
  // Ten blocks of different bytes, so a lost or doubled block shows.
  std::string data;
  for (int i = 0; i < 10 * 128; ++i) data += static_cast<char>(i * 7 + i / 128);
  struct {
    int takenBefore;  // blocks that went out before the refusals
    int refusals;     // ticks in a row whose block the driver refuses
  } cases[] = {{0, 1}, {2, 3}, {9, 2}};
  for (const auto& c : cases) {
    Sender.CloseAll();
    StartSending(data);
    for (int i = 0; i < c.takenBefore; ++i) Sender.AutoBinSendTick();
    const int64_t bytesBefore = Sender.Send(0).BytesSent;
    const uint16_t crcBefore = Sender.Send(0).Crc;
    const int32_t percentBefore = Sender.Send(0).Percent;
    const size_t progressBefore = SentProgress().size();
    Port.Refuse = c.refusals;
    for (int i = 0; i < c.refusals; ++i) Sender.AutoBinSendTick();
    EXPECT_EQ(Port.Refused, c.refusals);
    EXPECT_EQ(Sender.Send(0).State, abSending) << c.takenBefore;
    EXPECT_EQ(Sender.Send(0).BytesSent, bytesBefore) << c.takenBefore;
    EXPECT_EQ(Sender.Send(0).Crc, crcBefore) << c.takenBefore;
    EXPECT_EQ(Sender.Send(0).Percent, percentBefore) << c.takenBefore;
    EXPECT_EQ(SentProgress().size(), progressBefore) << c.takenBefore;

    TickUntil(abWaitingFinalAck);
    // The station got every byte once, in order: its CRC is the sender's.
    EXPECT_EQ(Port.Binary(), data) << c.takenBefore;
    EXPECT_EQ(Port.Sent.size(), 10u);
    const uint16_t crc = AutoBinCrc16(0, Port.Binary());
    EXPECT_EQ(Sender.Send(0).Crc, crc);
    std::vector<std::string> expected;
    for (int p = 10; p <= 100; p += 10) expected.push_back("<VN>: " + std::to_string(p) + "% gesendet\r");
    EXPECT_EQ(SentProgress(), expected) << c.takenBefore;
    Sender.HandleAutoBinAnswer(1, "#OK#" + std::to_string(crc) + "\r");
    EXPECT_EQ(Sender.Send(0).State, abFinished) << c.takenBefore;
    Port.Refused = 0;
  }
}

TEST_F(SenderTest, AnswerForms) {
  struct {
    std::vector<std::string> pieces;
    int crcDelta;  // the answer's CRC minus our own, or none (success by text)
    TAutobinState after;
  } cases[] = {
      {{"#OK#", "  @@CRC@@\r"}, 0, abFinished},
      {{"CRC: 0@@CRC@@"}, 0, abFinished},
      {{"CRC=@@CRC@@"}, 0, abFinished},
      {{"#OK#\r", "file ok.\r"}, 0, abFinished},
      {{"#OK#70000\r"}, 1, abIdle},
      {{"#OK#@@BAD@@\r"}, 1, abIdle},
      {{"#OK#\r"}, 0, abWaitingFinalAck},
      {{"#AB", "ORT#"}, 0, abIdle},
      {{"#NO#\r"}, 0, abIdle},
  };
  for (const auto& c : cases) {
    Sender.CloseAll();
    StartSending(std::string(5, '\x05'));
    TickUntil(abWaitingFinalAck);
    const uint16_t crc = Sender.Send(0).Crc;
    for (std::string piece : c.pieces) {
      for (const auto& [mark, value] : {std::pair<std::string, int>{"@@CRC@@", crc}, {"@@BAD@@", crc + 1}}) {
        if (auto p = piece.find(mark); p != std::string::npos) piece.replace(p, mark.size(), std::to_string(value));
      }
      Sender.HandleAutoBinAnswer(1, piece);
    }
    EXPECT_EQ(Sender.Send(0).State, c.after) << c.pieces[0];
    if (c.after == abIdle) {
      EXPECT_FALSE(Sender.Send(0).Active);
      EXPECT_EQ(Port.Lines(), (std::vector<std::string>{"#ABORT#\r", kAbortText})) << c.pieces[0];
    }
  }
}

TEST_F(SenderTest, ConfirmationBeforeTheSwitchToTheFinalWaitCounts) {
  StartSending("abc");
  Sender.AutoBinSendTick();  // the only block
  Sender.HandleAutoBinAnswer(1, "#OK#7908\r");
  EXPECT_EQ(Sender.Send(0).State, abSending);
  Sender.AutoBinSendTick();
  EXPECT_EQ(Sender.Send(0).State, abFinished);
  EXPECT_TRUE(Port.Shown("(CRC=7908)", 0));
}

TEST_F(SenderTest, AbortByPeerAndByOperator) {
  StartSending("hello");
  Sender.HandleAutoBinAnswer(1, "#ABORT#\r");
  EXPECT_FALSE(Sender.Send(0).Active);
  const std::vector<std::string> texts = Port.Texts(0);
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0], "\r<VN>: Abbruch durch Gegenstelle\r\r");
  EXPECT_EQ(texts[1], "\r#ABORT#\r");
  EXPECT_EQ(Port.Notices[1].Color, TAutoBinColor::AbortEcho);
  EXPECT_EQ(texts[2], "\r<VN>: \xC3\x9C" "bertragung abgebrochen\r\r");
  EXPECT_TRUE(Sender.Replies(0).empty());

  StartSending("hello");
  Sender.AbortAutoBinSend(0);
  EXPECT_EQ(Port.Lines(), (std::vector<std::string>{"#ABORT#\r", kAbortText}));
  Port.Clear();
  Sender.AbortAutoBinSend(0);  // nothing left to abort
  EXPECT_TRUE(Port.Notices.empty());
}

TEST_F(SenderTest, WaitsEndAfter180Seconds) {
  Sender.StartAutoBinSend(0, MakeFile("f", "data"));
  Clock.Advance(180000);
  Sender.AutoBinSendTick();
  EXPECT_EQ(Sender.Send(0).State, abWaitingAck);  // needs more than 180 s
  Clock.Advance(1);
  Sender.AutoBinSendTick();
  EXPECT_FALSE(Sender.Send(0).Active);
  EXPECT_TRUE(Port.Shown("Timeout beim Warten auf #OK# nach Header", 0));

  // A receiver that takes every byte and never confirms: the send ends
  // unconfirmed, and the station (which may have the file) is not told off.
  StartSending("data");
  TickUntil(abWaitingFinalAck);
  Port.Clear();
  Clock.Advance(180001);
  Sender.AutoBinSendTick();
  EXPECT_FALSE(Sender.Send(0).Active);
  EXPECT_TRUE(Port.Sent.empty());
  EXPECT_TRUE(Port.Shown("ohne Best\xC3\xA4tigung", 0));
  EXPECT_EQ(Port.Ended, std::vector<int32_t>{0});
}

TEST_F(SenderTest, ASendWhoseBlocksNoLongerLeaveEndsAfter180Seconds) {
  // The TNC reports no free buffer, or the driver refuses every block:
  // counted from the confirmation, and again from the last block taken.
  struct {
    int blocksFirst;  // blocks taken before the channel stops taking them
    bool refused;     // the driver refuses (else: no free buffer)
  } cases[] = {{0, false}, {3, false}, {0, true}, {5, true}};
  for (const auto& c : cases) {
    Sender.CloseAll();
    StartSending(std::string(128 * 20, 'z'));
    for (int i = 0; i < c.blocksFirst; ++i) {
      Clock.Advance(60000);  // slow, but moving: never a time-out
      Sender.AutoBinSendTick();
    }
    ASSERT_EQ(Sender.Send(0).BytesSent, 128 * c.blocksFirst);
    Port.Clear();
    Port.Gate = !c.refused;
    Port.Refuse = c.refused ? 1000000 : 0;
    if (!c.refused) Port.Gate = false;
    Clock.Advance(180000);
    Sender.AutoBinSendTick();
    EXPECT_EQ(Sender.Send(0).State, abSending) << c.blocksFirst;  // needs more than 180 s
    Clock.Advance(1);
    Sender.AutoBinSendTick();
    EXPECT_FALSE(Sender.Send(0).Active) << c.blocksFirst;
    EXPECT_TRUE(Port.Shown("Timeout beim Senden", 0)) << c.blocksFirst;
    // The station is told, as at every other abort of a send.
    EXPECT_EQ(Port.Lines(), (std::vector<std::string>{"#ABORT#\r", kAbortText})) << c.blocksFirst;
    EXPECT_EQ(Port.Ended, std::vector<int32_t>{0});
    Port.Refuse = 0;
    Port.Refused = 0;
    Port.Gate = true;
  }
}

TEST_F(SenderTest, RepliesAreCutOnlyOnceSending) {
  Sender.StartAutoBinSend(0, MakeFile("f", "data"));
  Sender.HandleAutoBinAnswer(1, std::string(12000, 'x'));
  EXPECT_EQ(Sender.Replies(0).size(), 12000u);
  Sender.HandleAutoBinAnswer(1, "#OK#");
  EXPECT_TRUE(Sender.Replies(0).empty());
  Sender.HandleAutoBinAnswer(1, std::string(10000, 'y'));
  EXPECT_EQ(Sender.Replies(0).size(), 10000u);
  Sender.HandleAutoBinAnswer(1, "z");
  EXPECT_EQ(Sender.Replies(0), std::string(4999, 'y') + "z");
}

TEST_F(SenderTest, EmptyFileGoesStraightToFinalWait) {
  StartSending("");
  Sender.AutoBinSendTick();
  EXPECT_EQ(Sender.Send(0).State, abWaitingFinalAck);
  EXPECT_TRUE(Port.Sent.empty());

  // A receiver confirms an empty file at once, both answers in one piece.
  Sender.HandleAutoBinAnswer(1, "#ABORT#\r");
  Sender.StartAutoBinSend(0, MakeFile("e.bin", ""));
  Sender.HandleAutoBinAnswer(1, "\r#OK#\r#OK#0\r");
  Sender.AutoBinSendTick();
  EXPECT_EQ(Sender.Send(0).State, abFinished);
  EXPECT_TRUE(Port.Shown("\r<VN>: Datei erfolgreich \xC3\xBC" "bertragen! (CRC=0).\r", 0));
}

TEST_F(SenderTest, ReadFailureAborts) {
  StartSending(std::string(300, 'r'));
  Sender.AutoBinSendTick();
  ::truncate(Dir.File("f.bin").c_str(), 100);  // the file shrank under the send
  Sender.AutoBinSendTick();
  EXPECT_FALSE(Sender.Send(0).Active);
  EXPECT_TRUE(Port.Shown("\r<VN>: Fehler beim Lesen der Datei\r\r", 0));
}

TEST_F(SenderTest, DisconnectAndLinkReset) {
  StartSending("abcdef");
  Sender.ConnectionEnded(1);
  EXPECT_FALSE(Sender.Send(0).Active);
  EXPECT_TRUE(Port.Sent.empty());  // nothing to the next station on the channel
  EXPECT_TRUE(Port.Shown("Verbindung getrennt", 0));

  StartSending("abcdef");
  Port.Hostmode = false;  // link being closed: local abort only
  Sender.LinkReset();
  EXPECT_FALSE(Sender.Send(0).Active);
  EXPECT_TRUE(Port.Sent.empty());
  EXPECT_TRUE(Port.Shown("bertragung abgebrochen", 0));
}

TEST_F(SenderTest, FromDirStaysInsideTheFolder) {
  MakeFile("ok.txt", "ok");
  for (const char* name : {"../ok.txt", "..", "", "sub/ok.txt", "/etc/passwd"}) {
    EXPECT_FALSE(Sender.StartAutoBinSendFromDir(0, Dir.Path(), name)) << name;
  }
  EXPECT_FALSE(Sender.Send(0).Active);
  EXPECT_TRUE(Sender.StartAutoBinSendFromDir(0, Dir.Path(), "ok.txt"));
  EXPECT_TRUE(Sender.Send(0).Active);
}

TEST_F(SenderTest, TheChannelIsFreedOnceTheLinkTookTheLastBlock) {
  const std::string data(300, 'd');
  StartSending(data);
  Port.NotSent = 2;  // the last blocks still wait in the driver
  TickUntil(abWaitingFinalAck);
  Sender.AutoBinSendTick();
  EXPECT_TRUE(Sender.Send(0).OwnsChannel());
  EXPECT_TRUE(Sender.AnyActive());
  EXPECT_TRUE(Port.Ended.empty());
  Port.NotSent = 0;
  Sender.AutoBinSendTick();
  EXPECT_FALSE(Sender.Send(0).OwnsChannel());
  EXPECT_FALSE(Sender.AnyActive());
  EXPECT_FALSE(Sender.Send(0).Stream.Valid());
  EXPECT_EQ(Port.Ended, std::vector<int32_t>{0});
  // The wait goes on beside whatever the channel carries now.
  EXPECT_EQ(Sender.Send(0).State, abWaitingFinalAck);
  Sender.HandleAutoBinAnswer(1, "Moin\r");
  Sender.HandleAutoBinAnswer(1, "#OK#" + std::to_string(AutoBinCrc16(0, data)) + "\r");
  EXPECT_TRUE(Port.Shown("Datei erfolgreich", 0));
  Sender.AutoBinSendTick();
  EXPECT_FALSE(Sender.Send(0).Active);
  EXPECT_EQ(Port.Ended, std::vector<int32_t>{0});

  // A receiver that never confirms: 180 s after the link took the file.
  StartSending(data);
  Port.NotSent = 1;
  TickUntil(abWaitingFinalAck);
  Clock.Advance(100000);
  Port.NotSent = 0;
  Sender.AutoBinSendTick();
  ASSERT_TRUE(Sender.Send(0).ChannelFreed);
  Port.Clear();
  Clock.Advance(180000);
  Sender.AutoBinSendTick();
  EXPECT_TRUE(Sender.Send(0).Active);
  Clock.Advance(1);
  Sender.AutoBinSendTick();
  EXPECT_FALSE(Sender.Send(0).Active);
  EXPECT_EQ(Port.Texts(0), std::vector<std::string>{"\r<VN>: Keine Best\xC3\xA4tigung der Gegenstelle \xE2\x80\x93 Datei ohne "
                                                    "Best\xC3\xA4tigung gesendet\r\r"});
  EXPECT_TRUE(Port.Sent.empty());

  // Blocks that never leave the driver: the send holds the channel until
  // the waits run out, and is aborted as stalled.
  StartSending(data);
  Port.NotSent = 3;
  TickUntil(abWaitingFinalAck);
  Clock.Advance(100000);
  Port.NotSent = 2;  // one more taken: the wait starts again
  Sender.AutoBinSendTick();
  Clock.Advance(180000);
  Sender.AutoBinSendTick();
  EXPECT_TRUE(Sender.Send(0).OwnsChannel());
  Clock.Advance(1);
  Sender.AutoBinSendTick();
  EXPECT_FALSE(Sender.Send(0).Active);
  EXPECT_TRUE(Port.Shown("Timeout beim Senden", 0));
}

TEST_F(SenderTest, ANewSendBesideTheWaitOfTheLastOne) {
  // The first file (A) went whole and waits for its confirmation; a second
  // one (B) is started on the same channel. The receiver answers in order.
  const std::string a(200, 'a');
  const uint16_t crcA = AutoBinCrc16(0, a);
  const std::string unconfirmed = "Datei ohne Best\xC3\xA4tigung gesendet";
  struct {
    std::vector<std::string> pieces;
    bool aConfirmed;      // A: the success notice
    bool aUnconfirmed;    // A: ended without confirmation
    bool aCrcError;       // A: the CRC-error notice
    TAutobinState bAfter;
    bool abortLines;      // "#ABORT#" and the abort text went to the station
  } cases[] = {
      {{"#OK#@@A@@\r", "#OK#\r"}, true, false, false, abSending, false},
      {{"#OK#@@A@@\r#OK#\r"}, true, false, false, abSending, false},
      {{"#OK#\r"}, false, true, false, abSending, false},
      {{"#OK#@@A@@\r"}, true, false, false, abWaitingAck, false},
      {{"#OK#1\r"}, false, false, true, abWaitingAck, false},
      {{"#ABORT#\r"}, false, true, false, abIdle, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pieces[0]);
    Sender.CloseAll();
    StartSending(a);
    TickUntil(abWaitingFinalAck);
    ASSERT_TRUE(Sender.Send(0).ChannelFreed);
    Sender.StartAutoBinSend(0, MakeFile("b.bin", "bbb"));
    ASSERT_EQ(Sender.Send(0).State, abWaitingAck);
    ASSERT_TRUE(Sender.Wait(0).Active);
    EXPECT_EQ(Sender.Wait(0).FileName, "f.bin");
    Port.Clear();
    for (std::string piece : c.pieces) {
      if (auto p = piece.find("@@A@@"); p != std::string::npos) piece.replace(p, 5, std::to_string(crcA));
      Sender.HandleAutoBinAnswer(1, piece);
    }
    Sender.AutoBinSendTick();
    EXPECT_EQ(Port.Shown("(CRC=" + std::to_string(crcA) + ")", 0), c.aConfirmed);
    EXPECT_EQ(Port.Shown(unconfirmed, 0), c.aUnconfirmed);
    EXPECT_EQ(Port.Shown("CRC-Fehler: erwartet " + std::to_string(crcA) + ", empfangen 1", 0), c.aCrcError);
    EXPECT_EQ(Sender.Wait(0).Active, !c.aConfirmed && !c.aUnconfirmed && !c.aCrcError);
    EXPECT_EQ(Sender.Send(0).State, c.bAfter);
    EXPECT_EQ(Sender.Send(0).FileName, "b.bin");
    const std::vector<std::string> abortLines{"#ABORT#\r", kAbortText};
    EXPECT_EQ(Port.Lines() == abortLines, c.abortLines);
    if (!c.abortLines) {
      EXPECT_TRUE(Port.Lines().empty());
    }
  }

  // A has not been answered when B's header wait runs out: A's own wait,
  // begun earlier, ended first.
  Sender.CloseAll();
  StartSending(a);
  TickUntil(abWaitingFinalAck);
  Clock.Advance(1000);
  Sender.StartAutoBinSend(0, MakeFile("b.bin", "bbb"));
  Port.Clear();
  Clock.Advance(179500);
  Sender.AutoBinSendTick();
  EXPECT_FALSE(Sender.Wait(0).Active);
  EXPECT_TRUE(Port.Shown(unconfirmed, 0));
  EXPECT_EQ(Sender.Send(0).State, abWaitingAck);
}

TEST_F(SenderTest, AFreedSendsOutcomeStaysOutOfAnotherSend) {
  // A 7PLUS send holds the channel now: a CRC error of the earlier file
  // is shown, and no "#ABORT#" lands inside the 7PLUS lines.
  StartSending("abc");
  TickUntil(abWaitingFinalAck);
  Port.OtherOwner = true;
  Port.Clear();
  Sender.HandleAutoBinAnswer(1, "#OK#1\r");
  EXPECT_FALSE(Sender.Send(0).Active);
  EXPECT_TRUE(Port.Shown("CRC-Fehler", 0));
  EXPECT_TRUE(Port.Sent.empty());
  // Without one, the station is told as at every abort.
  Port.OtherOwner = false;
  StartSending("abc");
  TickUntil(abWaitingFinalAck);
  Port.Clear();
  Sender.HandleAutoBinAnswer(1, "#OK#1\r");
  EXPECT_EQ(Port.Lines(), (std::vector<std::string>{"#ABORT#\r", kAbortText}));
}

TEST_F(SenderTest, AFreedSendSurvivesAResyncAndEndsUnconfirmedAtADisconnectOrClose) {
  StartSending("abc");
  TickUntil(abWaitingFinalAck);
  Port.Clear();
  Sender.LinkReset();
  EXPECT_TRUE(Sender.Send(0).Active);
  EXPECT_TRUE(Port.Sent.empty());
  Sender.ConnectionEnded(1);
  EXPECT_FALSE(Sender.Send(0).Active);
  EXPECT_TRUE(Port.Shown("Datei ohne Best\xC3\xA4tigung gesendet", 0));
  EXPECT_FALSE(Port.Shown("Senden abgebrochen", 0));

  // Nor can it come over a closed link.
  StartSending("abc");
  TickUntil(abWaitingFinalAck);
  Port.Clear();
  Sender.LinkReset();
  Sender.LinkClosed();
  EXPECT_FALSE(Sender.Send(0).Active);
  EXPECT_TRUE(Port.Shown("Datei ohne Best\xC3\xA4tigung gesendet", 0));
  EXPECT_TRUE(Port.Sent.empty());
}

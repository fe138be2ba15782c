#include "transfer/core/uSevenPlusTransfer.h"
#include "tests/transfer/SevenPlusTestData.h"

#include "common/AtomicFile.h"
#include "tests/fakes/TempDir.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct TPieces {
  std::vector<std::string> Got;
  TSevenPlusSendChunk Handler() {
    return [this](const std::string& piece, std::string&) {
      Got.push_back(piece);
      return true;
    };
  }
};

// A driver whose transmit queue the test drains by hand, channel by channel.
struct TFakeLink : ISevenPlusSendLink {
  bool Hostmode = true;
  std::vector<std::pair<int32_t, std::string>> Sent;
  std::map<int32_t, std::size_t> Queued;
  std::map<int32_t, uint64_t> Clears;
  bool InHostmode() const override { return Hostmode; }
  bool SendInfo(int32_t channel, const std::string& piece) override {
    Sent.emplace_back(channel, piece);
    ++Queued[channel];
    return true;
  }
  std::size_t QueuedBlocks(int32_t channel) const override {
    const auto it = Queued.find(channel);
    return it == Queued.end() ? 0 : it->second;
  }
  uint64_t QueueClears(int32_t channel) const override {
    const auto it = Clears.find(channel);
    return it == Clears.end() ? 0 : it->second;
  }
  void Drain() { Queued.clear(); }
  // The driver dropped what it held of the channel.
  void Clear(int32_t channel) {
    Queued.erase(channel);
    ++Clears[channel];
  }
};

}  // namespace

TEST(SevenPlusSend, PiecesNeverSpanTwoParts) {
  std::vector<std::size_t> sizes;
  ForEachSevenPlusPiece(std::string(1000, 'a'), [&](const std::string& p) { sizes.push_back(p.size()); });
  EXPECT_EQ(sizes, (std::vector<std::size_t>{240, 240, 240, 240, 40}));

  TTempDir dir;
  const std::string data = RandomBytes(20000, 1);
  ASSERT_TRUE(WriteFileAtomic(dir.File("report.txt"), data, 0644));
  TPieces pieces;
  int32_t parts = 0, bytes = 0;
  std::string error;
  ASSERT_TRUE(SendFileAsSevenPlus(dir.File("report.txt"), pieces.Handler(), 0, 0, parts, bytes, error))
      << error;
  EXPECT_EQ(parts, 3);

  TSevenPlusPartArray encoded;
  ASSERT_TRUE(EncodeFileToSevenPlus(dir.File("report.txt"), 0, 0, encoded, error)) << error;
  ASSERT_EQ(encoded.size(), 3u);
  EXPECT_EQ(encoded[0].FileName, "report.p01");
  // Each part starts a new piece: cutting the parts gives exactly the pieces sent.
  std::vector<std::string> want;
  std::size_t total = 0;
  for (const auto& p : encoded) {
    total += p.Data.size();
    ForEachSevenPlusPiece(p.Data, [&](const std::string& s) { want.push_back(s); });
  }
  EXPECT_EQ(pieces.Got, want);
  EXPECT_EQ(static_cast<std::size_t>(bytes), total);
  for (const auto& p : pieces.Got) EXPECT_LE(p.size(), 240u);
  // The decoder rebuilds the file from what was sent, with its name.
  std::string all;
  for (const auto& p : pieces.Got) all += p;
  TSevenPlusDecodeInputArray in;
  for (const auto& part : ExtractSevenPlusParts(all)) in.push_back({part.FileName, part.Data});
  const TSevenPlusDecodeResult r = SevenPlusDecode(in);
  EXPECT_EQ(r.FileName, "report.txt");
  EXPECT_TRUE(r.Data == data);
  // The footer carries the file's modification time: the same file, the same parts.
  TSevenPlusPartArray again;
  ASSERT_TRUE(EncodeFileToSevenPlus(dir.File("report.txt"), 0, 0, again, error));
  EXPECT_TRUE(again[2].Data == encoded[2].Data);
}

TEST(SevenPlusSend, RefusesFilesItMustNotRead) {
  TTempDir dir;
  ASSERT_TRUE(WriteFileAtomic(dir.File("empty"), "", 0644));
  ASSERT_TRUE(WriteFileAtomic(dir.File("real"), "x", 0644));
  ASSERT_EQ(::symlink(dir.File("real").c_str(), dir.File("link").c_str()), 0);
  ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
  {  // one byte beyond what 255 default parts carry (sparse, nothing written)
    ASSERT_TRUE(WriteFileAtomic(dir.File("big"), "", 0644));
    ASSERT_EQ(::truncate(dir.File("big").c_str(), 2181781), 0);
  }
  struct {
    std::string file, error;
  } cases[] = {
      {"empty", "SevenPlusEncode: cannot encode zero-length file"},
      {"missing", "Datei nicht gefunden: " + dir.File("missing")},
      {"link", "Datei ist ein Link, nicht gesendet: " + dir.File("link")},
      {"fifo", "Keine normale Datei: " + dir.File("fifo")},
      {"", "Keine normale Datei: " + dir.Path() + "/"},
      {"big", "Datei zu gro\xC3\x9F f\xC3\xBCr 7plus: 2181781 Bytes (h\xC3\xB6" "chstens 2181780 Bytes)"},
  };
  for (const auto& c : cases) {
    TPieces pieces;
    int32_t parts = 9, bytes = 9;
    std::string error;
    EXPECT_FALSE(SendFileAsSevenPlus(dir.File(c.file), pieces.Handler(), 0, 0, parts, bytes, error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(bytes, 0);
    EXPECT_TRUE(pieces.Got.empty());
    TSevenPlusPartArray out;
    EXPECT_FALSE(EncodeFileToSevenPlus(dir.File(c.file), 0, 0, out, error));
    EXPECT_EQ(error, c.error);
  }
  // Larger parts allow larger files.
  EXPECT_EQ(SevenPlusSendLimit(0, 0), 2181780);
  EXPECT_EQ(SevenPlusSendLimit(31744, 0), 8094720);
  EXPECT_EQ(SevenPlusSendLimit(0, 3), 8094720);

  int32_t parts = 0, bytes = 0;
  std::string error;
  EXPECT_FALSE(SendFileAsSevenPlus(dir.File("real"), nullptr, 0, 0, parts, bytes, error));
  EXPECT_EQ(error, "Kein Chunk-Callback \xC3\xBC" "bergeben");

  // A failing handler ends the send; what went before stays handed on.
  ASSERT_TRUE(WriteFileAtomic(dir.File("two"), RandomBytes(9000, 2), 0644));
  int calls = 0;
  EXPECT_FALSE(SendFileAsSevenPlus(
      dir.File("two"),
      [&](const std::string&, std::string& why) {
        if (++calls < 3) return true;
        why = "TNC nicht im Hostmode";
        return false;
      },
      0, 0, parts, bytes, error));
  EXPECT_EQ(error, "TNC nicht im Hostmode");
  EXPECT_EQ(bytes, 480);
  EXPECT_EQ(calls, 3);
}

TEST(SevenPlusSend, QueueFeedsTheDriverAsItDrains) {
  TSevenPlusSendQueue q;
  TFakeLink link;
  for (int i = 0; i < 30; ++i) q.Add(2, std::string(240, static_cast<char>('a' + i)));
  q.Add(3, "other");
  EXPECT_TRUE(q.Busy(2));

  auto done = q.Tick(link);
  // A window for channel 2, and channel 3's one piece beside it.
  EXPECT_EQ(link.Sent.size(), TSevenPlusSendQueue::Window + 1);
  EXPECT_TRUE(done.empty());  // channel 3's piece is queued, not yet written
  EXPECT_TRUE(q.Busy(3));
  EXPECT_TRUE(q.Tick(link).empty());  // nothing drained, nothing more handed on
  EXPECT_EQ(link.Sent.size(), TSevenPlusSendQueue::Window + 1);

  link.Drain();
  done = q.Tick(link);
  ASSERT_EQ(done.size(), 1u);  // the driver wrote channel 3's piece
  EXPECT_EQ(done[0].Channel, 3);
  EXPECT_TRUE(done[0].Finished);
  EXPECT_EQ(link.Sent.size(), 2 * TSevenPlusSendQueue::Window + 1);
  // A driver that drains at once still gets one window per tick.
  struct TDrainingLink : TFakeLink {
    std::size_t QueuedBlocks(int32_t) const override { return 0; }
  } fast;
  q.Tick(fast);
  EXPECT_EQ(fast.Sent.size(), TSevenPlusSendQueue::Window);
  link.Sent.insert(link.Sent.end(), fast.Sent.begin(), fast.Sent.end());
  for (const auto& [channel, piece] : link.Sent) {  // bound to the channel it started on
    if (piece != "other") {
      EXPECT_EQ(channel, 2);
    }
  }

  // The driver leaves host mode (a resync runs): the send waits for it.
  link.Hostmode = false;
  const size_t before = link.Sent.size();
  EXPECT_TRUE(q.Tick(link).empty());
  EXPECT_EQ(link.Sent.size(), before);
  EXPECT_TRUE(q.Busy(2));
  link.Hostmode = true;
  link.Drain();
  for (int i = 0; i < 10 && !q.Empty(); ++i) {
    done = q.Tick(link);
    link.Drain();
  }
  ASSERT_EQ(done.size(), 1u);
  EXPECT_TRUE(done[0].Finished);
  EXPECT_EQ(done[0].Sent, 30 * 240);
  EXPECT_TRUE(q.Empty());

  q.Add(4, "x");
  EXPECT_TRUE(q.Cancel(4));
  EXPECT_FALSE(q.Cancel(4));
  EXPECT_TRUE(q.Empty());
}

TEST(SevenPlusSend, ASendEndsOnlyWhenTheDriverHasWrittenItsLastPiece) {
  // The last pieces handed on, then the driver writes them (finished), or
  // a resync empties its queue first (cut: the station has a hole).
  struct {
    const char* what;
    int clearedChannel;  // 0: none
    bool finished;
  } cases[] = {{"written", 0, true}, {"its pieces dropped", 1, false}, {"another channel's dropped", 2, true}};
  for (const auto& c : cases) {
    TSevenPlusSendQueue q;
    TFakeLink link;
    for (int i = 0; i < 3; ++i) q.Add(1, std::string(240, 'p'));
    EXPECT_TRUE(q.Tick(link).empty()) << c.what;
    EXPECT_TRUE(q.Busy(1)) << c.what;  // every piece is with the driver, none written
    EXPECT_TRUE(q.Tick(link).empty()) << c.what;
    if (c.clearedChannel != 0) link.Clear(c.clearedChannel);
    link.Drain();
    const auto done = q.Tick(link);
    ASSERT_EQ(done.size(), 1u) << c.what;
    EXPECT_EQ(done[0].Finished, c.finished) << c.what;
    EXPECT_EQ(done[0].Cut, !c.finished) << c.what;
    EXPECT_EQ(done[0].Failed, !c.finished) << c.what;
    EXPECT_FALSE(q.Busy(1)) << c.what;
  }
}

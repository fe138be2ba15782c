// AGWPE wire format: header bytes, call fields, digipeater lists, login
// block, and the stream parser fed in every way TCP may deliver.
#include "driver/AgwpeFrame.h"
#include "tests/fakes/FakeAgwpeServer.h"

#include <gtest/gtest.h>

namespace {

// Each int is cast to char, so values from 128 to 255 become the matching high byte, e.g. 0xF0 for
// the PID.
std::string Bytes(std::initializer_list<int> v) {
  std::string s;
  for (int b : v) s.push_back(static_cast<char>(b));
  return s;
}

// Keeps every frame the parser delivers, header and data, in arrival order, so tests can check
// both the count and the contents after feeding.
struct TCollect : IAGWFrameSink {
  std::vector<std::pair<TAGWHeader, std::string>> Frames;
  void OnAGWFrame(const TAGWHeader& h, const std::string& d) override { Frames.emplace_back(h, d); }
};

// Pads a call with NULs to the ten-byte field width and does not change letter case, so
// expectations compared with encoder output pass uppercase calls.
std::string Field(const std::string& call) {
  std::string f = call;
  f.resize(10, '\0');
  return f;
}

}  // namespace

TEST(AgwpeFrame, HeaderIsByteExact) {
  // Traced layout: port 2 as four little-endian bytes, kind 'D', a zero byte, PID 0xF0, a zero
  // byte, the ten-byte From and To fields in uppercase, data length 2 as four bytes, four zero
  // user bytes, then the data; 8 + 10 + 10 + 8 gives a 36-byte header.
  const std::string f = EncodeAGWFrame('D', 2, "n0call-1", "db0abc", "hi", 0xF0);
  const std::string expect = Bytes({2, 0, 0, 0, 'D', 0, 0xF0, 0}) + Field("N0CALL-1") + Field("DB0ABC") +
                             Bytes({2, 0, 0, 0, 0, 0, 0, 0}) + "hi";
  EXPECT_EQ(f, expect);
  // Empty calls and no data: the header alone, all zero but kind and PID.
  EXPECT_EQ(EncodeAGWFrame('R', 0, "", "", "", 0), Bytes({0, 0, 0, 0, 'R'}) + std::string(31, '\0'));
  // The length field is little-endian over four bytes.
  const std::string big = EncodeAGWFrame('M', 0, "A", "B", std::string(0x1234, 'x'), 0xF0);
  // The length field starts at offset 28 (8 + 10 + 10), so 0x1234 appears as 34 12 00 00.
  EXPECT_EQ(big.substr(28, 4), Bytes({0x34, 0x12, 0, 0}));
  // The test server's own encoder agrees.
  EXPECT_EQ(TFakeAgwpeServer::Frame('D', 2, "N0CALL-1", "DB0ABC", "hi", 0xF0), f);
}

TEST(AgwpeFrame, DecodeReadsEveryField) {
  std::string raw = EncodeAGWFrame('K', 7, "SRC", "DST", "", 0xCF);
  // Byte 1 is read back as Reserved1, apart from the port in byte 0; bytes 32 to 35 are the
  // little-endian user field, so 0x78 at 32 and 0x12 at 35 give 0x12000078.
  raw[1] = 1;
  raw[32] = 0x78;
  raw[35] = 0x12;
  const TAGWHeader h = DecodeAGWHeader(reinterpret_cast<const uint8_t*>(raw.data()));
  EXPECT_EQ(h.Port, 7);
  EXPECT_EQ(h.Reserved1, 1);
  EXPECT_EQ(h.DataKind, 'K');
  EXPECT_EQ(h.PID, 0xCF);
  EXPECT_EQ(ExtractCall(h.CallFrom), "SRC");
  EXPECT_EQ(ExtractCall(h.CallTo), "DST");
  EXPECT_EQ(h.DataLen, 0);
  EXPECT_EQ(h.User, 0x12000078u);
}

TEST(AgwpeFrame, CallFields) {
  struct {
    std::string call, field;
  } rows[] = {
      {"", std::string(10, '\0')},
      {"dl1abc-15", "DL1ABC-15" + std::string(1, '\0')},
      {"abcdefghijkl", "ABCDEFGHI" + std::string(1, '\0')},
      {"\xE4x1", "\xE4X1" + std::string(7, '\0')},  // only ASCII letters change
  };
  // The rows show that only ASCII letters are uppercased and that a long call is cut to nine
  // characters, so the tenth byte is always NUL: "abcdefghijkl" becomes "ABCDEFGHI\0".
  for (const auto& r : rows) EXPECT_EQ(MakeCallField(r.call), r.field) << r.call;

  struct {
    std::string field, call;
  } reads[] = {
      {Field("N0CALL"), "N0CALL"},
      {"N0CALL X\x01YZ", "N0CALL"},
      {"\x01N0CALL\x02\0\0\0", "N0CALL"},
      {"ABCDEFGHIJ", "ABCDEFGHIJ"},  // no NUL at all: ten bytes, not more
      {std::string(10, '\0'), ""},
  };
  for (const auto& r : reads) {
    // The eleventh byte is 'Z', so a read past the ten-byte field would show up as a trailing Z.
    // The rows show that reading skips leading control bytes and stops at the first NUL, blank or
    // control byte.
    char f[11] = {};
    r.field.copy(f, 10);
    f[10] = 'Z';
    EXPECT_EQ(ExtractCall(f), r.call);
  }
}

TEST(AgwpeFrame, ViaPaths) {
  EXPECT_EQ(BuildViaPath(""), "");
  // Writes a count byte and then one call field per comma-separated entry, with blanks around
  // entries dropped; an empty entry between two commas still takes ten NUL bytes.
  EXPECT_EQ(BuildViaPath("dig1, dig2"), Bytes({2}) + Field("DIG1") + Field("DIG2"));
  EXPECT_EQ(BuildViaPath("wide1-1"), Bytes({1}) + Field("WIDE1-1"));
  EXPECT_EQ(BuildViaPath("a,,b"), Bytes({3}) + Field("A") + std::string(10, '\0') + Field("B"));
  EXPECT_EQ(BuildViaPath("x y"), Bytes({1}) + Field("X Y"));  // blanks do not split
  EXPECT_EQ(BuildViaPath("abcdefghijkl"), Bytes({1}) + Field("ABCDEFGHI"));
  // Nine entries are capped at seven: 1 + 7 * 10 = 71 bytes, and the seventh field starts at 1 + 6
  // * 10 = 61.
  const std::string nine = BuildViaPath("d1,d2,d3,d4,d5,d6,d7,d8,d9");
  ASSERT_EQ(nine.size(), 71u);
  EXPECT_EQ(nine[0], 7);
  EXPECT_EQ(nine.substr(61, 10), Field("D7"));
}

TEST(AgwpeFrame, LoginBlock) {
  // The user name fills a 255-byte NUL-padded block and keeps its case. The password is cut to 254
  // characters, and the block ends in a NUL at byte 509, for 510 bytes in all.
  const std::string d = BuildLoginData("user", std::string(300, 'p'));
  ASSERT_EQ(d.size(), 510u);
  EXPECT_EQ(d.substr(0, 255), Field("user").substr(0, 4) + std::string(251, '\0'));
  EXPECT_EQ(d.substr(255, 254), std::string(254, 'p'));
  EXPECT_EQ(d[509], '\0');
}

TEST(AgwpeFrame, TrimTakesNulAndControlCharacters) {
  // Leading and trailing NULs, blanks and CR are all removed, so a frame holding only NULs trims
  // to the empty string.
  EXPECT_EQ(TrimAGW(std::string("\0 *** CONNECTED With N0CALL\r\0", 29)), "*** CONNECTED With N0CALL");
  EXPECT_EQ(TrimAGW(std::string("\0\0", 2)), "");
}

TEST(AgwpeParser, ByteByByteAndCoalescedGiveTheSameFrames) {
  const std::string stream = EncodeAGWFrame('D', 1, "A", "B", "first", 0xF0) + EncodeAGWFrame('R', 0, "", "", "", 0) +
                             EncodeAGWFrame('D', 1, "A", "B", std::string(3000, '\x00'), 0xF0);
  // Piece sizes of 36 and 37 split the stream exactly at a header boundary and one byte past it.
  // The first frame is 36 + 5 = 41 bytes, so no frame may be delivered before byte 41 has arrived.
  for (size_t piece : {size_t(1), size_t(7), size_t(36), size_t(37), size_t(1024), stream.size()}) {
    TAGWStreamParser p;
    TCollect c;
    for (size_t at = 0; at < stream.size(); at += piece) {
      const size_t n = std::min(piece, stream.size() - at);
      p.Feed(reinterpret_cast<const uint8_t*>(stream.data()) + at, n, c);
      if (at + n < 36 + 5) {
        EXPECT_TRUE(c.Frames.empty()) << "a frame before its last byte, piece " << piece;
      }
    }
    ASSERT_EQ(c.Frames.size(), 3u) << piece;
    EXPECT_EQ(c.Frames[0].second, "first");
    EXPECT_EQ(c.Frames[1].first.DataKind, 'R');
    EXPECT_TRUE(c.Frames[1].second.empty());
    EXPECT_EQ(c.Frames[2].second, std::string(3000, '\x00'));
    EXPECT_EQ(p.Buffered(), 0u);
  }
}

TEST(AgwpeParser, LengthLimitsAndResynchronisation) {
  auto withLen = [](int32_t len) {
    std::string h = EncodeAGWFrame('Z', 0, "", "", "", 0);
    // Writes the length little-endian into bytes 28 to 31, with a negative value as its
    // two's-complement bits, e.g. -1 as FF FF FF FF.
    for (int i = 0; i < 4; ++i) h[28 + i] = static_cast<char>((static_cast<uint32_t>(len) >> (8 * i)) & 0xFF);
    return h;
  };
  {
    // 60000 is the largest frame taken.
    TAGWStreamParser p;
    TCollect c;
    const std::string f = withLen(60000) + std::string(60000, 'x');
    p.Feed(reinterpret_cast<const uint8_t*>(f.data()), f.size(), c);
    ASSERT_EQ(c.Frames.size(), 1u);
    EXPECT_EQ(c.Frames[0].second.size(), 60000u);
  }
  for (int32_t bad : {60001, -1, -256, 0x7FFFFFFF}) {
    // A header with an impossible length breaks the stream: what came
    // before it is handed over, nothing after it, until a reset.
    TAGWStreamParser p;
    TCollect c;
    const std::string good = EncodeAGWFrame('D', 0, "A", "B", "before", 0xF0);
    const std::string f = good + withLen(bad) + good + good;
    // Once broken, Feed returns false and delivers nothing, even for a good frame, while Buffered
    // stays 0; only Reset makes the parser take frames again.
    EXPECT_FALSE(p.Feed(reinterpret_cast<const uint8_t*>(f.data()), f.size(), c)) << bad;
    EXPECT_TRUE(p.Broken());
    EXPECT_EQ(p.BadLength(), bad);
    ASSERT_EQ(c.Frames.size(), 1u) << bad;
    EXPECT_EQ(c.Frames[0].second, "before");
    EXPECT_FALSE(p.Feed(reinterpret_cast<const uint8_t*>(good.data()), good.size(), c));
    EXPECT_EQ(c.Frames.size(), 1u);
    EXPECT_EQ(p.Buffered(), 0u);
    p.Reset();
    EXPECT_TRUE(p.Feed(reinterpret_cast<const uint8_t*>(good.data()), good.size(), c));
    EXPECT_EQ(c.Frames.size(), 2u);
  }
  {
    TAGWStreamParser p;
    TCollect c;
    const std::string f = withLen(60000);
    // A valid header without its data is kept whole, 36 bytes, and Feed still returns true.
    EXPECT_TRUE(p.Feed(reinterpret_cast<const uint8_t*>(f.data()), f.size(), c));
    EXPECT_EQ(p.Buffered(), 36u);
  }
  {
    // One stray byte shifts the length field onto the call field: the
    // header read from it claims 240 * 256 bytes, so the stream is broken
    // (a frame read from a shifted start would be garbage).
    TAGWStreamParser p;
    TCollect c;
    const std::string good = EncodeAGWFrame('D', 0, "A", "B", std::string(240, 'd'), 0xF0);
    const std::string f = std::string(1, '\xFF') + good;
    for (char ch : f) p.Feed(reinterpret_cast<const uint8_t*>(&ch), 1, c);
    EXPECT_TRUE(p.Broken());
    EXPECT_TRUE(c.Frames.empty());
  }
  {
    // A frame whose data has not fully arrived waits.
    TAGWStreamParser p;
    TCollect c;
    const std::string f = EncodeAGWFrame('D', 0, "A", "B", "abc", 0xF0);
    p.Feed(reinterpret_cast<const uint8_t*>(f.data()), f.size() - 1, c);
    EXPECT_TRUE(c.Frames.empty());
    EXPECT_EQ(p.Buffered(), f.size() - 1);
    p.Feed(reinterpret_cast<const uint8_t*>(f.data()) + f.size() - 1, 1, c);
    EXPECT_EQ(c.Frames.size(), 1u);
  }
}

TEST(AgwpeParser, ASinkThatThrowsDoesNotSeeTheFrameAgain) {
  struct TThrow : IAGWFrameSink {
    int Calls = 0;
    void OnAGWFrame(const TAGWHeader&, const std::string&) override {
      if (++Calls == 1) throw std::runtime_error("boom");
    }
  } sink;
  TAGWStreamParser p;
  // The sink throws on frame "1". The empty Feed then delivers the buffered frame "2", so the
  // count reaches 2 and frame "1" is not handed over a second time.
  const std::string f = EncodeAGWFrame('D', 0, "", "", "1", 0) + EncodeAGWFrame('D', 0, "", "", "2", 0);
  EXPECT_THROW(p.Feed(reinterpret_cast<const uint8_t*>(f.data()), f.size(), sink), std::runtime_error);
  const uint8_t none = 0;
  p.Feed(&none, 0, sink);
  EXPECT_EQ(sink.Calls, 2);
  EXPECT_EQ(p.Buffered(), 0u);
}

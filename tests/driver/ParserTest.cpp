// Received bytes to events, link messages to statuses, and the pieces of
// outgoing data.
#include "driver/ByteChunks.h"
#include "driver/HostmodeFrameParser.h"
#include "driver/LinkStatusText.h"
#include "tests/driver/TestDrivers.h"

#include <gtest/gtest.h>

namespace {

// Each int becomes one char, so NUL and values above 127 stay in the string as raw bytes.
std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

// A text frame: channel, code, the text, then a NUL, e.g. Text(3, 1, "0 0") gives 03 01 '0' ' '
// '0' 00.
std::string Text(int ch, int code, const std::string& t) { return B({ch, code}) + t + std::string(1, '\0'); }
// The length byte is one less than the data: "\rhello" (6 bytes) gets 5, 256 bytes get 255.
std::string Counted(int ch, int code, const std::string& d) {
  return B({ch, code, static_cast<int>(d.size() - 1)}) + d;
}

struct TParsed {
  std::vector<std::string> Events;
  uint64_t FrameTickMoved = 0;
};

// A fresh fake driver per call, so no parser state carries over between cases; byte by byte feeds
// one byte per call to prove the parser keeps its place across calls. Events are only queued by
// Feed and reach the log in ProcessEvents.
TParsed Parse(const std::string& bytes, bool byteByByte = false) {
  auto clock = std::make_shared<TFakeClock>();
  TFakeLinkDriver d(std::make_shared<TFakeTncTransport>(), {clock, nullptr});
  TEventLog log;
  log.Attach(d);
  clock->Advance(1000);
  if (byteByByte)
    for (char c : bytes) d.Feed(std::string(1, c));
  else
    d.Feed(bytes);
  d.ProcessEvents();
  return {log.Lines, 0};
}

struct TParseCase {
  const char* Name;
  std::string Bytes;
  std::vector<std::string> Events;
};

}  // namespace

TEST(HostmodeParser, FramesBecomeEvents) {
  const std::string t256(256, 'x');
  // For example B({1, 7, 0, 'A'}) is a counted frame whose length byte 0 means one byte, giving
  // "data 1 A"; a code 5 header joins the code 6 text only on the same channel and only below
  // channel 11.
  const std::vector<TParseCase> cases = {
      {"code 0 gives nothing", B({0, 0}), {}},
      {"code 1 status", Text(3, 1, "0 0 0 0 0 0"), {"status 3 0 0 0 0 0 0"}},
      {"code 2 error", Text(0, 2, "INVALID COMMAND"), {"status 0 FEHLER: INVALID COMMAND"}},
      {"code 4 monitor", Text(0, 4, "fm A to B ctl UI"), {"mon 0 fm A to B ctl UI"}},
      {"code 5 then 6 joined", Text(0, 5, "fm A to B ctl I00") + Counted(0, 6, "\rhello"),
       {"mon 0 fm A to B ctl I00\rhello"}},
      {"code 6 alone", Counted(0, 6, "info"), {"mon 0 info"}},
      {"code 7 length 0 is one byte", B({1, 7, 0, 'A'}), {"data 1 A"}},
      {"code 7 length 255 is 256 bytes", Counted(2, 7, t256), {"data 2 " + t256}},
      {"text of 256 characters is kept", Text(0, 1, t256), {"status 0 " + t256}},
      {"unknown code dropped, next byte starts a frame", B({0, 9}) + Text(0, 1, "ok"), {"status 0 ok"}},
      {"8-bit data kept", Counted(1, 7, B({0, 0xFF, 0x80})), {"data 1 " + B({0, 0xFF, 0x80})}},
      {"channel above 10: code 6 gives its data alone", Text(12, 5, "hdr") + Counted(12, 6, "body"),
       {"mon 12 body"}},
      {"header of another channel not joined", Text(1, 5, "h1") + Counted(0, 6, "x"), {"mon 0 x"}},
  };
  // Whole and byte by byte must give the same events.
  for (const auto& c : cases) {
    EXPECT_EQ(Parse(c.Bytes).Events, c.Events) << c.Name;
    EXPECT_EQ(Parse(c.Bytes, true).Events, c.Events) << c.Name << " (byte by byte)";
  }
}

TEST(HostmodeParser, TooLongTextIsDroppedAtThe257thCharacter) {
  // 257 characters: the frame is dropped; what follows is parsed anew.
  const std::string bytes = B({0, 1}) + std::string(257, 'y') + Text(0, 1, "next");
  // Both ways one event, from the frame after the 257 characters.
  for (bool single : {false, true}) {
    auto ev = Parse(bytes, single).Events;
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0], "status 0 next");
  }
}

// The parser alone: each frame, a code-0 one too, reaches the sink once and
// the parser then waits for the next frame's channel byte.
TEST(HostmodeParser, EveryFrameReachesTheSinkOnce) {
  // The parser alone, without a driver, with a sink that only counts.
  THostmodeFrameParser p;
  struct TCount : IHostmodeFrameSink {
    int N = 0;
    void OnFrame(uint8_t, uint8_t, const uint8_t*, size_t) override { ++N; }
  } sink;
  // Two code-0 frames of two bytes each, then one text frame: three frames.
  const std::string b = B({0, 0, 0, 0}) + Text(1, 1, "a");
  p.Feed(reinterpret_cast<const uint8_t*>(b.data()), b.size(), sink);
  EXPECT_EQ(sink.N, 3);
  EXPECT_EQ(p.GetState(), THostmodeFrameParser::rsChannel);
}

TEST(LinkStatus, MessagesToStatuses) {
  struct TCase {
    const char* Text;
    bool Connected;
    const char* Call;
    // When false, only IsLinkChangeText is checked for the case.
    bool Changes = true;  // makes, ends or refuses a link
  };
  // "-0" is dropped from a call (DL1ABC-0 gives DL1ABC), a lower-case call is upper-cased, text
  // after "via" or " - " is not part of it, and a prefix such as "1:" before the "(1)" is passed
  // over; LinkState is 4 when connected, 0 when not.
  const TCase cases[] = {
      // The station is its whole address; the path is no part of it.
      {"(1) CONNECTED to CALL-5 via DIGI", true, "CALL-5"},
      {"(10) CONNECTED to DL1ABC-7", true, "DL1ABC-7"},
      {"(10) CONNECTED to DL1ABC-0", true, "DL1ABC"},
      {"1:(1) CONNECTED to DB0XYZ", true, "DB0XYZ"},
      {"(2) LINK RESET fm OE1AB", true, "OE1AB"},
      {"(3) connected with g4xyz-1", true, "G4XYZ-1"},
      {"(1) DISCONNECTED fm CALL", false, ""},
      {"(1) LINK FAILURE with CALL", false, ""},
      {"(4) BUSY fm CALL", false, ""},
      {"CONNECTED to  ON4AA - 12:00 ", true, "ON4AA"},
      // Connect texts that name nobody.
      {"(1) CONNECTED to ", true, ""},
      {"(1) CONNECTED to", true, ""},
      {"(1) CONNECTED", true, ""},
      {"(2) LINK RESET fm  ", true, ""},
      // Link texts that change nothing: the link stays as it was.
      {"(1) FRAME REJECT fm DL1ABC (110000)", false, "", false},
      {"(2) FRAME REJECT to DB0XYZ-3 (010203) via DIGI", false, "", false},
      {"(3) frame reject fm g4xyz (000000)", false, "", false},
      {"(1) PID changed to (CF)", false, "", false},
      {"(10) PID changed to (F0) via DIGI", false, "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsLinkChangeText(c.Text), c.Changes) << c.Text;
    if (!c.Changes) continue;
    const TChannelStatus st = ParseLinkStatusText(c.Text);
    EXPECT_EQ(st.Connected, c.Connected) << c.Text;
    EXPECT_EQ(st.RemoteCall, c.Call) << c.Text;
    EXPECT_EQ(st.LinkState, c.Connected ? 4 : 0) << c.Text;
  }
}

// Code 3 texts are fed and queued, then handed out by the one ProcessEvents call.
TEST(LinkStatus, ChangesRaiseEventsOnceAndChannelsAboveTenAreOnlyStatus) {
  auto clock = std::make_shared<TFakeClock>();
  TFakeLinkDriver d(std::make_shared<TFakeTncTransport>(), {clock, nullptr});
  TEventLog log;
  log.Attach(d);
  d.Feed(Text(1, 3, "(1) CONNECTED to CALL-5 via DIGI"));
  d.Feed(Text(1, 3, "(1) CONNECTED to CALL-5 via DIGI"));
  d.Feed(Text(1, 3, "(1) LINK RESET fm CALL"));
  d.Feed(Text(1, 3, "(1) DISCONNECTED fm CALL"));
  d.Feed(Text(11, 3, "(11) CONNECTED to X"));
  d.ProcessEvents();
  // The second CONNECTED, and the LINK RESET while linked, give only a status line, no second
  // connect; channel 11 gets its status line but no channel status, and channel 11 and -1 both
  // read back as a default status.
  const std::vector<std::string> want = {
      "status 1 (1) CONNECTED to CALL-5 via DIGI", "chstatus 1 1 CALL-5 4", "connect 1 CALL-5",
      "status 1 (1) CONNECTED to CALL-5 via DIGI", "status 1 (1) LINK RESET fm CALL",
      "status 1 (1) DISCONNECTED fm CALL",         "chstatus 1 0  0",     "disconnect 1",
      "status 11 (11) CONNECTED to X"};
  EXPECT_EQ(log.Lines, want);
  EXPECT_FALSE(d.GetChannelStatus(1).Connected);
  EXPECT_EQ(d.GetChannelStatus(11), TChannelStatus{});
  EXPECT_EQ(d.GetChannelStatus(-1), TChannelStatus{});
}

// A link text that names no station is a line of the TNC's, shown as it
// came; it neither links the channel nor changes what it holds.
TEST(LinkStatus, AConnectTextWithoutACallIsNoConnect) {
  // Without a call the text is only a status line: channel 1 stays free, and on channel 2 the LINK
  // RESET without a call keeps DL2ABC.
  auto clock = std::make_shared<TFakeClock>();
  TFakeLinkDriver d(std::make_shared<TFakeTncTransport>(), {clock, nullptr});
  TEventLog log;
  log.Attach(d);
  d.Feed(Text(1, 3, "(1) CONNECTED to "));
  d.Feed(Text(1, 3, "(1) CONNECTED"));
  d.Feed(Text(2, 3, "(2) CONNECTED to DL2ABC"));
  d.Feed(Text(2, 3, "(2) LINK RESET fm "));
  d.ProcessEvents();
  const std::vector<std::string> want = {"status 1 (1) CONNECTED to ", "status 1 (1) CONNECTED",
                                         "status 2 (2) CONNECTED to DL2ABC", "chstatus 2 1 DL2ABC 4",
                                         "connect 2 DL2ABC", "status 2 (2) LINK RESET fm "};
  EXPECT_EQ(log.Lines, want);
  EXPECT_FALSE(d.GetChannelStatus(1).Connected);
  EXPECT_EQ(d.GetChannelStatus(2).RemoteCall, "DL2ABC");
}

// A frame reject or a changed PID is shown, and the link stays as it was:
// up stays up (no disconnect), free stays free.
TEST(LinkStatus, AFrameRejectOrAChangedPidChangesNoLink) {
  // Channel 1 stays linked through the reject and the PID change; the disconnect comes only from
  // DISCONNECTED.
  auto clock = std::make_shared<TFakeClock>();
  TFakeLinkDriver d(std::make_shared<TFakeTncTransport>(), {clock, nullptr});
  TEventLog log;
  log.Attach(d);
  d.Feed(Text(1, 3, "(1) CONNECTED to DL1ABC"));
  d.Feed(Text(1, 3, "(1) FRAME REJECT fm DL1ABC (110000)"));
  d.Feed(Text(1, 3, "(1) PID changed to (CF)"));
  d.Feed(Text(2, 3, "(2) FRAME REJECT to DB0XYZ (000000)"));
  d.Feed(Text(1, 3, "(1) DISCONNECTED fm DL1ABC"));
  d.ProcessEvents();
  const std::vector<std::string> want = {
      "status 1 (1) CONNECTED to DL1ABC",     "chstatus 1 1 DL1ABC 4",
      "connect 1 DL1ABC",                     "status 1 (1) FRAME REJECT fm DL1ABC (110000)",
      "status 1 (1) PID changed to (CF)",     "status 2 (2) FRAME REJECT to DB0XYZ (000000)",
      "status 1 (1) DISCONNECTED fm DL1ABC",  "chstatus 1 0  0",
      "disconnect 1"};
  EXPECT_EQ(log.Lines, want);
}

TEST(ByteChunks, SplitsAtCharacterBoundariesOnlyForValidUtf8) {
  std::string text;
  // Each 'ä' is two bytes; with the 'z' the text is 401 bytes. A cut at 255 would split a
  // character, so the first piece ends at 254 (127 characters) and the second holds the other 147.
  for (int i = 0; i < 200; ++i) text += "\xC3\xA4";  // 400 bytes of 'ä'
  text += "z";
  auto pieces = SplitChunks(text, 255, true);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0].size(), 254u);
  EXPECT_TRUE(IsValidUtf8(pieces[0]) && IsValidUtf8(pieces[1]));
  EXPECT_EQ(pieces[0] + pieces[1], text);
  // Not UTF-8 (code page bytes) or binary: cut exactly.
  std::string cp850(300, '\x84');
  // 300 bytes of 0x84 are no valid UTF-8, so the first piece has the full 256 bytes; with the flag
  // false the UTF-8 text is also cut at exactly 255.
  EXPECT_EQ(SplitChunks(cp850, 256, true)[0].size(), 256u);
  EXPECT_EQ(SplitChunks(text, 255, false)[0].size(), 255u);
  EXPECT_TRUE(SplitChunks("", 10, true).empty());
  // A lead byte with no continuation, and the three-byte form of a UTF-16 surrogate, are both
  // invalid UTF-8.
  EXPECT_FALSE(IsValidUtf8("\xC3"));
  EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));
}

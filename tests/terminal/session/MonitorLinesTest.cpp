/*
 * Checks how monitor lines are read: NetRom frames with pid CF become one-line summaries, a header
 * yields its source call, and a call is judged plausible or not. The free functions are checked
 * against tables of cases. The fixture test feeds lines through the session's monitor and reads
 * back both the calls reported to the MHeard sink and the lines in the pane.
 */
#include "SessionFixture.h"

namespace {

using Strings = std::vector<std::string>;

// An AX.25 address field: six characters shifted left, then the SSID byte.
std::string Shifted(std::string call, int ssid) {
  // Pads a short call with spaces or cuts a long one to the six characters of the address field.
  call.resize(6, ' ');
  std::string out;
  for (char c : call) out.push_back(static_cast<char>(static_cast<unsigned char>(c) << 1));
  // 0x60 sets the two top bits and the SSID sits in bits 1 to 4, so SSID 2 gives 0x64.
  out.push_back(static_cast<char>(0x60 | (ssid << 1)));
  return out;
}

// Every NetRom case starts from this header; without "pid CF" the decoder returns an empty string.
const std::string kHead = "fm DB0ABC to NODES ctl UI^ pid CF";

TEST(NetRomTest, SummariesFromByteTables) {
  struct TCase {
    const char* Name;
    std::string Line;
    std::string Summary;
  };
  // A routing broadcast: 0xFF, the sender's alias, then per node its call
  // (shifted), alias, neighbour (shifted) and quality.
  const std::string entry1 = Shifted("DB0XYZ", 0) + "XYZNOD" + Shifted("DB0ABC", 0) + "\xC0";
  // Each entry is 21 bytes: a 7-byte shifted call, a 6-byte alias, a 7-byte shifted neighbour and
  // one quality byte.
  const std::string entry2 = Shifted("DB0QQQ", 0) + "QQQNOD" + Shifted("DB0ABC", 0) + "\x80";
  // Contained in an alias already listed.
  const std::string entry3 = Shifted("DB0RRR", 0) + "YZNOD " + Shifted("DB0ABC", 0) + "\x80";
  // Repeats entry1's alias under another call, so the expected summary lists XYZNOD only once.
  const std::string entry4 = Shifted("DB0SSS", 0) + "XYZNOD" + Shifted("DB0ABC", 0) + "\x80";
  // An empty Summary means the decoder gives back nothing for that line.
  const std::vector<TCase> cases{
      {"no pid CF", "fm DL1ABC to CQ ctl UI pid F0hallo", ""},
      {"nothing behind", kHead, ""},
      {"one character behind", kHead + " ", ""},
      {"beacon", kHead + " " + std::string("\xFF" "ABCDEF", 7), kHead + " [NetRom-Beacon]"},
      {"beacon name", kHead + " ABCDEF\x01", kHead + " [NetRom-Beacon von ABCDEF]"},
      {"beacon name trimmed", kHead + "  NODE \x05", kHead + " [NetRom-Beacon von NODE]"},
      {"beacon name stops at a backquote", kHead + " AB`CD", kHead + " [NetRom-Beacon von AB]"},
      {"broadcast", kHead + " \xFF" "ABCNOD" + entry1 + entry2 + entry3 + entry4,
       kHead + " [NetRom-Broadcast] Nodes: XYZNOD QQQNOD"},
      {"broadcast with FF in the header", kHead + "\xFF" "ABCNOD" + entry1,
       kHead + "\xFF[NetRom-Broadcast] Nodes: XYZNOD"},
      {"frame from a node", kHead + " " + Shifted("DB0XYZ", 2) + Shifted("DL1ABC", 0) + "\x07\x01\x02\x03",
       kHead + " [NetRom von DB0XYZ-2]"},
      {"frame from a node without SSID", kHead + " " + Shifted("OE1A", 0) + "\x01\x02", kHead + " [NetRom von OE1A]"},
      {"unknown payload", kHead + " \x01\x02\x03\x04\x05\x06\x07\x08ZZZZ\x01", kHead + " [NetRom-Broadcast] Nodes: ZZZZ"},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeNetRomFrame(c.Line), c.Summary) << c.Name;
}

TEST(NetRomTest, RepeatedAndContainedAliasesAreListedOnce) {
  std::string payload = std::string("\xFF") + "SENDER";
  // The expected list keeps ALPHA1 and BETA22 in the order first seen; the repeats, ALPH and ABC
  // do not appear.
  for (const char* alias : {"ALPHA1", "BETA22", "ALPHA1", "ALPH", "ABC", "BETA22"}) {
    payload += std::string(1, '\x01') + alias;
  }
  EXPECT_EQ(DecodeNetRomFrame(kHead + " " + payload), kHead + " [NetRom-Broadcast] Nodes: ALPHA1 BETA22");
}

TEST(MonitorSourceTest, SourceCallOfAHeader) {
  // The cases show that the "fm" prefix matches in any case, may follow a port prefix, skips
  // leading spaces and stops at a comma.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"fm DL1ABC-7 to CQ ctl UI pid F0", "DL1ABC-7"},
      {"1:Fm dl2bbb to APRS", "dl2bbb"},
      {"fm DB0XYZ,DL1ABC to CQ", "DB0XYZ"},
      {"fm    OE1AAA", "OE1AAA"},
      {"fm ", ""},
      {"fm    ", ""},
      {"to CQ", ""},
      {"FM DK9ZZZ to CQ", "DK9ZZZ"},
  };
  for (const auto& [line, call] : cases) EXPECT_EQ(ExtractMonitorSource(line), call) << line;
}

TEST(MonitorSourceTest, PlausibleCalls) {
  // These accept one to ten characters, with '-' and '/' allowed.
  for (const char* ok : {"DL1ABC", "DL1ABC-15", "A", "0123456789", "dl2bbb", "N0CALL/P"}) {
    EXPECT_TRUE(IsPlausibleCall(ok)) << ok;
  }
  // "A\0B" is built with its length of 3 so that the NUL stays inside the string.
  for (const std::string& bad : Strings{"", "01234567890", "DL1[ABC", "A=B", "X;Y", "#1", "A(B)", "DL1\x01", "DL\xC3\xA4",
                                std::string("A\0B", 3)}) {
    EXPECT_FALSE(IsPlausibleCall(bad)) << bad;
  }
}

class MonitorLinesTest : public TSessionTest {
protected:
  struct THeard : IMHeardSink {
    Strings Calls;
    void RecordHeard(const std::string& call) override { Calls.push_back(call); }
  };
  // The session gets the shared pointer; Heard is a reference to the same object for the
  // assertions.
  std::shared_ptr<THeard> HeardPtr = std::make_shared<THeard>();
  THeard& Heard = *HeardPtr;
  void SetUp() override {
    TSessionTest::SetUp();
    // Runs after the base SetUp, because Session is created there.
    Session->SetMHeardSink(HeardPtr);
  }
};

TEST_F(MonitorLinesTest, LinesShownAndSourcesHeard) {
  auto& m = Session->Monitor;
  m.HandleMonitorLine(0, "fm DL1ABC-7 to CQ ctl UI pid F0Hallo Welt");
  m.HandleMonitorLine(3, "FM DK9ZZZ to CQ ctl UI pid F0");      // capitals only: shown, not heard
  m.HandleMonitorLine(0, "fm DL2BBB,DIGI to CQ");
  m.HandleMonitorLine(0, "fm    ");
  m.HandleMonitorLine(0, "fm DL[1]ABC to CQ");                   // implausible: not heard
  m.HandleMonitorLine(0, "fm 0123456789A to CQ");                // too long
  // A NetRom beacon: its source DB0ABC is heard, and the pane shows the summary in place of the
  // raw bytes.
  m.HandleMonitorLine(0, kHead + " ABCDEF\x01");
  EXPECT_EQ(Heard.Calls, (Strings{"DL1ABC-7", "DL2BBB", "DB0ABC"}));
  const auto lines = Monitor();
  // All seven lines are shown, even those whose call is not heard.
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "fm DL1ABC-7 to CQ ctl UI pid F0Hallo Welt");
  EXPECT_EQ(View->MonitorPane[0].Fore, ThemeColors.ColorMonitorText);
  EXPECT_EQ(lines[6], kHead + " [NetRom-Beacon von ABCDEF]");
  EXPECT_EQ(View->MonitorPane[6].Fore, ThemeColors.ColorMonitorInfo);
}

}  // namespace

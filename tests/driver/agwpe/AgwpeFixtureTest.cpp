// Frames captured from direwolf (1.6, 1200 baud, two instances whose sound
// is cross-connected; the failed connects with FRACK 2, RETRY 3): what the
// parser and the monitor text make of them.
#include "driver/AgwpeFrame.h"
#include "driver/AgwpeMonitorText.h"

#include "common/AtomicFile.h"

#include <gtest/gtest.h>

namespace {

struct TOne : IAGWFrameSink {
  int Count = 0;
  TAGWHeader H;
  std::string Data;
  void OnAGWFrame(const TAGWHeader& h, const std::string& d) override {
    ++Count;
    H = h;
    Data = d;
  }
};

TOne Load(const std::string& name) {
  std::string bytes;
  EXPECT_TRUE(ReadWholeFile(std::string(AGWPE_FIXTURE_DIR) + "/" + name, bytes)) << name;
  TAGWStreamParser p;
  TOne one;
  p.Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), one);
  EXPECT_EQ(one.Count, 1) << name;
  EXPECT_EQ(p.Buffered(), 0u) << name;
  return one;
}

}  // namespace

TEST(AgwpeFixture, MonitorLinesFromTheRealServer) {
  struct {
    std::string file;
    std::string line;
  } rows[] = {
      {"ui_via_digi_U.agw", "1:Fm N0AAA To CQ Via WIDE1-1 <UI pid=F0 Len=14 PF=0 >[13:23:03] » hello unproto"},
      {"ui_sent_T.agw", "1:Fm N0AAA To CQ Via WIDE1-1 <UI pid=F0 Len=14 PF=0 >[13:23:02] » hello unproto"},
      {"ua_S.agw", "1:Fm N0BBB To N0AAA <UA F=1 >[13:23:07]"},
      {"xid_S.agw", ""},
  };
  for (const auto& r : rows) {
    const TOne f = Load(r.file);
    EXPECT_EQ(AgwpeMonitorLine(static_cast<char>(f.H.DataKind), f.Data), r.line) << r.file;
  }
}

TEST(AgwpeFixture, RawFramesWithAndWithoutDigipeaters) {
  const TOne ui = Load("ui_via_digi_K.agw");
  ASSERT_EQ(ui.H.DataKind, 'K');
  ASSERT_EQ(ui.Data[0], '\0');  // the port byte in front of the frame
  // With WIDE1-1 in the path the control byte is not at offset 14.
  EXPECT_EQ(FormatAX25Header(ui.Data.substr(1)), "CQ>N0AAA:(UI)");
  const TOne sabme = Load("sabme_K.agw");
  EXPECT_EQ(FormatAX25Header(sabme.Data.substr(1)), "N0BBB>N0AAA:(SABME cmd)");
}

TEST(AgwpeFixture, AnswersAndLinkTexts) {
  const TOne c = Load("connected_C.agw");
  EXPECT_EQ(ExtractCall(c.H.CallFrom), "N0AAA");
  EXPECT_EQ(ExtractCall(c.H.CallTo), "N0BBB");
  EXPECT_EQ(c.Data.back(), '\0');
  EXPECT_EQ(TrimAGW(c.Data), "*** CONNECTED To Station N0AAA");
  const TOne d = Load("disconnected_d.agw");
  EXPECT_EQ(TrimAGW(d.Data), "*** DISCONNECTED From Station N0AAA");
  // A connect of N0AAA-1 that nobody answered, and one the station refused
  // (it answered DM): From the station, To the whole own call.
  const TOne retry = Load("retryout_d.agw");
  EXPECT_EQ(ExtractCall(retry.H.CallFrom), "N0ZZZ");
  EXPECT_EQ(ExtractCall(retry.H.CallTo), "N0AAA-1");
  EXPECT_EQ(TrimAGW(retry.Data), "*** DISCONNECTED RETRYOUT With N0ZZZ");
  const TOne refused = Load("refused_d.agw");
  EXPECT_EQ(ExtractCall(refused.H.CallFrom), "N0BBB");
  EXPECT_EQ(TrimAGW(refused.Data), "*** DISCONNECTED From Station N0BBB");
  const TOne r = Load("version_R.agw");
  ASSERT_EQ(r.Data.size(), 8u);
  EXPECT_EQ(static_cast<uint8_t>(r.Data[0]) | static_cast<uint8_t>(r.Data[1]) << 8, 2005);
  EXPECT_EQ(static_cast<uint8_t>(r.Data[4]), 127);
  const TOne g = Load("portcaps_g.agw");
  EXPECT_EQ(g.Data.size(), 12u);
  const TOne x = Load("registered_X.agw");
  EXPECT_EQ(ExtractCall(x.H.CallFrom), "N0BBB");
  EXPECT_EQ(x.Data, std::string(1, '\x01'));
  const TOne ports = Load("portlist_G.agw");
  EXPECT_EQ(ports.Data.rfind("1;Port1 first soundcard mono;", 0), 0u);
  EXPECT_EQ(ports.Data.back(), '\0');
}

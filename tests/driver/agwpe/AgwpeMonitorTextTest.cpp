// Monitor lines of the AGWPE driver: raw AX.25 frames and the server's own
// monitor texts.
#include "driver/AgwpeMonitorText.h"

#include <gtest/gtest.h>

namespace {

// One AX.25 address field: six shifted characters and the SSID byte.
std::string Addr(const std::string& call, int ssid, bool last) {
  // Each character is shifted left one bit, and calls shorter than six are padded with spaces, so
  // "CQ" gives 'C'<<1, 'Q'<<1 and four 0x40 bytes.
  std::string a;
  for (size_t i = 0; i < 6; ++i) a.push_back(static_cast<char>((i < call.size() ? call[i] : ' ') << 1));
  // 0x60 sets the two reserved bits, the SSID sits in bits 1 to 4 and bit 0 marks the last
  // address: SSID 1 as the last address gives 0x60|0x02|0x01 = 0x63.
  a.push_back(static_cast<char>(0x60 | (ssid << 1) | (last ? 1 : 0)));
  return a;
}

std::string Frame(const std::string& dst, const std::string& src, int srcSsid, std::vector<std::string> digis, int ctl) {
  // The destination always has SSID 0; the source ends the address list only when there are no
  // digipeaters, so with no digipeaters the control byte is at offset 14.
  std::string f = Addr(dst, 0, false) + Addr(src, srcSsid, digis.empty());
  for (size_t i = 0; i < digis.size(); ++i) f += Addr(digis[i], 0, i + 1 == digis.size());
  f.push_back(static_cast<char>(ctl));
  return f;
}

}  // namespace

TEST(AgwpeMonitorText, RawFrameHeaders) {
  struct {
    std::string raw, text;
  } rows[] = {
      {Frame("CQ", "N0CALL", 1, {}, 0x03) + "\xF0hello", "CQ>N0CALL-1:(UI)"},
      {Frame("DB0ABC", "N0CALL", 0, {}, 0x3F), "DB0ABC>N0CALL:(SABM cmd)"},
      {Frame("DB0ABC", "N0CALL", 0, {}, 0x01), "DB0ABC>N0CALL:(S type=0)"},
      {Frame("DB0ABC", "N0CALL", 0, {}, 0x32) + "\xF0x", "DB0ABC>N0CALL:(I, ns=1, nr=1)"},
      {Frame("A", "B", 0, {}, 0x73), "A>B:(UA rsp)"},
      {Frame("A", "B", 0, {}, 0x53), "A>B:(DISC cmd)"},
      {Frame("A", "B", 0, {}, 0x1F), "A>B:(DM rsp)"},
      {Frame("A", "B", 0, {}, 0x6F), "A>B:(SABME cmd)"},
      {Frame("A", "B", 0, {}, 0x97), "A>B:(FRMR)"},
      {Frame("A", "B", 0, {}, 0xAF), "A>B:(Ctrl $AF)"},
      {Frame("A", "B", 0, {}, 0x09), "A>B:(S type=2)"},
      // With digipeaters the control field follows the last address.
      {Frame("APRS", "N0CALL", 0, {"WIDE1", "WIDE2"}, 0x03) + "\xF0!", "APRS>N0CALL:(UI)"},
      {Frame("DB0ABC", "N0CALL", 0, {"DIGI"}, 0x3F), "DB0ABC>N0CALL:(SABM cmd)"},
  };
  for (const auto& r : rows) EXPECT_EQ(FormatAX25Header(r.raw), r.text);
  // Exactly 14 bytes means both addresses are complete but the control byte is missing, which must
  // give an empty string.
  EXPECT_EQ(FormatAX25Header(Frame("A", "B", 0, {}, 0x03).substr(0, 14)), "");
  // An address list cut off before its end shows the addresses alone.
  const std::string cut = Frame("A", "B", 0, {"C"}, 0x03).substr(0, 18);
  // With one digipeater the addresses take 21 bytes; 18 bytes end inside the digipeater address,
  // before its end bit.
  EXPECT_EQ(FormatAX25Header(cut), "A>B:");
}

// Leading blanks are dropped, and the header and the information part are joined by " » "; LF, BEL
// and ESC appear as <LF>, <BEL> and <ESC>, except in 'T' rows, which keep BEL; a text with no CR
// or nothing after it gives the header or an empty line, as the rows show.
TEST(AgwpeMonitorText, ServerMonitorTexts) {
  struct {
    char kind;
    std::string text, line;
  } rows[] = {
      {'U', " 1:Fm N0CALL To CQ <UI pid=F0 Len=5 >[12:00:01]\rhello\r", "1:Fm N0CALL To CQ <UI pid=F0 Len=5 >[12:00:01] » hello"},
      // Len= limits the information part.
      {'I', "1:Fm A To B <I R0 S0 pid=F0 Len=5 >[x]\r" + std::string(20, 'z'), "1:Fm A To B <I R0 S0 pid=F0 Len=5 >[x] » zzzzz"},
      {'I', "1:Fm A To B <I pid=F0 Len=7 >\ra\nb\x07\x1b\0", "1:Fm A To B <I pid=F0 Len=7 > » a<LF>b<BEL><ESC>"},
      {'U', "1:Fm A To B <UI pid=F0 >\rno length", "1:Fm A To B <UI pid=F0 >"},
      {'S', "1:Fm A To B <RR R1 >[x]\rignored", "1:Fm A To B <RR R1 >[x]"},
      {'S', "  1:Fm A To B <UA >\0", "1:Fm A To B <UA >"},
      {'U', "1:Fm A To B <XID C >\r", ""},
      {'S', "", ""},
      // Frames the server sent: everything after the CR, BEL kept.
      {'T', "1:Fm B To A <I S0 pid=F0 Len=99 >\rl1\rl2\n\x07", "1:Fm B To A <I S0 pid=F0 Len=99 > » l1l2<LF>\x07"},
      {'T', "1:Fm B To A <XID >\r", "1:Fm B To A <XID >"},
  };
  // Streaming kind and text names the failing row, because many rows share the same expected line.
  for (const auto& r : rows) EXPECT_EQ(AgwpeMonitorLine(r.kind, r.text), r.line) << r.kind << " " << r.text;
}

TEST(AgwpeMonitorText, TxEchoCleaning) {
  EXPECT_EQ(CleanTxEcho("hello\r"), "hello");
  // The explicit length of 8 keeps the embedded NUL, which the literal alone would cut off; the
  // NUL disappears, LF becomes <LF>, and the trailing blank, tab and CR are stripped.
  EXPECT_EQ(CleanTxEcho(std::string("a\nb\0c \t\r", 8)), "a<LF>bc");
  EXPECT_EQ(CleanTxEcho("\r\r"), "");
}

// The AGWPE driver's notices of a connect that ended without a link, and
// the reading of them that the window names the call and the reason by.
#include "driver/AgwpeConnectNotice.h"

#include <gtest/gtest.h>

// Each notice the builders produce must read back to the same call and reason, so the texts and
// their reader cannot drift apart.
TEST(AgwpeConnectNotice, EachNoticeReadsBackAsItsCallAndReason) {
  // Text is a std::string so builder output and a plain literal fit one table; the literal row
  // shows that leading spaces and a trailing CRLF are still read.
  const struct {
    std::string Text;
    const char* Call;
    TAgwpeConnectEnd Why;
  } rows[] = {
      {AgwpeConnectFailedNotice("N0ZZZ", TAgwpeConnectEnd::NoAnswer), "N0ZZZ", TAgwpeConnectEnd::NoAnswer},
      {AgwpeConnectFailedNotice("DL1ABC-12", TAgwpeConnectEnd::Refused), "DL1ABC-12", TAgwpeConnectEnd::Refused},
      {AgwpeConnectFailedNotice("K1AB", TAgwpeConnectEnd::LinkLost), "K1AB", TAgwpeConnectEnd::LinkLost},
      {AgwpeConnectFailedNotice("N0YYY", TAgwpeConnectEnd::Cancelled), "N0YYY", TAgwpeConnectEnd::Cancelled},
      {AgwpeConnectGivenUpNotice("DB0ABC-7", 35), "DB0ABC-7", TAgwpeConnectEnd::NoAnswer},
      {"  *** Connect zu N0ZZZ fehlgeschlagen (RETRYOUT) ***\r\n", "N0ZZZ", TAgwpeConnectEnd::NoAnswer},
  };
  for (const auto& r : rows) {
    // SCOPED_TRACE names the failing text in every expectation below it.
    SCOPED_TRACE(r.Text);
    const auto f = ReadAgwpeConnectFailure(r.Text);
    // ASSERT ends this row before an empty optional would be dereferenced.
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(f->Call, r.Call);
    EXPECT_EQ(f->Why, r.Why);
  }
  // The texts the monitor shows.
  EXPECT_EQ(AgwpeConnectFailedNotice("N0ZZZ", TAgwpeConnectEnd::NoAnswer),
            "*** Connect zu N0ZZZ fehlgeschlagen (RETRYOUT) ***");
  // Refused is shown as "DISCONNECTED", while the other reasons use German words.
  EXPECT_EQ(AgwpeConnectFailedNotice("N0BBB", TAgwpeConnectEnd::Refused),
            "*** Connect zu N0BBB fehlgeschlagen (DISCONNECTED) ***");
  EXPECT_EQ(AgwpeConnectFailedNotice("N0BBB", TAgwpeConnectEnd::LinkLost),
            "*** Connect zu N0BBB fehlgeschlagen (TNC-Verbindung verloren) ***");
  EXPECT_EQ(AgwpeConnectFailedNotice("N0YYY", TAgwpeConnectEnd::Cancelled),
            "*** Connect zu N0YYY fehlgeschlagen (abgebrochen) ***");
  // The escaped bytes are a UTF-8 en dash, and the seconds appear as digits; the table above reads
  // this notice back as NoAnswer.
  EXPECT_EQ(AgwpeConnectGivenUpNotice("N0ZZZ", 35),
            "*** Keine Antwort von N0ZZZ \xE2\x80\x93 Verbindungsversuch nach 35 s abgebrochen ***");
  // Other texts on a channel are none of them.
  for (const char* other : {"*** Verbindungsaufbau mit N0ZZZ läuft... ***", "*** Kanal 2 getrennt ***",
                            "*** Connect zu N0ZZZ fehlgeschlagen (irgendwas) ***", "*** Connect zu  fehlgeschlagen (RETRYOUT) ***",
                            "*** Connect zu A B fehlgeschlagen (RETRYOUT) ***", "(1) LINK FAILURE with N0ZZZ",
                            "*** Keine Antwort von N0ZZZ – Verbindungsversuch nach x s abgebrochen ***", "0 0 0 0 0 1", ""})
    EXPECT_FALSE(ReadAgwpeConnectFailure(other).has_value()) << other;
}

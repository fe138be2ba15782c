/*
 * Runs the reverse-geocoding queries against a local HTTPS test server. It covers the URL built
 * from a position or a locator, which part of the answer each query returns, that rejected input
 * opens no connection, that failures give the empty text, and how requests are spaced. The fixture
 * hands the service the HTTPS fixture's options and a throttle on a fake clock, so spacing is
 * measured in fake milliseconds unless a test clears the throttle.
 */
#include "tools/core/ReverseGeocode.h"

#include "tests/fakes/FakeClock.h"
#include "tests/tools/DecimalCommaLocale.h"
#include "tests/tools/HttpsFixture.h"

#include <chrono>
#include <cstdio>
#include <limits>

namespace {

using TServer = THttpsTestServer;

// A complete answer: the tests expect "Stuttgart" as the place and "70173 Stuttgart,
// Baden-Württemberg, Deutschland" as the address built from it.
const char* const kAnswer =
    R"({"display_name":"Schlossplatz, Stuttgart, Deutschland","address":{"city":"Stuttgart",)"
    R"("postcode":"70173","state":"Baden-Württemberg","country":"Deutschland"}})";

class TReverseGeocodeTest : public THttpsTest {
protected:
  void SetUp() override {
    THttpsTest::SetUp();
    Service.Http = Options;
    Service.Throttle = &Throttle;  // fake time: no real second between requests
  }
  // The body is captured by value, so the handler stays valid after the argument is gone and
  // answers every request alike.
  TServer::THandler Answer(const std::string& body) {
    return [body](const TServer::TRequest&) { return TServer::Reply(200, body); };
  }

  std::shared_ptr<TFakeClock> Clock = std::make_shared<TFakeClock>();
  // Three requests advance the fake clock by 2000 ms, so the first goes out at once and each later
  // one waits the full 1000.
  TRequestThrottle Throttle{Clock, 1000};
  TGeocodeService Service;
};

TEST(ReverseGeocodeUrl, FormatsThePositionWithAPointWhateverTheLocale) {
  struct {
    double Lat, Lon;
    const char* Query;
  } cases[] = {
      {48.8125000204891, 9.208333334575096, "lat=48.8125000204891&lon=9.2083333345751"},
      {-33.5, -70.25, "lat=-33.5&lon=-70.25"},
      {0, 0, "lat=0&lon=0"},
      {89.97916666604578, -179.9583333345751, "lat=89.9791666660458&lon=-179.958333334575"},
  };
  // Each coordinate must come out with a point and at most 15 significant digits, trailing zeros
  // dropped. For example, 9.208333334575096 becomes 9.2083333345751.
  auto check = [&] {
    for (const auto& c : cases)
      EXPECT_EQ(ReverseGeocodeUrl("https://geo.example/", c.Lat, c.Lon),
                std::string("https://geo.example/reverse?format=json&") + c.Query + "&zoom=18&addressdetails=1");
  };
  // The same cases run once in the current locale and again under a decimal-comma locale.
  check();
  TDecimalCommaLocale comma;
  if (!comma.Ok()) GTEST_SKIP() << "no locale with a decimal comma could be made";
  char probe[16];
  // The probe proves snprintf itself now writes a comma, so the second check shows the URL does
  // not follow the locale.
  std::snprintf(probe, sizeof probe, "%g", 1.5);
  ASSERT_STREQ(probe, "1,5");  // the locale is really in force
  check();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A NaN or infinite coordinate gives no URL at all.
  EXPECT_EQ(ReverseGeocodeUrl("https://geo.example", nan, 1.0), "");
  EXPECT_EQ(ReverseGeocodeUrl("https://geo.example", 1.0, std::numeric_limits<double>::infinity()), "");
}

// The lower-case ten-character locator asks for its cell centre. The "/nominatim/" base keeps its
// path without a doubled slash, while a base without a trailing slash gets one.
TEST_F(TReverseGeocodeTest, LocatorToAddressAsksForTheCellCentre) {
  TServer server(Loopback, Answer(kAnswer));
  Service.BaseUrl = server.BaseUrl() + "/nominatim/";
  EXPECT_EQ(LocatorToAddress("jn48ot60ew", Service), "70173 Stuttgart, Baden-Württemberg, Deutschland");
  const auto reqs = server.Requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].RequestLine,
            "GET /nominatim/reverse?format=json&lat=48.8125000204891&lon=9.2083333345751&zoom=18&addressdetails=1 "
            "HTTP/1.1");
}

// Five calls make five requests, so no answer is reused between queries. 9.0 is written as "9".
TEST_F(TReverseGeocodeTest, EachQueryReadsItsPartOfTheAnswer) {
  TServer server(Loopback, Answer(kAnswer));
  Service.BaseUrl = server.BaseUrl();
  EXPECT_EQ(LocatorToPlace("JN48", Service), "Stuttgart");
  EXPECT_EQ(LocatorToDisplayName("JN48OT", Service), "Schlossplatz, Stuttgart, Deutschland");
  EXPECT_EQ(ReverseGeocodePlace(48.5, 9.0, Service), "Stuttgart");
  EXPECT_EQ(ReverseGeocodeDisplayName(48.5, 9.0, Service), "Schlossplatz, Stuttgart, Deutschland");
  EXPECT_EQ(ReverseGeocodeAddress(48.5, 9.0, Service), "70173 Stuttgart, Baden-Württemberg, Deutschland");
  const auto reqs = server.Requests();
  ASSERT_EQ(reqs.size(), 5u);
  EXPECT_EQ(reqs[0].RequestLine, "GET /reverse?format=json&lat=48.5&lon=9&zoom=18&addressdetails=1 HTTP/1.1");
}

// Invalid locators and a NaN latitude return empty while the server counts no connection, so they
// are rejected before any request.
TEST_F(TReverseGeocodeTest, RejectedInputSendsNothing) {
  TServer server(Loopback, Answer(kAnswer));
  Service.BaseUrl = server.BaseUrl();
  for (const char* bad : {"", "JN4", "SN48OT", "JN48O1", "12AB"}) {
    EXPECT_EQ(LocatorToAddress(bad, Service), "") << bad;
    EXPECT_EQ(LocatorToPlace(bad, Service), "") << bad;
    EXPECT_EQ(LocatorToDisplayName(bad, Service), "") << bad;
  }
  EXPECT_EQ(ReverseGeocodeAddress(std::numeric_limits<double>::quiet_NaN(), 9.0, Service), "");
  EXPECT_EQ(server.Connections(), 0);
}

// A 500 reply gives empty even with a good body. An error answer empties all three queries. An
// address that is not an object leaves the address query to fall back to the display name.
TEST_F(TReverseGeocodeTest, FailuresGiveTheEmptyText) {
  {
    TServer server(Loopback, [](const TServer::TRequest&) { return TServer::Reply(500, kAnswer); });
    Service.BaseUrl = server.BaseUrl();
    EXPECT_EQ(LocatorToAddress("JN48OT", Service), "");
  }
  {
    TServer server(Loopback, Answer(R"({"error":"Unable to geocode"})"));
    Service.BaseUrl = server.BaseUrl();
    EXPECT_EQ(LocatorToAddress("JN48OT", Service), "");
    EXPECT_EQ(LocatorToPlace("JN48OT", Service), "");
    EXPECT_EQ(LocatorToDisplayName("JN48OT", Service), "");
  }
  {
    TServer server(Loopback, Answer(R"({"display_name":"D","address":42})"));
    Service.BaseUrl = server.BaseUrl();
    EXPECT_EQ(LocatorToAddress("JN48OT", Service), "D");
    EXPECT_EQ(LocatorToPlace("JN48OT", Service), "");
  }
}

TEST_F(TReverseGeocodeTest, RequestsAreSpacedByTheThrottle) {
  TServer server(Loopback, Answer(kAnswer));
  Service.BaseUrl = server.BaseUrl();
  const uint64_t t0 = Clock->NowMs();
  LocatorToPlace("JN48", Service);
  LocatorToPlace("JN48", Service);
  LocatorToPlace("JN48", Service);
  EXPECT_EQ(Clock->NowMs() - t0, 2000u);
  EXPECT_EQ(server.Requests().size(), 3u);
}

// With no throttle set, a process-wide one is used, so two real requests take at least a second.
TEST_F(TReverseGeocodeTest, TheProcessWideThrottleAllowsOneRequestASecond) {
  TServer server(Loopback, Answer(kAnswer));
  Service.BaseUrl = server.BaseUrl();
  Service.Throttle = nullptr;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(LocatorToPlace("JN48", Service), "Stuttgart");
  EXPECT_EQ(LocatorToPlace("JN48", Service), "Stuttgart");
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
}

}  // namespace

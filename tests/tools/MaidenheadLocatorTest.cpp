/*
 * Tests the Maidenhead locator functions. LocatorToLatLon and ShortLocatorToLatLon turn text into
 * a cell centre, and IsValidLocator judges text. LatLonToLocator returns the 11-character form of
 * six characters, a blank and four more. LocatorDistance gives kilometres between two centres.
 * Expected centres carry single-precision step error and are compared to 1e-12. Round trips over
 * random positions, one field row and one subsquare's extended cells check that every centre maps
 * to its own locator. Invalid input must leave the outputs untouched, and LocatorDistance throws
 * ELocatorError naming the argument that failed.
 */
#include "tools/core/MaidenheadLocator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct TCentre {
  const char* Locator;
  double Lat, Lon;
};

// Case, surrounding blanks and one inner blank do not matter. Both the 6-character and the
// 10-character forms are read.
TEST(LocatorToLatLon, GivesTheCentreWithSinglePrecisionSteps) {
  const TCentre cases[] = {
      {"JN48OT", 48.8125000204891, 9.208333414047956},
      {"jn48ot", 48.8125000204891, 9.208333414047956},
      {"JN48 OT", 48.8125000204891, 9.208333414047956},
      {" JN48OT ", 48.8125000204891, 9.208333414047956},
      {"JN48OT60EW", 48.79557293654216, 9.21822925064771},
      {"JN48OT 60EW", 48.79557293654216, 9.21822925064771},
      {"AA00AA", -89.97916666604578, -179.9583333320916},
  };
  for (const auto& c : cases) {
    double lat = 0, lon = 0;
    ASSERT_TRUE(LocatorToLatLon(c.Locator, lat, lon)) << c.Locator;
    EXPECT_NEAR(lat, c.Lat, 1e-12) << c.Locator;
    EXPECT_NEAR(lon, c.Lon, 1e-12) << c.Locator;
  }
}

// The rejects cover wrong lengths (4, 5, 7 and 12), letters past R in the field or past X in the
// subsquare, a letter where a digit belongs, tab and CRLF, and a non-ASCII byte. The outputs start
// at 1.25 and -2.5 to catch any write.
TEST(LocatorToLatLon, RejectsInvalidLocatorsAndLeavesTheOutputs) {
  const char* bad[] = {"",        "JN48",     "JN48O",    "SN48OT",   "JN48OY",      "JN48OT6",
                       "JN48OT\t", "JN48OT\r\n", "JN48O\xC3\x96", "JN4AOT", "JN48OT6XEW", "JN48OT60EY",
                       "JN48OT60EW1A", "JS48OT", "JN48OT 6"};
  for (const char* loc : bad) {
    double lat = 1.25, lon = -2.5;
    EXPECT_FALSE(IsValidLocator(loc)) << loc;
    EXPECT_FALSE(LocatorToLatLon(loc, lat, lon)) << loc;
    EXPECT_EQ(lat, 1.25);
    EXPECT_EQ(lon, -2.5);
  }
  // Blanks may stand anywhere, and the 8-character form is valid too.
  for (const char* loc : {"JN48OT", "rr99xx", "RR99XX99XX", "aa00aa00aa", "JN48 OT 60", " J N 4 8 O T "})
    EXPECT_TRUE(IsValidLocator(loc)) << loc;
}

struct TPosition {
  double Lat, Lon;
  const char* Locator;
};

// Longitudes wrap by 360, as 369 and -7190.78 show, while latitudes are held to the edges, as -95
// and 1e300 show. By these cases, +180 and 540 land in the easternmost cells and -540 in the
// westernmost.
TEST(LatLonToLocator, KnownPositions) {
  const TPosition cases[] = {
      {48.79559, 9.21837, "JN48OT 60EW"},
      {48.79559, 369.21837, "JN48OT 60EW"},  // wrapped once
      {48.79559, 9.21837 - 7200.0, "JN48OT 60EW"},
      {-90, -180, "AA00AA 00AA"},
      {-95, -180, "AA00AA 00AA"},  // held at the south edge
      {0, 0, "JJ00AA 00AA"},
      {90, 180, "RR99XX 99XX"},
      {1e300, 180, "RR99XX 99XX"},
      {-90, 180, "RA90XA 90XA"},
      {-90, 540, "RA90XA 90XA"},
      {-90, -540, "AA00AA 00AA"},
      // Points on a grid line lie in the cell north and east of it.
      {48.5, 9.0, "JN48MM 00AA"},
      {-0.5, -1.0, "II99MM 00AA"},
      {40.0, -74.0, "FN30AA 00AA"},
  };
  for (const auto& c : cases) EXPECT_EQ(LatLonToLocator(c.Lat, c.Lon), c.Locator) << c.Lat << " " << c.Lon;
  EXPECT_EQ(LatLonToLocator(10, -200), LatLonToLocator(10, 160));
}

TEST(LatLonToLocator, WellKnownPlaces) {
  const TPosition cases[] = {
      {51.4779, -0.0015, "IO91XL"},    // Greenwich observatory
      {48.1372, 11.5755, "JN58SD"},    // Munich
      {40.7128, -74.0060, "FN20XR"},   // New York City Hall
      {-33.8688, 151.2093, "QF56OD"},  // Sydney
      {-34.6037, -58.3816, "GF05TJ"},  // Buenos Aires
  };
  // Only the first six characters are compared.
  for (const auto& c : cases) EXPECT_EQ(LatLonToLocator(c.Lat, c.Lon).substr(0, 6), c.Locator) << c.Locator;
}

TEST(LatLonToLocator, NonFiniteInputHasNoLocator) {
  // Any NaN or infinity in either coordinate gives the empty string.
  for (auto [lat, lon] : {std::pair{kNaN, 0.0}, {0.0, kNaN}, {kInf, 0.0}, {0.0, kInf}, {0.0, -kInf}, {-kInf, kNaN}})
    EXPECT_EQ(LatLonToLocator(lat, lon), "");
}

TEST(LatLonToLocator, AnyFinitePositionGivesAValidLocatorOfItsOwnCell) {
  // A fixed seed keeps the 20000 draws the same on every run.
  std::mt19937_64 rng(4711);
  std::uniform_real_distribution<double> lat(-90.0, 90.0), lon(-180.0, 180.0);
  std::uniform_real_distribution<double> wild(-1e12, 1e12);
  for (int i = 0; i < 20000; ++i) {
    const double la = lat(rng), lo = lon(rng);
    const std::string loc = LatLonToLocator(la, lo);
    ASSERT_EQ(loc.size(), 11u);
    ASSERT_EQ(loc[6], ' ');
    ASSERT_TRUE(IsValidLocator(loc)) << loc;
    double cLat = 0, cLon = 0;
    ASSERT_TRUE(LocatorToLatLon(loc, cLat, cLon));
    // The centre (single-precision steps) lies about half a cell from the
    // position and maps back to the same cell.
    EXPECT_LE(std::fabs(cLat - la), 1.0 / 11520 + 1e-6) << loc;
    EXPECT_LE(std::fabs(cLon - lo), 1.0 / 5760 + 1e-6) << loc;
    ASSERT_EQ(LatLonToLocator(cLat, cLon), loc) << la << " " << lo;

    // Values up to 1e12 in size exercise the hold and the wrap.
    const std::string far = LatLonToLocator(wild(rng), wild(rng));
    ASSERT_TRUE(IsValidLocator(far)) << far;
  }
}

TEST(LatLonToLocator, EveryCellCentreMapsBackToItsLocator) {
  // All 6-character cells of one field row, and the extended cells of one
  // subsquare: these are the centres the grid-line rule must not move.
  for (char f1 = 'A'; f1 <= 'R'; ++f1)
    for (char d = '0'; d <= '9'; ++d)
      for (char s = 'A'; s <= 'X'; ++s) {
        // Field row J, with the same digit and letter for longitude and latitude, and an extended
        // part fixed at 00AA.
        const std::string loc = std::string{f1, 'J', d, d, s, s, ' ', '0', '0', 'A', 'A'};
        double lat = 0, lon = 0;
        ASSERT_TRUE(LocatorToLatLon(loc, lat, lon));
        EXPECT_EQ(LatLonToLocator(lat, lon), loc);
      }
  for (char d1 = '0'; d1 <= '9'; ++d1)
    for (char s1 = 'A'; s1 <= 'X'; ++s1) {
      // Latitude digit 9 and letter X give the northern row of this subsquare's extended cells, in
      // every column.
      const std::string loc = std::string("JN48OT ") + d1 + '9' + s1 + 'X';
      double lat = 0, lon = 0;
      ASSERT_TRUE(LocatorToLatLon(loc, lat, lon));
      EXPECT_EQ(LatLonToLocator(lat, lon), loc);
    }
}

TEST(LocatorDistance, KnownDistances) {
  struct {
    const char *A, *B;
    double Km;
  } cases[] = {
      {"JN48OT", "JN48RW", 22.97},
      {"JN48OT", "JN48PN", 28.46},
      {"JN48OT", "JN48OT", 0.0},
      {"jn48ot60ew", "JN48OT 60EW", 0.0},
      {"IO91WM", "FN31PR", 5414.72},  // London - Hartford
      {"FN31PR", "IO91WM", 5414.72},
  };
  // The expected values have two decimals and are compared to within a few ULP, so the results
  // must come out rounded to 0.01 km. Swapping the two arguments gives the same distance.
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(LocatorDistance(c.A, c.B), c.Km) << c.A << " " << c.B;
}

TEST(LocatorDistance, NearAntipodesGiveHalfTheCircumference) {
  // The haversine term of these centres rounds to just above 1.
  const double d = LocatorDistance("AA00AM", "JR09AL");
  // The assertion comes first because a term above 1 reaching a square root or arcsine would give
  // NaN, and NaN would make the next check's message misleading.
  ASSERT_FALSE(std::isnan(d));
  EXPECT_DOUBLE_EQ(d, 20015.09);  // pi * 6371 km
  EXPECT_DOUBLE_EQ(LocatorDistance("AA00EM", "JR09EL"), 20015.09);
}

TEST(LocatorDistance, NamesTheInvalidLocatorAsPassed) {
  struct {
    const char *A, *B, *Message;
  } cases[] = {
      {"JN48", "JN48OT", "Invalid first locator: JN48"},
      {"JN48OT", "xx", "Invalid second locator: xx"},
      {"jn48 o", "xx", "Invalid first locator: jn48 o"},
      {"JN48OT", "", "Invalid second locator: "},
  };
  for (const auto& c : cases) {
    try {
      LocatorDistance(c.A, c.B);
      ADD_FAILURE() << "no error for " << c.A << " " << c.B;
    } catch (const ELocatorError& e) {
      // The text is quoted as passed, with its case, blanks or emptiness. When both arguments are
      // invalid, the first one is named.
      EXPECT_STREQ(e.what(), c.Message);
    }
  }
}

TEST(ShortLocatorToLatLon, CentresOfSquaresAndSubsquares) {
  // Four characters give the square's centre, 48.5 and 9.0. The 6-character longitude,
  // 9.2083333346, differs from LocatorToLatLon's 9.2083334140, so the two functions step
  // differently.
  const TCentre cases[] = {
      {"JN48", 48.5, 9.0},
      {"JN48O", 48.5, 9.0},  // a fifth character is ignored
      {"jn48ot", 48.8125000204891, 9.208333334575096},
      {" JN48OT60EW ", 48.8125000204891, 9.208333334575096},
      {"\tJN48OT\r\n", 48.8125000204891, 9.208333334575096},
      {"JN48 OT", 48.8125000204891, 9.208333334575096},  // inner blanks go, as elsewhere
      {"AA00", -89.5, -179.0},
      {"RR99XX", 89.97916670702398, 179.9583333345751},
  };
  for (const auto& c : cases) {
    double lat = 0, lon = 0;
    ASSERT_TRUE(ShortLocatorToLatLon(c.Locator, lat, lon)) << c.Locator;
    EXPECT_NEAR(lat, c.Lat, 1e-12) << c.Locator;
    EXPECT_NEAR(lon, c.Lon, 1e-12) << c.Locator;
  }
  // Tab and CRLF are allowed around the locator but not inside it. The outputs preset to 7 and 8
  // must survive.
  for (const char* bad : {"", "JN4", "JN48O1", "SN48", "J148", "JN4A", "JN48OY", "JN48\tOT", "\xC3\x96N48"}) {
    double lat = 7, lon = 8;
    EXPECT_FALSE(ShortLocatorToLatLon(bad, lat, lon)) << bad;
    EXPECT_EQ(lat, 7);
    EXPECT_EQ(lon, 8);
  }
}

}  // namespace

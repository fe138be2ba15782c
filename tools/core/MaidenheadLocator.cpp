#include "tools/core/MaidenheadLocator.h"

#include "common/TextTrim.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// This file is compiled with -ffp-contract=off: the centres below are
// defined by separately rounded products and sums, and a fused multiply-add
// would move them in the last bits.

namespace {

// Steps of the pairs below the square are the single-precision values of
// the exact fractions; the centres other stations compute use them, so ours
// do too.
constexpr float kLonStep[5] = {20.0f, 2.0f, 0.083333336f, 0.008333334f, 0.00034722223f};
constexpr float kLatStep[5] = {10.0f, 1.0f, 0.041666668f, 0.004166667f, 0.00017361112f};

constexpr double kDegToRad = 0.017453292519943295;
constexpr double kEarthRadiusKm = 6371.0;

bool IsAsciiLower(char c) { return c >= 'a' && c <= 'z'; }
char AsciiUpper(char c) { return IsAsciiLower(c) ? static_cast<char>(c - 'a' + 'A') : c; }

std::string Normalise(const std::string& Locator) {
  std::string out;
  out.reserve(Locator.size());
  for (char c : Locator)
    if (c != ' ') out.push_back(AsciiUpper(c));
  return out;
}

// Index of c in its pair's range, or -1: pairs 0, 2 and 4 are letters
// (A-R for the field, A-X below), pairs 1 and 3 digits.
int PairIndex(char c, int pair) {
  if (pair % 2 == 1) return (c >= '0' && c <= '9') ? c - '0' : -1;
  const char last = pair == 0 ? 'R' : 'X';
  return (c >= 'A' && c <= last) ? c - 'A' : -1;
}

bool IsValidNormalised(const std::string& s) {
  if (s.size() != 6 && s.size() != 8 && s.size() != 10) return false;
  for (size_t i = 0; i < s.size(); ++i)
    if (PairIndex(s[i], static_cast<int>(i / 2)) < 0) return false;
  return true;
}

// Grid units: the extended subsquare is the smallest cell, 1/2880 degree of
// longitude by 1/5760 degree of latitude. Counting whole units keeps every
// character inside its range and puts a point on a grid line into the upper
// cell, which float division chains do not.
constexpr int64_t kLonUnitsPerDeg = 2880;
constexpr int64_t kLatUnitsPerDeg = 5760;
// Units per cell of each pair; the same count in longitude and latitude,
// as every cell is twice as wide in degrees as it is high.
constexpr int64_t kCellUnits[5] = {57600, 5760, 240, 24, 1};

// floor(x * n) without the rounding of the product deciding it: a product
// just below an integer can round up onto it, which the fma residue shows.
int64_t FloorTimes(double x, int64_t n) {
  const double dn = static_cast<double>(n);
  double f = std::floor(x * dn);
  if (std::fma(x, dn, -f) < 0) f -= 1;
  return static_cast<int64_t>(f);
}

// Units from the west or south edge, held inside the grid: the far edge
// (180 east, 90 north) belongs to the last column or row.
int64_t GridUnits(double deg, double edge, int64_t perDeg) {
  const int64_t total = static_cast<int64_t>(2 * edge) * perDeg;
  const int64_t u = FloorTimes(deg, perDeg) + static_cast<int64_t>(edge) * perDeg;
  return std::clamp<int64_t>(u, 0, total - 1);
}

void AppendPair(std::string& out, int64_t& lonUnits, int64_t& latUnits, int pair) {
  const char base = pair % 2 == 1 ? '0' : 'A';
  out.push_back(static_cast<char>(base + lonUnits / kCellUnits[pair]));
  out.push_back(static_cast<char>(base + latUnits / kCellUnits[pair]));
  lonUnits %= kCellUnits[pair];
  latUnits %= kCellUnits[pair];
}

}  // namespace

bool IsValidLocator(const std::string& Locator) { return IsValidNormalised(Normalise(Locator)); }

bool LocatorToLatLon(const std::string& Locator, double& Lat, double& Lon) {
  const std::string s = Normalise(Locator);
  if (!IsValidNormalised(s)) return false;
  double lon = -180.0, lat = -90.0;
  const int pairs = static_cast<int>(s.size() / 2);
  for (int p = 0; p < pairs; ++p) {
    const float lonIdx = static_cast<float>(PairIndex(s[2 * p], p));
    const float latIdx = static_cast<float>(PairIndex(s[2 * p + 1], p));
    lon += static_cast<double>(lonIdx * kLonStep[p]);
    lat += static_cast<double>(latIdx * kLatStep[p]);
  }
  lon += static_cast<double>(kLonStep[pairs - 1]) * 0.5;
  lat += static_cast<double>(kLatStep[pairs - 1]) * 0.5;
  Lat = lat;
  Lon = lon;
  return true;
}

std::string LatLonToLocator(double Lat, double Lon) {
  if (!std::isfinite(Lat) || !std::isfinite(Lon)) return std::string();
  // fmod is exact, so wrapping keeps the position to the last bit; 180 and
  // -180 stay where they are, as the grid's far and near edge.
  double lon = std::fmod(Lon, 360.0);
  if (lon > 180.0) lon -= 360.0;
  if (lon < -180.0) lon += 360.0;
  const double lat = std::clamp(Lat, -90.0, 90.0);

  int64_t lonUnits = GridUnits(lon, 180.0, kLonUnitsPerDeg);
  int64_t latUnits = GridUnits(lat, 90.0, kLatUnitsPerDeg);
  std::string out;
  out.reserve(11);
  for (int p = 0; p < 5; ++p) {
    if (p == 3) out.push_back(' ');
    AppendPair(out, lonUnits, latUnits, p);
  }
  return out;
}

double LocatorDistance(const std::string& Locator1, const std::string& Locator2) {
  double lat1 = 0, lon1 = 0, lat2 = 0, lon2 = 0;
  if (!LocatorToLatLon(Locator1, lat1, lon1)) throw ELocatorError("Invalid first locator: " + Locator1);
  if (!LocatorToLatLon(Locator2, lat2, lon2)) throw ELocatorError("Invalid second locator: " + Locator2);
  lat1 *= kDegToRad;
  lon1 *= kDegToRad;
  lat2 *= kDegToRad;
  lon2 *= kDegToRad;
  const double sLat = std::sin((lat2 - lat1) * 0.5);
  const double sLon = std::sin((lon2 - lon1) * 0.5);
  // Rounding can push the haversine term of near-antipodal points past 1,
  // where the square root below would give NaN.
  const double a = std::clamp(sLat * sLat + std::cos(lat1) * std::cos(lat2) * sLon * sLon, 0.0, 1.0);
  const double c = 2.0 * std::atan2(std::sqrt(a), std::sqrt(1.0 - a));
  const double d = kEarthRadiusKm * c;
  return std::nearbyint(d / 0.01) * 0.01;
}

bool ShortLocatorToLatLon(const std::string& Locator, double& Lat, double& Lon) {
  std::string s;
  for (char c : TrimBlanksAndControls(Locator))
    if (c != ' ') s.push_back(AsciiUpper(c));
  if (s.size() < 4) return false;
  const int f1 = PairIndex(s[0], 0), f2 = PairIndex(s[1], 0);
  const int d3 = PairIndex(s[2], 1), d4 = PairIndex(s[3], 1);
  if (f1 < 0 || f2 < 0 || d3 < 0 || d4 < 0) return false;
  double lon = static_cast<double>(20 * f1 - 180 + 2 * d3);
  double lat = static_cast<double>(10 * f2 - 90 + d4);
  if (s.size() >= 6) {
    const int s5 = PairIndex(s[4], 2), s6 = PairIndex(s[5], 2);
    if (s5 < 0 || s6 < 0) return false;
    lon += s5 * (1.0 / 12.0);
    lat += static_cast<double>(static_cast<float>(s6) * kLatStep[2]);
    lon += 0.0416666679084301;
    lat += 0.02083333395421505;
  } else {
    lon += 1.0;
    lat += 0.5;
  }
  Lat = lat;
  Lon = lon;
  return true;
}

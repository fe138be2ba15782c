/*
 * Builds a Nominatim-style reverse URL for a position and runs one request with it. Each public
 * function only picks an answer reader, and the locator forms first turn the locator into a cell
 * centre with ShortLocatorToLatLon. Query builds the URL, waits for a throttle slot, fetches the
 * body with HttpGetText and hands it to the reader. An empty result at any step ends the call with
 * the empty text.
 */
#include "tools/core/ReverseGeocode.h"

#include "tools/core/MaidenheadLocator.h"
#include "tools/core/ReverseGeocodeAnswer.h"

#include <charconv>
#include <cmath>

namespace {

void AppendNumber(std::string& out, double v) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
  out.append(buf, res.ptr);
}

using TAnswerReader = std::string (*)(const std::string&);

std::string Query(double lat, double lon, const TGeocodeService& service, TAnswerReader read) {
  const std::string url = ReverseGeocodeUrl(service.BaseUrl, lat, lon);
  if (url.empty()) return std::string();
  // Uses the service's own throttle, else the process-wide one, and asks the request's abort test
  // while waiting, so an abort returns "" before anything is sent.
  if (!(service.Throttle ? *service.Throttle : GeocodeRequestThrottle()).Wait(service.Http.Abort)) return std::string();
  const std::string body = HttpGetText(url, service.Http);
  if (body.empty()) return std::string();
  return read(body);
}

std::string LocatorQuery(const std::string& locator, const TGeocodeService& service, TAnswerReader read) {
  double lat = 0, lon = 0;
  if (!ShortLocatorToLatLon(locator, lat, lon)) return std::string();
  return Query(lat, lon, service, read);
}

}  // namespace

TRequestThrottle& GeocodeRequestThrottle() {
  // Created on first use and shared by every service whose Throttle is null: one slot per 1000 ms.
  static TRequestThrottle throttle(SystemClock(), 1000);
  return throttle;
}

std::string ReverseGeocodeUrl(const std::string& BaseUrl, double Lat, double Lon) {
  if (!std::isfinite(Lat) || !std::isfinite(Lon)) return std::string();
  std::string url = BaseUrl;
  while (!url.empty() && url.back() == '/') url.pop_back();
  url += "/reverse?format=json&lat=";
  // to_chars writes 15 significant digits with "." whatever the locale, e.g. 52.5 gives
  // "lat=52.5".
  AppendNumber(url, Lat);
  url += "&lon=";
  AppendNumber(url, Lon);
  url += "&zoom=18&addressdetails=1";
  return url;
}

std::string ReverseGeocodePlace(double Lat, double Lon, const TGeocodeService& Service) {
  return Query(Lat, Lon, Service, &PlaceFromAnswer);
}
std::string ReverseGeocodeDisplayName(double Lat, double Lon, const TGeocodeService& Service) {
  return Query(Lat, Lon, Service, &DisplayNameFromAnswer);
}
std::string ReverseGeocodeAddress(double Lat, double Lon, const TGeocodeService& Service) {
  return Query(Lat, Lon, Service, &AddressFromAnswer);
}

std::string LocatorToPlace(const std::string& Locator, const TGeocodeService& Service) {
  return LocatorQuery(Locator, Service, &PlaceFromAnswer);
}
std::string LocatorToDisplayName(const std::string& Locator, const TGeocodeService& Service) {
  return LocatorQuery(Locator, Service, &DisplayNameFromAnswer);
}
std::string LocatorToAddress(const std::string& Locator, const TGeocodeService& Service) {
  return LocatorQuery(Locator, Service, &AddressFromAnswer);
}

#pragma once
// The reverse-geocoding query: the place, display name or compact address
// at a position or at the centre of a 4- or 6-character locator, asked of a
// service with the Nominatim reverse interface over HTTPS. Blocking (up to
// the time-outs of THttpGetOptions); run it off the GUI thread. Every
// failure gives the empty text. Texts are UTF-8.
#include "tools/core/HttpGetText.h"
#include "tools/core/RequestThrottle.h"

#include <string>

// The public Nominatim service; the configured base address replaces it.
inline constexpr const char* kDefaultGeocodeBaseUrl = "https://nominatim.openstreetmap.org";

struct TGeocodeService {
  std::string BaseUrl = kDefaultGeocodeBaseUrl;  // "https://host[:port][/path]"
  THttpGetOptions Http;
  // Null: the process-wide throttle, one request a second (the public
  // service's usage policy).
  TRequestThrottle* Throttle = nullptr;
};

// The process-wide throttle of geocoding requests.
TRequestThrottle& GeocodeRequestThrottle();

// BaseUrl + "/reverse?format=json&lat=..&lon=..&zoom=18&addressdetails=1",
// the numbers with up to 15 significant digits and "." whatever the locale.
// "" for a non-finite position.
std::string ReverseGeocodeUrl(const std::string& BaseUrl, double Lat, double Lon);

std::string ReverseGeocodePlace(double Lat, double Lon, const TGeocodeService& Service = {});
std::string ReverseGeocodeDisplayName(double Lat, double Lon, const TGeocodeService& Service = {});
std::string ReverseGeocodeAddress(double Lat, double Lon, const TGeocodeService& Service = {});

// The same for the centre of the locator's cell (ShortLocatorToLatLon); a
// locator it rejects gives "" without any request.
std::string LocatorToPlace(const std::string& Locator, const TGeocodeService& Service = {});
std::string LocatorToDisplayName(const std::string& Locator, const TGeocodeService& Service = {});
std::string LocatorToAddress(const std::string& Locator, const TGeocodeService& Service = {});

#pragma once
// Reads the JSON answer of a Nominatim-style reverse-geocoding service.
// Every unreadable answer (not JSON, members missing or of the wrong kind)
// gives the empty text. Texts are UTF-8.
#include <cstddef>
#include <string>

// The service is outside our control and its texts go on to stations and
// windows: every text read here is cut to this many bytes (at a character
// boundary, so no half character is left at the end).
inline constexpr size_t kMaxPlaceBytes = 200;

// First present of "city", "town", "village", "hamlet", "municipality",
// "county" in "address"; "" when that member is not a text.
std::string PlaceFromAnswer(const std::string& Body);

// "display_name", or "".
std::string DisplayNameFromAnswer(const std::string& Body);

// "<postcode> <town>" followed by ", <part>" for each non-empty suburb,
// county, state and country, built from "address"; "display_name" when the
// answer has no address.
std::string AddressFromAnswer(const std::string& Body);

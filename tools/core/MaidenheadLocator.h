#pragma once
// Maidenhead grid locators: conversion between positions and locators and
// the great-circle distance between two locators. Pure computation, no
// state; safe from any thread.
//
// Positions are decimal degrees, latitude positive north, longitude
// positive east. Locators are 6, 8 or 10 characters (field, square,
// subsquare, extended square, extended subsquare); case and blanks do not
// matter on input. Texts are 8-bit; only ASCII ever matches.
#include <stdexcept>
#include <string>

// Raised by LocatorDistance; what() is the operator-facing English text.
class ELocatorError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Upper-cased (ASCII only), blanks removed: 6, 8 or 10 characters, each in
// the range of its pair (A-R, 0-9, A-X, 0-9, A-X).
bool IsValidLocator(const std::string& Locator);

// Centre of the locator's cell. False (Lat and Lon untouched) when the
// locator is not valid; 4-character locators are not accepted here.
bool LocatorToLatLon(const std::string& Locator, double& Lat, double& Lon);

// The 11-character text of the cell holding the position, e.g.
// "JN48OT 60EW". Longitudes of any size are wrapped, latitudes beyond +-90
// are held at the edge, and a point on a grid line belongs to the cell
// north or east of it (90 and 180 lie in the last row and column).
// Non-finite input has no cell: the result is then empty.
std::string LatLonToLocator(double Lat, double Lon);

// Distance in km between the centres of the two cells, to two decimals.
// Throws ELocatorError "Invalid first locator: <Locator1>" or
// "Invalid second locator: <Locator2>" (argument as passed).
double LocatorDistance(const std::string& Locator1, const std::string& Locator2);

// Centre of a 4- or 6-character locator (longer texts are read as their
// first six characters) for the reverse-geocoding query. Surrounding
// control characters and every blank are ignored, case does not matter.
bool ShortLocatorToLatLon(const std::string& Locator, double& Lat, double& Lon);

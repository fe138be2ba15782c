#pragma once
// A station's call as one key: ASCII letters upper-cased and an SSID of 0
// dropped, so "dl1abc-0" and "DL1ABC" name one station.
#include <string>

std::string CallKey(std::string call);

// The station behind a call whatever SSID it uses: ASCII letters
// upper-cased, blanks and control bytes at either end dropped, and
// everything from the first "-" on gone, so "dl1abc-7" and "DL1ABC" are
// one station. What a station may do per day is counted on this key.
std::string BaseCall(std::string call);

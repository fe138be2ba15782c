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

// An AX.25 address as it is written: a call of 1 to 6 letters A-Z and
// digits, then, when it has one, "-" and an SSID 0..15 without a leading
// zero ("DL1ABC", "DL1ABC-2", "K1AB-12"). Lower-case letters count as
// upper case; anything else (a blank, a lone "-", "-16") makes it none.
bool IsAx25Address(const std::string& text);

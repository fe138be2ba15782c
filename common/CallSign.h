#pragma once
// A station's call as one key: ASCII letters upper-cased and an SSID of 0
// dropped, so "dl1abc-0" and "DL1ABC" name one station.
#include <string>

std::string CallKey(std::string call);

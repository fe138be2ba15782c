#pragma once
// The captions of the three TNC menu entries, set once at creation.
#include <cstdint>
#include <string>

struct TTncMenuCaptions {
  std::string Open, Close, Reopen;
};
// By the link kind as stored (4 AGWPE), the port named in the captions.
TTncMenuCaptions TncMenuCaptions(int32_t transport, const std::string& port);

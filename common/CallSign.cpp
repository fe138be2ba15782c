#include "common/CallSign.h"

std::string CallKey(std::string call) {
  for (char& c : call)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (call.size() > 2 && call.compare(call.size() - 2, 2, "-0") == 0) call.resize(call.size() - 2);
  return call;
}

std::string BaseCall(std::string call) {
  const auto dash = call.find('-');
  if (dash != std::string::npos) call.resize(dash);
  size_t b = 0, e = call.size();
  while (b < e && static_cast<unsigned char>(call[b]) <= 0x20) ++b;
  while (e > b && static_cast<unsigned char>(call[e - 1]) <= 0x20) --e;
  call = call.substr(b, e - b);
  for (char& c : call)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return call;
}

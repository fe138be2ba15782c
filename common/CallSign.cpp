#include "common/CallSign.h"

std::string CallKey(std::string call) {
  for (char& c : call)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (call.size() > 2 && call.compare(call.size() - 2, 2, "-0") == 0) call.resize(call.size() - 2);
  return call;
}

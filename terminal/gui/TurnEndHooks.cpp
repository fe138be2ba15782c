#include "terminal/gui/TurnEndHooks.h"

#include "common/Clock.h"

#include <algorithm>
#include <vector>

namespace {

struct TLive {
  TTurnEndHook* Hook;
  uint64_t Serial;  // a hook made where an ended one was is another hook
};

std::vector<TLive>& Hooks() {
  static std::vector<TLive> hooks;
  return hooks;
}

uint64_t NextSerial = 1;
uint64_t ExpectedAtMs = 0;  // 0: no turn end expected

bool IsLive(const TLive& h) {
  const auto& live = Hooks();
  return std::any_of(live.begin(), live.end(), [&](const TLive& l) { return l.Hook == h.Hook && l.Serial == h.Serial; });
}

}  // namespace

TTurnEndHook::TTurnEndHook(std::function<void()> fn) : Fn(std::move(fn)) { Hooks().push_back({this, NextSerial++}); }

TTurnEndHook::~TTurnEndHook() {
  auto& hooks = Hooks();
  hooks.erase(std::remove_if(hooks.begin(), hooks.end(), [this](const TLive& l) { return l.Hook == this; }),
              hooks.end());
}

void TTurnEndHook::RunAll() {
  // A copy: a hook may make or end hooks (a refresh that closes a window).
  const std::vector<TLive> now = Hooks();
  for (const TLive& h : now)
    if (IsLive(h) && h.Hook->Fn) h.Hook->Fn();
}

void TTurnEndHook::ExpectTurnEndIn(int inMs) { ExpectedAtMs = GetTickCount64Ms() + static_cast<uint64_t>(std::max(inMs, 0)); }

void TTurnEndHook::TurnEndCame() { ExpectedAtMs = 0; }

int64_t TTurnEndHook::MsToExpectedTurnEnd() {
  if (ExpectedAtMs == 0) return -1;
  const uint64_t now = GetTickCount64Ms();
  return ExpectedAtMs > now ? static_cast<int64_t>(ExpectedAtMs - now) : 0;
}

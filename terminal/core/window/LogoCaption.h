#pragma once
// The texts the logo panel cycles through, one step every 30 s.
#include "common/Clock.h"
#include "terminal/core/window/VantrelleState.h"

#include <string>

// The logo text of a step 0..5.
std::string LogoCaption(int32_t step, const TLocalTime& now);
// LogoStep one on (0 after 5), then its caption.
std::string NextLogoCaption(TVantrelleState& state, const TLocalTime& now);

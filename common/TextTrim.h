#pragma once
// Trimming as the protocol texts need it: blanks and control characters
// (bytes up to 0x20, CR and LF included) go from both ends; bytes above
// 127 stay.
#include <string>
#include <string_view>

std::string TrimBlanksAndControls(std::string_view s);

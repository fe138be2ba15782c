#pragma once
// The one test of the tree for "this is UTF-8": the display edge, the
// settings reader and the piece splitter of the drivers all ask it.
// Bytes only, no locale.
#include <string_view>

// Strict UTF-8: no overlong forms, no encoded surrogates, nothing above
// U+10FFFF, no sequence cut short. The empty text is valid.
bool IsValidUtf8(std::string_view text);

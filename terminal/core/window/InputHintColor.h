#pragma once
// The colour of the input line's hint, taken from the theme: between the
// input text and the input background, so it reads as a hint, yet never
// below 3:1 contrast against the background, so it reads at all.
#include "terminal/core/window/ThemeColors.h"

// Contrast ratio of two colours (1 to 21) by their relative luminance.
double ContrastRatio(TColor a, TColor b);

// Hint colour on back for input text in colour text.
TColor InputHintColor(TColor text, TColor back);

#pragma once
// The system's reason for a failed open or write in German, as the operator
// reads every other text: a German system locale cannot be counted on, so
// the reasons an open of a line, a socket or a file meets have their own
// texts.
#include <string>

// The German text for errno value err; a value without one gives the
// system's own text (in the system's language) with its number.
std::string GermanSystemErrorText(int err);

#pragma once
// Date-times of the mailbox: days since 1899-12-30 00:00 with the time of
// day as fraction, so "now minus 30 days" is plain arithmetic. Every text
// form is built from digits here, never from the locale.
#include <string>
#include <string_view>

#include "common/Clock.h"

using TDateTime = double;

// The date-time of a calendar date and time; no range checks.
TDateTime EncodeBBSDateTime(int year, int month, int day, int hour, int minute, int second);
// The current local time of clock, to the second.
TDateTime BBSNow(const IClock& clock);

// "dd.mm.yyyy hh:nn:ss": message dates and the last login of a user file.
std::string FormatMessageDate(TDateTime d);
// "dd.mm.yy hh:nn" (CHECK heading), "dd.mm.yy" and "hh:nn" (check lines).
std::string FormatShortDateTime(TDateTime d);
std::string FormatShortDate(TDateTime d);
std::string FormatShortTime(TDateTime d);

// Reads "dd.mm.yyyy hh:nn[:ss]" by position (the separators are not
// looked at). False, and d = 0.0, when it is too short, a field is out of
// range or the date does not exist.
bool ParseMessageDate(std::string_view s, TDateTime& d);

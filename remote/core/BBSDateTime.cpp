/*
 * Converts between the mailbox's fractional day counts and calendar fields with integer civil-date
 * arithmetic, then formats and parses fixed digit layouts. Encoding turns the date into a day
 * number and subtracts kEpochDays. Decoding rounds to whole seconds, splits the result into a day
 * and a second of day, and maps the day back to year, month and day.
 */
#include "remote/core/BBSDateTime.h"

#include <cmath>
#include <cstdint>

#include "remote/core/BBSText.h"

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's method).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  // Years are counted from March so that the leap day falls at the end of the year; January and
  // February belong to the year before.
  y -= m <= 2;
  // era is the 400-year block; subtracting 399 for negative years makes the division round down.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // Day of the year counted from March 1: March 1 gives (153*0+2)/5+0 = 0, January 1 gives
  // (153*10+2)/5 = 306.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

struct TCivil {
  int64_t Year;
  int Month, Day, Hour, Minute, Second;
};

// The inverse of DaysFromCivil; secOfDay must lie in 0..86399, which Decode ensures.
TCivil CivilFromDays(int64_t z, int64_t secOfDay) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Corrects for the leap days at the 4-, 100- and 400-year steps, giving a year of era from 0 to
  // 399.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  // mp counts months from March, so mp 10 and 11 are January and February, and (m <= 2) moves them
  // into the next year.
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const int64_t y = yoe + era * 400 + (m <= 2);
  return {y, m, d, static_cast<int>(secOfDay / 3600), static_cast<int>(secOfDay / 60 % 60),
          static_cast<int>(secOfDay % 60)};
}

// The epoch's day number in the same count, so a subtraction converts between the two.
const int64_t kEpochDays = DaysFromCivil(1899, 12, 30);

TCivil Decode(TDateTime d) {
  // Rounding first stops a value a hair below midnight from decoding as second 60; d = 1.5 gives
  // secs 129600, days 1 and rest 43200, that is 12:00:00.
  const int64_t secs = std::llround(d * 86400.0);
  int64_t days = secs / 86400;
  int64_t rest = secs % 86400;
  // Before the epoch the remainder is negative: d = -0.25 gives rest -21600, which becomes 64800
  // (18:00) with days -1.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  return CivilFromDays(days + kEpochDays, rest);
}

// The last two digits, never negative and zero-padded: 1999 gives "99" and 5 gives "05".
std::string Two(int64_t v) {
  v %= 100;
  if (v < 0) v += 100;
  return PadLeft(BBSIntText(v), 2, '0');
}

// A field that is not a number reads as 0.
int FieldAt(std::string_view s, size_t pos, size_t len) {
  return BBSParseInt(s.substr(pos, len)).value_or(0);
}

}  // namespace

TDateTime EncodeBBSDateTime(int year, int month, int day, int hour, int minute, int second) {
  const int64_t days = DaysFromCivil(year, month, day) - kEpochDays;
  return static_cast<double>(days) + (hour * 3600 + minute * 60 + second) / 86400.0;
}

TDateTime BBSNow(const IClock& clock) {
  const TLocalTime t = clock.LocalNow();
  return EncodeBBSDateTime(t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second);
}

std::string FormatMessageDate(TDateTime d) {
  const TCivil c = Decode(d);
  // The year is padded to at least four digits and never cut.
  return Two(c.Day) + "." + Two(c.Month) + "." + PadLeft(BBSIntText(c.Year), 4, '0') + " " +
         Two(c.Hour) + ":" + Two(c.Minute) + ":" + Two(c.Second);
}

std::string FormatShortDate(TDateTime d) {
  const TCivil c = Decode(d);
  return Two(c.Day) + "." + Two(c.Month) + "." + Two(c.Year);
}

std::string FormatShortTime(TDateTime d) {
  const TCivil c = Decode(d);
  return Two(c.Hour) + ":" + Two(c.Minute);
}

std::string FormatShortDateTime(TDateTime d) { return FormatShortDate(d) + " " + FormatShortTime(d); }

bool ParseMessageDate(std::string_view s, TDateTime& d) {
  d = 0.0;
  // Fields sit at fixed positions: day 0-1, month 3-4, year 6-9, hour 11-12, minute 14-15 and
  // second 17-18, so 16 bytes reach the minutes.
  if (s.size() < 16) return false;
  const int day = FieldAt(s, 0, 2), month = FieldAt(s, 3, 2), year = FieldAt(s, 6, 4);
  const int hour = FieldAt(s, 11, 2), minute = FieldAt(s, 14, 2);
  const int second = s.size() >= 19 ? FieldAt(s, 17, 2) : 0;
  if (year < 1900 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 ||
      minute < 0 || minute > 59 || second < 0 || second > 59)
    return false;
  // The 31st of February and its kin: the calendar moves the day on.
  const TCivil check = CivilFromDays(DaysFromCivil(year, month, day), 0);
  // For example, the 30th of February in a common year comes back as the 2nd of March, so the
  // month differs and the date is refused.
  if (check.Day != day || check.Month != month) return false;
  d = EncodeBBSDateTime(year, month, day, hour, minute, second);
  return true;
}

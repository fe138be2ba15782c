#pragma once
// The stations heard on the radio channel in the last hour: every
// monitored frame header feeds its source call in, at most 100 entries
// after each sort (newest first), kept across restarts in "mhlist.ini".
// GUI thread only.
#include "common/Clock.h"
#include "terminal/core/session/DispatchStages.h"

#include <string>
#include <vector>

// Local date-time as days since 1899-12-30, the time of day as fraction.
double DateTimeOf(const TLocalTime& t);
// "hh:nn" of a date-time, rounded to whole milliseconds first (so a value
// a hair below 14:05 still reads 14:05).
std::string FormatHourMinute(double dateTime);
// The shortest general form with up to 15 significant digits, "." as
// decimal separator whatever the locale.
std::string FormatMHeardValue(double dateTime);
// A decimal number with "." (blanks around allowed); none for anything
// else, "," included.
bool ParseMHeardValue(const std::string& text, double& value);

struct TMHEntry {
  std::string Call;  // as heard, SSID and case kept
  double LastHeard = 0.0;  // local wall time, as shown and kept in the file
  // The clock's monotonic reading when heard: ages are real elapsed time,
  // whatever the wall clock does meanwhile (a DST change, a clock set by
  // hand). For an entry read from the file, derived from its age then.
  int64_t HeardMs = 0;
};

// "CALL  (hh:nn)": the line of the MHeard window.
std::string MHeardLine(const TMHEntry& entry);

class TMHeardList final : public IMHeardSink {
public:
  static constexpr size_t kMaxEntries = 100;
  static constexpr double kOneHour = 1.0 / 24.0;
  static constexpr int64_t kOneHourMs = 3600000;

  explicit TMHeardList(IClock& clock) : Clock(clock) {}

  // A source call of a monitored frame: an existing entry with exactly
  // this call gets the current time, otherwise it is appended; beyond 100
  // entries the list is sorted and cut. The own call (the AGWPE transmit
  // echo) is not recorded.
  void RecordHeard(const std::string& call) override;

  // Newest first by real time (exchange sort, as the list is small), then
  // cut to 100.
  void SortMHeardList();
  // Every 60 s: entries heard an hour ago or longer go, the rest is sorted.
  void MHeardTimerTick();

  // The section "MHList" of file, in file order; a value that is no number
  // gets the current time; a key that is no plausible call is skipped. At
  // most the 100 newest entries (a hand-made file may hold thousands).
  // Neither sorted nor expired; each entry is as old, in real time, as the
  // wall clock says it is now. False with *error set when the file exists
  // but cannot be read (the list is then empty).
  bool LoadMHeardList(const std::string& file, std::string* error = nullptr);
  // Rewrites the section "MHList" of file (other sections kept), one key
  // per entry in list order. False with *error set when it cannot.
  bool SaveMHeardList(const std::string& file, std::string* error = nullptr) const;

  const std::vector<TMHEntry>& Entries() const { return MHeardList; }
  std::vector<TMHEntry>& Entries() { return MHeardList; }

private:
  double Now() const { return DateTimeOf(Clock.LocalNow()); }
  int64_t NowMs() const { return static_cast<int64_t>(Clock.NowMs()); }

  IClock& Clock;
  std::vector<TMHEntry> MHeardList;
};

// Rewrites the section "MHList" of file as SaveMHeardList does, for a copy
// of the entries (the periodic save writes it away from the GUI thread).
bool SaveMHeardEntries(const std::vector<TMHEntry>& entries, const std::string& file, std::string* error = nullptr);

// SaveDir + "mhlist.ini".
std::string MHeardFilePath();

/*
 * Supplies the texts the station sends to its callers. Each loader reads a named file from the
 * data folder. When that file is absent, the loader first writes the built-in default there. It
 * returns the lines, each ended by LF, and placeholders are filled in afterwards by plain search
 * and replace. The file also builds the version banner from build-time macros and __DATE__, the
 * uptime text from the boot clock, and the host name from the environment.
 */
#include "remote/core/StationTexts.h"

#include "common/AtomicFile.h"
#include "common/SystemErrorText.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <vector>

#ifndef VANTRELLE_BUILD_PROCESSOR
// These fallbacks apply only when the build does not define the macros, and they show up only in
// the banner.
#define VANTRELLE_BUILD_PROCESSOR "unknown"
#endif
#ifndef VANTRELLE_BUILD_SYSTEM
#define VANTRELLE_BUILD_SYSTEM "Linux"
#endif

namespace {

using TLines = std::vector<std::string>;

// The list is built once on first call and kept for the program's life; LoadText joins it into
// file text.
const TLines& DefaultConnectText() {
  static const TLines lines{
      "[## Vantrelle %VERSION% ##]",
      "Willkommen %REMOTECALL% an meiner Station %MYCALL%!",
      "Eingabe: //H f\xC3\xBCr Hilfe.\r\n",
      "%REMOTECALL% de %MYCALL%>>",
  };
  return lines;
}

const TLines& DefaultDisconnectText() {
  static const TLines lines{
      "*** Verbindung wird getrennt \xC2\xB4" "73 ***",
      "Bis bald %REMOTECALL%..",
  };
  return lines;
}

const TLines& DefaultStationInfo() {
  static const TLines lines{
      "------- Stationsinfo (QSL) ---------------------",
      "Rechner: ....................... System: Windows",
      "TNC (WA8DED): ..................................",
      "TX: ................, Ant: .....................",
      "Sysop: %MYCALL%, Name: MyName",
      "QTH: .............................,  LOC: JNXXXX",
      "------------------------------------------------",
  };
  return lines;
}

// Every line, the last included, gets an LF. The third greeting line already ends in CR LF, so
// NormaliseLines turns it into that line followed by an empty one.
std::string JoinWithLf(const TLines& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

// Lines end at CR LF, LF or CR; a last line without an end is a line too.
// Every line comes back ended by LF.
std::string NormaliseLines(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 1);
  size_t i = 0;
  bool open = false;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      out.push_back('\n');
      open = false;
      // CR LF counts as one line end, so "a\r\nb" becomes "a\nb\n". A lone CR or LF counts once
      // each, so "\n\r" gives two empty lines.
      i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
      continue;
    }
    out.push_back(c);
    open = true;
    ++i;
  }
  // Only a last line without an end gets one, so empty text stays empty.
  if (open) out.push_back('\n');
  return out;
}

// dataDir is prefixed exactly as given, so it must end in "/". No path throws. Each failure
// returns the default from memory, and *problem is set only when problem is non-null.
std::string LoadText(const std::string& dataDir, const char* name, const TLines& defaults, std::string* problem) {
  const std::string path = dataDir + name;
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) {
    // Only a file that is not there gets the default; one that cannot be
    // looked at (links leading round, no permission) is the operator's and
    // stays as it is.
    if (errno != ENOENT) {
      if (problem) *problem = std::string(name) + " konnte nicht gelesen werden: " + GermanSystemErrorText(errno);
      return NormaliseLines(JoinWithLf(defaults));
    }
    // A dangling link gets the file it points to.
    std::string error;
    // After a successful write the code goes on and reads the file back, so the returned text is
    // what is now on disk.
    if (!WriteOwnFileAtomic(path, JoinWithLf(defaults), 0644, &error)) {
      if (problem) *problem = std::string(name) + " konnte nicht angelegt werden: " + error;
      return NormaliseLines(JoinWithLf(defaults));
    }
  }
  std::string content;
  if (!ReadWholeFile(path, content)) {
    if (problem) *problem = std::string(name) + " konnte nicht gelesen werden: " + GermanSystemErrorText(errno);
    return NormaliseLines(JoinWithLf(defaults));
  }
  return NormaliseLines(content);
}

// Only 0 to 9 get a leading zero: 7 gives "07", while 42 passes unchanged.
std::string Two(int v) { return v < 10 ? "0" + std::to_string(v) : std::to_string(v); }

// __DATE__ ("Mmm dd yyyy") as "yyyy/mm/dd".
std::string BuildDate() {
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // The day field of __DATE__ is padded with a space, so "Mar  5 yyyy" gives " 5" at offset 4,
  // which atoi reads as 5. A month name that matches none of the twelve leaves month at 0.
  const std::string d = __DATE__;
  int month = 0;
  for (int i = 0; i < 12; ++i) {
    if (d.compare(0, 3, months[i]) == 0) month = i + 1;
  }
  const int day = std::atoi(d.substr(4, 2).c_str());
  return d.substr(7, 4) + "/" + Two(month) + "/" + Two(day);
}

}  // namespace

std::string LoadConnectText(const std::string& dataDir, std::string* problem) {
  return LoadText(dataDir, "ctext.txt", DefaultConnectText(), problem);
}

std::string LoadDisconnectText(const std::string& dataDir, std::string* problem) {
  return LoadText(dataDir, "dtext.txt", DefaultDisconnectText(), problem);
}

std::string LoadStationInfo(const std::string& dataDir, std::string* problem) {
  return LoadText(dataDir, "info.txt", DefaultStationInfo(), problem);
}

std::string ReplaceAllText(const std::string& text, const std::string& from, const std::string& to) {
  // An empty from would match at every position without advancing, so the text comes back
  // unchanged.
  if (from.empty()) return text;
  std::string out;
  size_t pos = 0;
  // The search resumes after each match, never inside the inserted text. Replacing "aa" in "aaa"
  // by "b" gives "ba".
  for (size_t hit; (hit = text.find(from, pos)) != std::string::npos; pos = hit + from.size()) {
    out.append(text, pos, hit - pos);
    out += to;
  }
  out.append(text, pos, std::string::npos);
  return out;
}

std::string ReplaceStationPlaceholders(const std::string& text, const std::string& myCall,
                                       const std::string& remoteCall) {
  std::string s = ReplaceAllText(text, "%MYCALL%", myCall);
  s = ReplaceAllText(s, "%REMOTECALL%", remoteCall);
  return ReplaceAllText(s, "%VERSION%", kVantrelleVersion);
}

std::string GetVersionBanner() {
  return std::string("VANTRELLE v") + kVantrelleVersion + " (" + VANTRELLE_BUILD_PROCESSOR + "-" +
         VANTRELLE_BUILD_SYSTEM + ")\nBuild: " + BuildDate() + " " + __TIME__ +
         "\nWA8DED Hostmode Terminal for Linux\nDownload: https://vantrelle.org/download\n"
         "(c) 2026 the Vantrelle developers";
}

std::string GetUptimeText(uint64_t t) {
  // Example: t = 90061000 is 86400000 + 3600000 + 60000 + 1000, which gives "1d 01:01:01".
  const uint64_t days = t / 86400000;
  const int h = static_cast<int>(t % 86400000 / 3600000);
  const int m = static_cast<int>(t % 3600000 / 60000);
  const int s = static_cast<int>(t % 60000 / 1000);
  return std::to_string(days) + "d " + Two(h) + ":" + Two(m) + ":" + Two(s);
}

std::string GetUptimeText() {
  timespec ts{};
  ::clock_gettime(CLOCK_BOOTTIME, &ts);
  // tv_nsec is cut to whole milliseconds before it is added to the seconds times 1000.
  return GetUptimeText(static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec / 1000000));
}

std::string GetHostName() {
  // An empty variable counts as unset, and the next name is tried.
  for (const char* name : {"HOSTNAME", "HOST"}) {
    const char* v = std::getenv(name);
    if (v && *v) return v;
  }
  return "unknown";
}

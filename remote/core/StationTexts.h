#pragma once
// The three texts the station sends to its callers -- the greeting
// (ctext.txt), the farewell (dtext.txt) and the station information
// (info.txt) -- read from the data folder each time they are needed, a
// missing file first written with its default. Also the version banner and
// the uptime text of the remote command VERSION.
#include <cstdint>
#include <string>

// The program version, as "%VERSION%" and the banner show it.
inline constexpr const char* kVantrelleVersion = "1.03b";

// Each returns the file's lines, each ended by LF. A missing file is
// written with the default first (lines ended by LF, mode 0644). When the
// file cannot be written or read, the default comes from memory and
// *problem (when given) says why; nothing is thrown. dataDir ends in "/".
std::string LoadConnectText(const std::string& dataDir, std::string* problem = nullptr);
std::string LoadDisconnectText(const std::string& dataDir, std::string* problem = nullptr);
std::string LoadStationInfo(const std::string& dataDir, std::string* problem = nullptr);

// text with every "%MYCALL%", "%REMOTECALL%" and "%VERSION%" replaced
// (plain, case-sensitive). The replacements are not searched again.
std::string ReplaceStationPlaceholders(const std::string& text, const std::string& myCall,
                                       const std::string& remoteCall);
// Every occurrence of from in text replaced by to, left to right.
std::string ReplaceAllText(const std::string& text, const std::string& from, const std::string& to);

// Five lines separated by LF, none after the last: product, version,
// processor and system of the build; build date and time; the terminal's
// kind; the download page; the maker.
std::string GetVersionBanner();

// "%dd %02d:%02d:%02d" of ms (days, hours, minutes, seconds).
std::string GetUptimeText(uint64_t ms);
// The same of the time since the system started.
std::string GetUptimeText();

// HOSTNAME, else HOST, else "unknown".
std::string GetHostName();

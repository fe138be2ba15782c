#pragma once
// 7PLUS v2.2 part framing: the header, extended-name and footer lines, the
// DOS 8.3 short name written into them and the names of the part files.
// Build functions throw ESevenPlusError; parse functions answer false.
#include "common/Clock.h"
#include "transfer/core/SevenPlusError.h"
#include "transfer/core/SevenPlusLine.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

inline constexpr int SevenPlusMaxParts = 255;
inline constexpr int SevenPlusMaxPartLines = 512;
inline constexpr char SevenPlusExtNameKind = '*';
inline constexpr char SevenPlusPlainKind = static_cast<char>(0xDB);

struct THeaderFields {
  int32_t PartNumber = 0;
  int32_t PartCount = 0;
  std::string ShortName;  // the 12 characters as they stand
  int32_t FileSize = 0;
  int32_t BlockSize = 0;  // code lines in this part times 64
  int32_t LineCount = 0;  // code lines per part, the same in every part
  bool HasExtName = false;
  bool Valid = false;
};

// Each writes a complete 69-byte line to line.
void BuildHeaderLine(char* line, int32_t partNumber, int32_t partCount, std::string_view shortName,
                     int32_t fileSize, int32_t blockSize, int32_t lineCount, bool hasExtName);
void BuildExtNameLine(char* line, std::string_view name);
void BuildFooterLine(char* line, std::string_view shortName, int32_t partNumber,
                     int32_t partCount, int64_t timestamp);

bool ParseHeaderLine(std::string_view line, THeaderFields& fields);
bool ParseExtNameLine(std::string_view line, std::string& name);
bool ParseFooterLine(std::string_view line, uint64_t& timestamp, bool& hasTimestamp);
bool ParseHex(std::string_view text, uint64_t& value);

// The file name after its last "/" or "\".
std::string StripPath(std::string_view fileName);
// "Report.final.txt" -> "REPORT_F.TXT" padded with blanks to 12 characters.
std::string MakeShortFileName(std::string_view fileName);
// "Report.final.txt" -> "report_f": the base of the part file names.
std::string BaseFileName(std::string_view fileName);
// base.7pl for a single part, otherwise base.pNN with NN in lower-case hex.
std::string SevenPlusPartFileName(std::string_view base, int32_t partNumber, int32_t partCount);

// The footer time stamp: a local date and time packed the DOS way (date in
// the high word), e.g. 2024-05-17 13:45:30 -> 0x58B16DAF.
uint32_t SevenPlusDosTimestamp(const TLocalTime& local);
// The same for a Unix time (a file's modification time), in local time.
uint32_t SevenPlusFileTimestamp(std::time_t unixTime);

#pragma once
// 7PLUS v2.2 encoder and decoder, compatible with the files of the classic
// 7PLUS program: a file's bytes become the texts of its parts, the texts of
// all parts (in any order, with other text around them) become the file.
// Failures throw ESevenPlusError with an English message and leave no
// partial result. The stream forms read the file and hand out the decoded
// bytes one part at a time, so a large file is never held twice.
#include "transfer/core/SevenPlusError.h"
#include "transfer/core/SevenPlusFrame.h"
#include "transfer/core/SevenPlusLine.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

enum TSevenPlusLineSep { lsCRLF, lsLF, lsCR };

using TIntegerArray = std::vector<int32_t>;
using TBytesArray = std::vector<std::string>;

inline constexpr int32_t SevenPlusDefaultPartBytes = 8556;  // 138 code lines
inline constexpr int32_t SevenPlusMaxPartBytes = 31744;     // 512 code lines

struct TSevenPlusEncodeOptions {
  std::string FileName;          // gives the short name, the part-file base and the extended name
  int32_t MaxPartBytes = SevenPlusDefaultPartBytes;  // 0: one part up to 31744 bytes;
                                                     // above 50000: that minus 50000 parts
  // Footer time stamp as the classic program writes it: the file's
  // modification time packed the DOS way (SevenPlusFileTimestamp). Below 1:
  // the current local time.
  int64_t Timestamp = 0;
  TSevenPlusLineSep LineSep = lsCRLF;
  bool ExtendedName = true;      // extended-name line in part 1, "*" in every header
  int32_t PartCount = 0;         // above 0: about that many parts, before MaxPartBytes
  TIntegerArray PartList;        // not empty: only these part numbers are produced
  std::string Trailer;           // not empty: written after every footer, with a line end
};

struct TSevenPlusPart {
  std::string FileName;  // e.g. report.p01, one.7pl
  std::string Data;      // the part's text
};
using TSevenPlusPartArray = std::vector<TSevenPlusPart>;

struct TSevenPlusDecodeInput {
  std::string Name;  // only for messages
  std::string Data;  // text holding one part
};
using TSevenPlusDecodeInputArray = std::vector<TSevenPlusDecodeInput>;

struct TSevenPlusDecodeStats {
  int32_t TotalLines = 0;
  int32_t CorruptLines = 0;
  int32_t MissingLines = 0;
};

struct TSevenPlusDecodeResult {
  // The extended name, else the trimmed short name, exactly as the sending
  // station wrote it: untrusted. It may be empty, ".", "..", hold a path,
  // blanks only, NUL or escape bytes. Reduce it before it names a file.
  std::string FileName;
  std::string Data;
  int64_t Timestamp = 0;  // the footer's value (DOS date and time)
  bool HasTimestamp = false;
  TSevenPlusDecodeStats Stats;
};

struct TSevenPlusExtractedPart {
  std::string FileName;  // trimmed short name
  int32_t PartNumber = 0;
  int32_t PartCount = 0;
  std::string Data;      // header to footer, CR LF line ends
};
using TSevenPlusExtractedPartArray = std::vector<TSevenPlusExtractedPart>;

TSevenPlusEncodeOptions DefaultEncodeOptions();

// Lines per part and number of parts for a file of fileSize bytes; throws
// "SevenPlusEncode: too many parts (%d)" beyond 255 parts.
struct TSevenPlusPartSizing {
  int32_t LinesPerPart = 0;
  int32_t Parts = 0;
};
TSevenPlusPartSizing SevenPlusPartSizing(int64_t fileSize, int32_t maxPartBytes, int32_t partCount);

// The name written into the extended-name line: the file name without
// folder, cut to 60 bytes keeping its extension as the classic program does.
std::string SevenPlusExtendedName(std::string_view fileName);

TSevenPlusPartArray SevenPlusEncode(std::string_view data, const TSevenPlusEncodeOptions& options);

// Fills buf with the len file bytes from offset on; throws on failure.
using TSevenPlusReader = std::function<void(int64_t offset, char* buf, std::size_t len)>;
// Takes one finished part; its buffers are reused for the next part.
using TSevenPlusPartSink = std::function<void(const TSevenPlusPart& part)>;
// SevenPlusEncode for a file of fileSize bytes read part by part.
void SevenPlusEncodeStream(int64_t fileSize, const TSevenPlusReader& read,
                           const TSevenPlusEncodeOptions& options, const TSevenPlusPartSink& sink);

TSevenPlusDecodeResult SevenPlusDecode(const TSevenPlusDecodeInputArray& inputs);
// Takes the decoded file in order, at most one part's bytes at a time.
using TSevenPlusDataSink = std::function<void(std::string_view bytes)>;
// SevenPlusDecode handing the file to sink instead of result.Data (left
// empty). Every input is checked before the first byte goes out.
TSevenPlusDecodeResult SevenPlusDecodeStream(const TSevenPlusDecodeInputArray& inputs,
                                             const TSevenPlusDataSink& sink);

// Complete parts (header to footer) found in free text. A header ends the
// part before it: a part whose footer was lost is left out whole.
TSevenPlusExtractedPartArray ExtractSevenPlusParts(std::string_view text);

// The first CR or LF in [p, end), or end; eight bytes at a time (a 7PLUS
// line is 69 bytes: nine steps instead of 69 compares).
const char* SevenPlusFindLineEnd(const char* p, const char* end);

// Inside the unit's name: the terminal has a line splitter of its own.
namespace SevenPlus {
// Lines end at CR, LF or CR LF; the line end is not part of the line.
TBytesArray SplitLines(std::string_view text);
// Lines first..last, each followed by CR LF.
std::string JoinLines(const TBytesArray& lines, int32_t first, int32_t last);
}  // namespace SevenPlus

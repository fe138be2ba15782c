#include "transfer/core/SevenPlus.h"

#include <algorithm>
#include <array>
#include <bit>
#include <bitset>
#include <cstring>

namespace {

using TLineViews = std::vector<std::string_view>;

}  // namespace

const char* SevenPlusFindLineEnd(const char* p, const char* end) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr uint64_t Ones = 0x0101010101010101ull, Highs = 0x8080808080808080ull;
    constexpr uint64_t Cr = 0x0D * Ones, Lf = 0x0A * Ones;
    while (end - p >= 8) {
      uint64_t w;
      std::memcpy(&w, p, 8);
      const uint64_t a = w ^ Cr, b = w ^ Lf;
      // A byte that is zero in a or b sets its high bit; the lowest such
      // bit is exactly the first CR or LF.
      const uint64_t hit = ((a - Ones) & ~a & Highs) | ((b - Ones) & ~b & Highs);
      if (hit != 0) return p + (std::countr_zero(hit) >> 3);
      p += 8;
    }
  }
  while (p < end && *p != '\r' && *p != '\n') ++p;
  return p;
}

namespace {

const char* FindLineEnd(const char* p, const char* end) { return SevenPlusFindLineEnd(p, end); }

// Lines of a text one after the other: a line ends at CR, at LF, or at CR
// LF (one end); text after the last end is the last line.
struct TLineCursor {
  const char* P;
  const char* End;
  explicit TLineCursor(std::string_view text) : P(text.data()), End(text.data() + text.size()) {}
  bool Next(std::string_view& line) {
    if (P >= End) return false;
    const char* e = FindLineEnd(P, End);
    line = std::string_view(P, static_cast<std::size_t>(e - P));
    P = e;
    if (P < End) {
      ++P;
      if (*e == '\r' && P < End && *P == '\n') ++P;
    }
    return true;
  }
};

TLineViews SplitLineViews(std::string_view text) {
  TLineViews lines;
  TLineCursor cursor(text);
  for (std::string_view line; cursor.Next(line);) lines.push_back(line);
  return lines;
}

std::string_view LineEnd(TSevenPlusLineSep sep) {
  switch (sep) {
    case lsLF: return "\n";
    case lsCR: return "\r";
    case lsCRLF: break;
  }
  return "\r\n";
}

std::string Trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return std::string(s);
}

void AppendLine(std::string& out, const char* line, std::string_view end) {
  out.append(line, SevenPlusLineLength);
  out.append(end);
}

// Index of the first line from `from` on that is a valid header, or npos.
std::size_t FindHeader(const TLineViews& lines, std::size_t from, THeaderFields& fields) {
  for (std::size_t i = from; i < lines.size(); ++i)
    if (lines[i].size() == SevenPlusLineLength && ParseHeaderLine(lines[i], fields)) return i;
  return std::string_view::npos;
}

// The values a header announces must describe a file the parts can carry;
// otherwise the decoder would hand out zero-filled bytes as the file.
bool HeaderIsConsistent(const THeaderFields& h) {
  if (h.LineCount < 1 || h.LineCount > SevenPlusMaxPartLines || h.FileSize < 1) return false;
  const int64_t perPart = int64_t{h.LineCount} * int64_t{SevenPlusLineData};
  return int64_t{h.PartCount - 1} * perPart < h.FileSize &&
         h.FileSize <= int64_t{h.PartCount} * perPart;
}

bool SameTransfer(const THeaderFields& a, const THeaderFields& b) {
  return a.PartCount == b.PartCount && a.FileSize == b.FileSize && a.LineCount == b.LineCount &&
         a.ShortName == b.ShortName;
}

struct TPartInfo {
  bool Present = false;
  THeaderFields Header;
  std::string ExtName;
  std::string_view Lines;  // the text between the header (or extended name) and the footer
};

}  // namespace

TSevenPlusEncodeOptions DefaultEncodeOptions() { return TSevenPlusEncodeOptions{}; }

TSevenPlusPartSizing SevenPlusPartSizing(int64_t n, int32_t maxPartBytes, int32_t partCount) {
  if (n <= 0) throw ESevenPlusError("SevenPlusEncode: cannot encode zero-length file");
  int64_t b = maxPartBytes < 0 ? SevenPlusDefaultPartBytes : maxPartBytes;
  const int64_t codeLines = (n + 61) / 62;
  if (partCount > 0) {
    b = ((codeLines + partCount - 1) / partCount) * 62;
  } else if (b > 50000) {
    const int64_t k = b - 50000;
    b = ((codeLines + k - 1) / k) * 62;
  }
  if (b == 0 || n < b) b = n;
  if (b > SevenPlusMaxPartBytes) b = SevenPlusMaxPartBytes;
  const int64_t lines = (b + 61) / 62;
  const int64_t bytes = lines * 62;
  const int64_t parts = (n + bytes - 1) / bytes;
  if (parts > SevenPlusMaxParts)
    throw ESevenPlusError("SevenPlusEncode: too many parts (" + std::to_string(parts) + ")");
  return {static_cast<int32_t>(lines), static_cast<int32_t>(parts)};
}

std::string SevenPlusExtendedName(std::string_view fileName) {
  constexpr std::size_t Max = 60;
  std::string name = StripPath(fileName);
  if (name.size() <= Max) return name;
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || name.size() - dot >= Max) return name.substr(0, Max);
  return name.substr(0, Max - (name.size() - dot)) + name.substr(dot);
}

namespace {

// Everything the parts of one encoding share.
struct TEncodePlan {
  std::string_view End;
  int64_t Stamp = 0;
  std::string ShortName;
  std::string Base;
  std::string ExtName;
  int64_t Size = 0;
  int32_t LinesPerPart = 0;
  int32_t Parts = 0;
  int64_t PartBytes = 0;
};

TEncodePlan PlanEncoding(int64_t size, const TSevenPlusEncodeOptions& o) {
  if (size <= 0) throw ESevenPlusError("SevenPlusEncode: cannot encode zero-length file");
  TEncodePlan plan;
  plan.End = LineEnd(o.LineSep);
  plan.Stamp = o.Timestamp >= 1 ? o.Timestamp : SevenPlusDosTimestamp(SystemClock()->LocalNow());
  plan.ShortName = MakeShortFileName(o.FileName);
  plan.Base = BaseFileName(o.FileName);
  if (o.ExtendedName) plan.ExtName = SevenPlusExtendedName(o.FileName);
  plan.Size = size;
  const TSevenPlusPartSizing sizing = SevenPlusPartSizing(size, o.MaxPartBytes, o.PartCount);
  plan.LinesPerPart = sizing.LinesPerPart;
  plan.Parts = sizing.Parts;
  plan.PartBytes = int64_t{sizing.LinesPerPart} * 62;
  return plan;
}

bool PartWanted(const TSevenPlusEncodeOptions& o, int32_t p) {
  const auto& list = o.PartList;
  return list.empty() || std::find(list.begin(), list.end(), p) != list.end();
}

// Part p's text into out (cleared first, its capacity kept); bytes are the
// part's file bytes.
void EncodePart(const TEncodePlan& plan, const TSevenPlusEncodeOptions& o, int32_t p,
                const char* bytes, std::size_t len, std::string& out) {
  int64_t codeLines = plan.LinesPerPart;
  if (plan.Parts > 1 && p == plan.Parts) codeLines = (static_cast<int64_t>(len) + 61) / 62;
  codeLines = std::max<int64_t>(codeLines, 1);
  const std::string_view end = plan.End;
  const std::size_t stride = SevenPlusLineLength + end.size();

  out.clear();
  out.reserve(static_cast<std::size_t>(codeLines + 3) * stride + o.Trailer.size() + end.size());
  TSevenPlusLine line;
  BuildHeaderLine(line.data(), p, plan.Parts, plan.ShortName, static_cast<int32_t>(plan.Size),
                  static_cast<int32_t>((codeLines * 64) & 0xFFFF), plan.LinesPerPart,
                  o.ExtendedName);
  AppendLine(out, line.data(), end);
  if (p == 1 && o.ExtendedName) {
    BuildExtNameLine(line.data(), plan.ExtName);
    AppendLine(out, line.data(), end);
  }
  // Code lines are encoded in batches through a small buffer that stays in
  // the cache, then appended: the part text is written once, never filled.
  constexpr std::size_t Batch = 32;
  char buf[Batch * (SevenPlusLineLength + 2)];
  for (std::size_t j = 0; j < static_cast<std::size_t>(codeLines); j += Batch) {
    const std::size_t n = std::min<std::size_t>(Batch, static_cast<std::size_t>(codeLines) - j);
    const std::size_t from = std::min(len, j * 62);
    EncodeCodeLines(bytes + from, std::min(len - from, n * 62), static_cast<uint32_t>(j), n, buf,
                    stride);
    for (std::size_t k = 1; k <= n; ++k)
      std::copy(end.begin(), end.end(), buf + k * stride - end.size());
    out.append(buf, n * stride);
  }
  BuildFooterLine(line.data(), plan.ShortName, p, plan.Parts, plan.Stamp);
  AppendLine(out, line.data(), end);
  if (!o.Trailer.empty()) {
    out.append(o.Trailer);
    out.append(end);
  }
}

}  // namespace

TSevenPlusPartArray SevenPlusEncode(std::string_view data, const TSevenPlusEncodeOptions& o) {
  const TEncodePlan plan = PlanEncoding(static_cast<int64_t>(data.size()), o);
  TSevenPlusPartArray result;
  for (int32_t p = 1; p <= plan.Parts; ++p) {
    if (!PartWanted(o, p)) continue;
    const int64_t start = (p - 1) * plan.PartBytes;
    const int64_t stop = std::min(p * plan.PartBytes, plan.Size);
    TSevenPlusPart part{SevenPlusPartFileName(plan.Base, p, plan.Parts), {}};
    EncodePart(plan, o, p, data.data() + start, static_cast<std::size_t>(stop - start), part.Data);
    result.push_back(std::move(part));
  }
  return result;
}

void SevenPlusEncodeStream(int64_t fileSize, const TSevenPlusReader& read,
                           const TSevenPlusEncodeOptions& o, const TSevenPlusPartSink& sink) {
  const TEncodePlan plan = PlanEncoding(fileSize, o);
  std::string bytes;
  TSevenPlusPart part;
  for (int32_t p = 1; p <= plan.Parts; ++p) {
    if (!PartWanted(o, p)) continue;
    const int64_t start = (p - 1) * plan.PartBytes;
    const auto len = static_cast<std::size_t>(std::min(p * plan.PartBytes, plan.Size) - start);
    if (bytes.size() < len) bytes.resize(len);  // once: every later part fits
    read(start, bytes.data(), len);
    part.FileName = SevenPlusPartFileName(plan.Base, p, plan.Parts);
    EncodePart(plan, o, p, bytes.data(), len, part.Data);
    sink(part);
  }
}

namespace {

bool IsFooterCandidate(std::string_view line) {
  return line.size() == SevenPlusLineLength && line.compare(0, 9, " stop_7+.") == 0;
}

// Where one input's part lies: its header, the extended name and the text
// of its code lines, found in one pass over the input's lines.
void ScanPart(const TSevenPlusDecodeInput& input, TPartInfo& info, TSevenPlusDecodeResult& result) {
  const std::string_view text = input.Data;
  TLineCursor cursor(text);
  std::string_view line;
  bool found = false;
  while (!found && cursor.Next(line))
    found = line.size() == SevenPlusLineLength && ParseHeaderLine(line, info.Header);
  if (!found) throw ESevenPlusError(input.Name + ": no valid 7PLUS header found");
  THeaderFields& header = info.Header;

  const char* first = cursor.P;
  if (header.HasExtName && header.PartNumber == 1) {
    // A damaged extended-name line is dropped and the short name used,
    // rather than counting it as a corrupt code line and losing the file.
    TLineCursor peek = cursor;
    char scratch[SevenPlusLineData];
    uint32_t number = 0;
    if (peek.Next(line) &&
        (ParseExtNameLine(line, info.ExtName) || !DecodeCodeLine(line, scratch, number)))
      first = peek.P;
  }

  // The part ends before its last footer; text after it is not the part's.
  cursor.P = first;
  const char* footer = nullptr;
  const char* lastFull = nullptr;  // the last 69-byte line
  uint64_t stamp = 0;
  bool hasStamp = false;
  while (cursor.Next(line)) {
    if (line.size() != SevenPlusLineLength) continue;
    lastFull = line.data();
    uint64_t s = 0;
    bool has = false;
    if (IsFooterCandidate(line) && ParseFooterLine(line, s, has)) {
      footer = line.data();
      stamp = s;
      hasStamp = has;
    }
  }
  const char* end = text.data() + text.size();
  if (footer) {
    end = footer;
    if (hasStamp && !result.HasTimestamp) {
      result.Timestamp = static_cast<int64_t>(stamp);
      result.HasTimestamp = true;
    }
  } else if (lastFull) {
    // A footer whose checks fail still ends its part: the last 69-byte
    // line, when it is no code line, sits where the footer belongs and is
    // not counted as a lost code line.
    char scratch[SevenPlusLineData];
    uint32_t number = 0;
    if (!DecodeCodeLine(std::string_view(lastFull, SevenPlusLineLength), scratch, number)) end = lastFull;
  }
  info.Lines = std::string_view(first, static_cast<std::size_t>(std::max(end - first, std::ptrdiff_t{0})));
}

// Decodes every part straight to where its bytes belong: target(start,
// length) gives the place for a part's bytes, done(place, length) takes
// them once the part is in. Every input is checked before the first call.
TSevenPlusDecodeResult DecodeParts(const TSevenPlusDecodeInputArray& inputs,
                                   const std::function<char*(int64_t start, int64_t length)>& target,
                                   const std::function<void(const char*, int64_t)>& done,
                                   const std::function<void(int64_t fileSize, int64_t perPart)>& onSize) {
  if (inputs.empty()) throw ESevenPlusError("SevenPlusDecode: no input parts");
  TSevenPlusDecodeResult result;
  std::vector<TPartInfo> partInfo(SevenPlusMaxParts + 1);
  THeaderFields expected;

  for (const TSevenPlusDecodeInput& input : inputs) {
    TPartInfo info;
    ScanPart(input, info, result);
    const THeaderFields& header = info.Header;
    if (!HeaderIsConsistent(header)) throw ESevenPlusError(input.Name + ": invalid 7PLUS header");
    if (!expected.Valid) expected = header;
    else if (!SameTransfer(expected, header))
      throw ESevenPlusError(input.Name + ": header mismatch");
    if (header.PartNumber < 1 || header.PartNumber > SevenPlusMaxParts)
      throw ESevenPlusError("invalid part number " + std::to_string(header.PartNumber));
    info.Present = true;
    partInfo[header.PartNumber] = std::move(info);
  }

  const int32_t parts = expected.PartCount;
  for (int32_t p = 1; p <= parts; ++p)
    if (p > SevenPlusMaxParts || !partInfo[p].Present)
      throw ESevenPlusError("missing part " + std::to_string(p) + " of " + std::to_string(parts));

  const int64_t perPart = int64_t{partInfo[1].Header.LineCount} * int64_t{SevenPlusLineData};
  const int64_t size = expected.FileSize;
  onSize(size, perPart);
  TSevenPlusDecodeStats& stats = result.Stats;
  char decoded[SevenPlusLineData];
  for (int32_t p = 1; p <= parts; ++p) {
    const int64_t start = (p - 1) * perPart;
    const int64_t length = std::min(perPart, size - start);
    const int64_t codeLines = (length + 61) / 62;
    stats.TotalLines += static_cast<int32_t>(codeLines);
    char* const out = target(start, length);
    std::bitset<SevenPlusMaxLineNumber + 1> seen;
    TLineCursor cursor(partInfo[p].Lines);
    for (std::string_view line; cursor.Next(line);) {
      if (line.size() != SevenPlusLineLength) continue;
      uint32_t number = 0;
      if (!DecodeCodeLine(line, decoded, number)) {
        ++stats.CorruptLines;
        continue;
      }
      if (number > static_cast<uint32_t>(SevenPlusMaxLineNumber)) continue;
      seen.set(number);
      if (number < codeLines) {
        const int64_t off = int64_t{number} * 62;
        std::memcpy(out + off, decoded, static_cast<std::size_t>(std::min<int64_t>(62, length - off)));
      }
    }
    for (int64_t j = 0; j < codeLines; ++j) {
      if (seen.test(static_cast<std::size_t>(j))) continue;
      ++stats.MissingLines;
      const int64_t off = j * 62;
      std::memset(out + off, 0, static_cast<std::size_t>(std::min<int64_t>(62, length - off)));
    }
    done(out, length);
  }

  result.FileName =
      partInfo[1].ExtName.empty() ? Trimmed(partInfo[1].Header.ShortName) : partInfo[1].ExtName;
  return result;
}

}  // namespace

TSevenPlusDecodeResult SevenPlusDecodeStream(const TSevenPlusDecodeInputArray& inputs,
                                             const TSevenPlusDataSink& sink) {
  // One part's bytes at a time, in a buffer that every part reuses.
  std::string buffer;
  return DecodeParts(
      inputs, [&](int64_t, int64_t) { return buffer.data(); },
      [&](const char* bytes, int64_t length) { sink(std::string_view(bytes, static_cast<std::size_t>(length))); },
      [&](int64_t size, int64_t perPart) { buffer.resize(static_cast<std::size_t>(std::min(perPart, size))); });
}

TSevenPlusDecodeResult SevenPlusDecode(const TSevenPlusDecodeInputArray& inputs) {
  // The file is decoded in place: no part is copied a second time.
  std::string data;
  TSevenPlusDecodeResult result = DecodeParts(
      inputs, [&](int64_t start, int64_t) { return data.data() + start; }, [](const char*, int64_t) {},
      [&](int64_t size, int64_t) { data.resize(static_cast<std::size_t>(size)); });
  result.Data = std::move(data);
  return result;
}

TSevenPlusExtractedPartArray ExtractSevenPlusParts(std::string_view text) {
  TSevenPlusExtractedPartArray parts;
  const TLineViews views = SplitLineViews(text);
  std::size_t from = 0;
  for (;;) {
    THeaderFields header;
    std::size_t h = FindHeader(views, from, header);
    if (h == std::string_view::npos) break;
    std::size_t f = h + 1;
    uint64_t stamp = 0;
    bool hasStamp = false;
    for (; f < views.size(); ++f) {
      if (views[f].size() != SevenPlusLineLength) continue;
      if (ParseFooterLine(views[f], stamp, hasStamp)) break;
      THeaderFields next;
      if (ParseHeaderLine(views[f], next)) {  // the footer of part h was lost
        h = f;
        header = std::move(next);
      }
    }
    if (f >= views.size()) break;
    std::string data;
    for (std::size_t i = h; i <= f; ++i) {
      data += views[i];
      data += "\r\n";
    }
    parts.push_back(
        {Trimmed(header.ShortName), header.PartNumber, header.PartCount, std::move(data)});
    from = f + 1;
  }
  return parts;
}

TBytesArray SevenPlus::SplitLines(std::string_view text) {
  const TLineViews views = SplitLineViews(text);
  return TBytesArray(views.begin(), views.end());
}

std::string SevenPlus::JoinLines(const TBytesArray& lines, int32_t first, int32_t last) {
  std::string out;
  const int32_t lo = std::max(first, 0);
  const int32_t hi = std::min<int64_t>(last, static_cast<int64_t>(lines.size()) - 1);
  for (int32_t i = lo; i <= hi; ++i) {
    out += lines[static_cast<std::size_t>(i)];
    out += "\r\n";
  }
  return out;
}

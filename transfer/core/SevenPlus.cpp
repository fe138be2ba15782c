#include "transfer/core/SevenPlus.h"

#include <algorithm>
#include <array>
#include <bitset>

namespace {

using TLineViews = std::vector<std::string_view>;

TLineViews SplitLineViews(std::string_view text) {
  TLineViews lines;
  std::size_t begin = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\r' && c != '\n') continue;
    lines.push_back(text.substr(begin, i - begin));
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    begin = i + 1;
  }
  if (begin < text.size()) lines.push_back(text.substr(begin));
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
  TLineViews Lines;  // between the header (or extended name) and the footer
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

TSevenPlusPartArray SevenPlusEncode(std::string_view data, const TSevenPlusEncodeOptions& o) {
  if (data.empty()) throw ESevenPlusError("SevenPlusEncode: cannot encode zero-length file");
  const std::string_view end = LineEnd(o.LineSep);
  const int64_t stamp =
      o.Timestamp >= 1 ? o.Timestamp : SevenPlusDosTimestamp(SystemClock()->LocalNow());
  const std::string shortName = MakeShortFileName(o.FileName);
  const std::string base = BaseFileName(o.FileName);
  const int64_t n = static_cast<int64_t>(data.size());
  const auto [linesPerPart, parts] = SevenPlusPartSizing(n, o.MaxPartBytes, o.PartCount);
  const int64_t partBytes = int64_t{linesPerPart} * 62;

  TSevenPlusPartArray result;
  TSevenPlusLine line;
  for (int32_t p = 1; p <= parts; ++p) {
    const auto& list = o.PartList;
    if (!list.empty() && std::find(list.begin(), list.end(), p) == list.end()) continue;
    const int64_t start = (p - 1) * partBytes;
    const int64_t stop = std::min(p * partBytes, n);
    int64_t codeLines = linesPerPart;
    if (parts > 1 && p == parts) codeLines = (stop - start + 61) / 62;
    codeLines = std::max<int64_t>(codeLines, 1);

    std::string text;
    text.reserve(static_cast<std::size_t>(codeLines + 3) * (SevenPlusLineLength + end.size()) +
                 o.Trailer.size() + end.size());
    BuildHeaderLine(line.data(), p, parts, shortName, static_cast<int32_t>(n),
                    static_cast<int32_t>((codeLines * 64) & 0xFFFF), linesPerPart, o.ExtendedName);
    AppendLine(text, line.data(), end);
    if (p == 1 && o.ExtendedName) {
      BuildExtNameLine(line.data(), StripPath(o.FileName));
      AppendLine(text, line.data(), end);
    }
    const std::size_t stride = SevenPlusLineLength + end.size();
    const std::size_t at = text.size();
    text.resize(at + static_cast<std::size_t>(codeLines) * stride);
    EncodeCodeLines(data.data() + start, static_cast<std::size_t>(stop - start), 0,
                    static_cast<std::size_t>(codeLines), text.data() + at, stride);
    for (std::size_t j = 1; j <= static_cast<std::size_t>(codeLines); ++j)
      std::copy(end.begin(), end.end(), text.data() + at + j * stride - end.size());
    BuildFooterLine(line.data(), shortName, p, parts, stamp);
    AppendLine(text, line.data(), end);
    if (!o.Trailer.empty()) {
      text.append(o.Trailer);
      text.append(end);
    }
    result.push_back({SevenPlusPartFileName(base, p, parts), std::move(text)});
  }
  return result;
}

TSevenPlusDecodeResult SevenPlusDecode(const TSevenPlusDecodeInputArray& inputs) {
  if (inputs.empty()) throw ESevenPlusError("SevenPlusDecode: no input parts");
  TSevenPlusDecodeResult result;
  std::vector<TPartInfo> partInfo(SevenPlusMaxParts + 1);
  THeaderFields expected;

  for (const TSevenPlusDecodeInput& input : inputs) {
    const TLineViews lines = SplitLineViews(input.Data);
    THeaderFields header;
    const std::size_t h = FindHeader(lines, 0, header);
    if (h == std::string_view::npos)
      throw ESevenPlusError(input.Name + ": no valid 7PLUS header found");
    if (!HeaderIsConsistent(header)) throw ESevenPlusError(input.Name + ": invalid 7PLUS header");
    if (!expected.Valid) expected = header;
    else if (!SameTransfer(expected, header))
      throw ESevenPlusError(input.Name + ": header mismatch");

    std::size_t first = h + 1;
    std::string extName;
    if (header.HasExtName && header.PartNumber == 1 && first < lines.size()) {
      // A damaged extended-name line is dropped and the short name used,
      // rather than counting it as a corrupt code line and losing the file.
      char scratch[SevenPlusLineData];
      uint32_t number = 0;
      if (ParseExtNameLine(lines[first], extName) ||
          !DecodeCodeLine(lines[first], scratch, number))
        ++first;
    }

    std::size_t last = lines.size();  // one past the part's last code line
    for (std::size_t i = lines.size(); i > first; --i) {
      uint64_t stamp = 0;
      bool hasStamp = false;
      if (lines[i - 1].size() == SevenPlusLineLength &&
          ParseFooterLine(lines[i - 1], stamp, hasStamp)) {
        last = i - 1;
        if (hasStamp && !result.HasTimestamp) {
          result.Timestamp = static_cast<int64_t>(stamp);
          result.HasTimestamp = true;
        }
        break;
      }
    }

    if (header.PartNumber < 1 || header.PartNumber > SevenPlusMaxParts)
      throw ESevenPlusError("invalid part number " + std::to_string(header.PartNumber));
    TPartInfo& info = partInfo[header.PartNumber];
    info.Present = true;
    info.Header = header;
    info.ExtName = std::move(extName);
    info.Lines.assign(lines.begin() + static_cast<std::ptrdiff_t>(first),
                      lines.begin() + static_cast<std::ptrdiff_t>(last));
  }

  const int32_t parts = expected.PartCount;
  for (int32_t p = 1; p <= parts; ++p)
    if (p > SevenPlusMaxParts || !partInfo[p].Present)
      throw ESevenPlusError("missing part " + std::to_string(p) + " of " + std::to_string(parts));

  const int64_t perPart = int64_t{partInfo[1].Header.LineCount} * int64_t{SevenPlusLineData};
  const int64_t size = expected.FileSize;
  std::string data(static_cast<std::size_t>(size), '\0');
  TSevenPlusDecodeStats& stats = result.Stats;
  char decoded[SevenPlusLineData];
  for (int32_t p = 1; p <= parts; ++p) {
    const int64_t start = (p - 1) * perPart;
    const int64_t length = std::min(perPart, size - start);
    const int64_t codeLines = (length + 61) / 62;
    stats.TotalLines += static_cast<int32_t>(codeLines);
    std::bitset<SevenPlusMaxLineNumber + 1> seen;
    for (std::string_view line : partInfo[p].Lines) {
      if (line.size() != SevenPlusLineLength) continue;
      uint32_t number = 0;
      if (!DecodeCodeLine(line, decoded, number)) {
        ++stats.CorruptLines;
        continue;
      }
      if (number > static_cast<uint32_t>(SevenPlusMaxLineNumber)) continue;
      seen.set(number);
      if (number < codeLines) {
        const int64_t off = start + int64_t{number} * 62;
        std::copy_n(decoded, std::min<int64_t>(62, size - off), data.begin() + off);
      }
    }
    for (int64_t j = 0; j < codeLines; ++j)
      if (!seen.test(static_cast<std::size_t>(j))) ++stats.MissingLines;
  }

  result.Data = std::move(data);
  result.FileName =
      partInfo[1].ExtName.empty() ? Trimmed(partInfo[1].Header.ShortName) : partInfo[1].ExtName;
  return result;
}

TSevenPlusExtractedPartArray ExtractSevenPlusParts(std::string_view text) {
  TSevenPlusExtractedPartArray parts;
  const TLineViews views = SplitLineViews(text);
  std::size_t from = 0;
  for (;;) {
    THeaderFields header;
    const std::size_t h = FindHeader(views, from, header);
    if (h == std::string_view::npos) break;
    std::size_t f = h + 1;
    uint64_t stamp = 0;
    bool hasStamp = false;
    while (f < views.size() &&
           !(views[f].size() == SevenPlusLineLength && ParseFooterLine(views[f], stamp, hasStamp)))
      ++f;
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

TBytesArray SplitLines(std::string_view text) {
  const TLineViews views = SplitLineViews(text);
  return TBytesArray(views.begin(), views.end());
}

std::string JoinLines(const TBytesArray& lines, int32_t first, int32_t last) {
  std::string out;
  const int32_t lo = std::max(first, 0);
  const int32_t hi = std::min<int64_t>(last, static_cast<int64_t>(lines.size()) - 1);
  for (int32_t i = lo; i <= hi; ++i) {
    out += lines[static_cast<std::size_t>(i)];
    out += "\r\n";
  }
  return out;
}

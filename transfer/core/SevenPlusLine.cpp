#include "transfer/core/SevenPlusLine.h"

#include <cstring>

namespace {

constexpr uint32_t Mask31 = 0x7FFFFFFFu;

inline uint8_t Byte(const char* p, std::size_t i) { return static_cast<uint8_t>(p[i]); }

// One half line: 31 bytes read as 248 bits, most significant bit first, cut
// into eight 31-bit numbers, each written as four base-216 digits, least
// significant first.
void EncodeHalf(const uint8_t* in, char* out) {
  uint64_t acc = 0;
  int bits = 0;
  int k = 0;
  for (int i = 0; i < 31; ++i) {
    acc = (acc << 8) | in[i];
    bits += 8;
    if (bits >= 31) {
      bits -= 31;
      uint32_t v = static_cast<uint32_t>(acc >> bits) & Mask31;
      char* o = out + 4 * k++;
      o[0] = static_cast<char>(SevenPlusCodeChars[v % 216]);
      v /= 216;
      o[1] = static_cast<char>(SevenPlusCodeChars[v % 216]);
      v /= 216;
      o[2] = static_cast<char>(SevenPlusCodeChars[v % 216]);
      o[3] = static_cast<char>(SevenPlusCodeChars[v / 216]);
    }
  }
}

// The inverse of EncodeHalf; false on a byte outside the code.
bool DecodeHalf(const char* in, uint8_t* out) {
  uint64_t acc = 0;
  int bits = 0;
  int n = 0;
  for (int k = 0; k < 8; ++k) {
    const char* g = in + 4 * k;
    const uint32_t d0 = SevenPlusCodeValues[Byte(g, 0)], d1 = SevenPlusCodeValues[Byte(g, 1)],
                   d2 = SevenPlusCodeValues[Byte(g, 2)], d3 = SevenPlusCodeValues[Byte(g, 3)];
    if ((d0 == 255) | (d1 == 255) | (d2 == 255) | (d3 == 255)) return false;
    const uint32_t v = ((d3 * 216 + d2) * 216 + d1) * 216 + d0;
    acc = (acc << 31) | (v & Mask31);
    bits += 31;
    while (bits >= 8) {
      bits -= 8;
      out[n++] = static_cast<uint8_t>(acc >> bits);
    }
  }
  return true;
}

}  // namespace

uint16_t DataCrc14(const char* line) {
  uint16_t crc = 0;
  for (int i = 0; i < 64; ++i) crc = CrcStep(crc, Byte(line, i));
  return crc & 0x3FFF;
}

namespace {
void LineCrcChars(const char* line, char& c67, char& c68) {
  uint16_t crc = 0;
  for (int i = 66; i >= 0; --i) crc = CrcStep(crc, Byte(line, i));
  const unsigned v = crc & 0x7FFF;
  c67 = static_cast<char>(SevenPlusCodeChars[v % 216]);
  c68 = static_cast<char>(SevenPlusCodeChars[v / 216]);
}

// Position of the marker 0xB0 0xB1, or -1. The check character four bytes
// after it must still lie inside the line, so the search stops at 64.
int FindMarker(const char* line) {
  for (int i = 0; i + 4 < static_cast<int>(SevenPlusLineLength); ++i)
    if (Byte(line, i) == 0xB0 && Byte(line, i + 1) == 0xB1) return i;
  return -1;
}

unsigned HeaderCheckValue(const char* line, int marker) {
  uint16_t crc = 0;
  for (int i = 0; i <= marker + 3; ++i) crc = CrcStep(crc, Byte(line, i));
  return crc % 216;
}
}  // namespace

void SetLineCrc(char* line) { LineCrcChars(line, line[67], line[68]); }

bool CheckLineCrc(std::string_view line) {
  if (line.size() != SevenPlusLineLength) return false;
  char a = 0, b = 0;
  LineCrcChars(line.data(), a, b);
  return a == line[67] && b == line[68];
}

int HeaderCheckChar(char* line, bool write) {
  if (!write) return HeaderCheckChar(std::string_view(line, SevenPlusLineLength));
  const int i = FindMarker(line);
  if (i < 0) return 0;
  line[i + 4] = static_cast<char>(SevenPlusCodeChars[HeaderCheckValue(line, i)]);
  return 1;
}

int HeaderCheckChar(std::string_view line) {
  if (line.size() != SevenPlusLineLength) return 0;
  const int i = FindMarker(line.data());
  if (i < 0) return 0;
  return SevenPlusCodeValues[Byte(line.data(), i + 4)] == HeaderCheckValue(line.data(), i) ? 1 : 0;
}

namespace {
void EncodeData(const char* data, std::size_t len, char* out) {
  uint8_t buf[SevenPlusLineData] = {};
  if (len > SevenPlusLineData) len = SevenPlusLineData;
  if (len > 0) std::memcpy(buf, data, len);
  EncodeHalf(buf, out);
  EncodeHalf(buf + 31, out + 32);
}

void WriteLineNumber(char* out, uint32_t lineNumber, uint16_t crc14) {
  const uint32_t a = ((lineNumber & 0x1FF) << 14) | crc14;
  out[64] = static_cast<char>(SevenPlusCodeChars[a % 216]);
  out[65] = static_cast<char>(SevenPlusCodeChars[(a / 216) % 216]);
  out[66] = static_cast<char>(SevenPlusCodeChars[a / 46656]);
}

// Both checks of two lines at once: the two CRC chains are independent, so
// the processor overlaps their table look-ups.
void FinishLinePair(char* a, uint32_t numberA, char* b, uint32_t numberB) {
  uint16_t ca = 0, cb = 0;
  for (int i = 0; i < 64; ++i) {
    ca = CrcStep(ca, Byte(a, i));
    cb = CrcStep(cb, Byte(b, i));
  }
  WriteLineNumber(a, numberA, ca & 0x3FFF);
  WriteLineNumber(b, numberB, cb & 0x3FFF);
  ca = cb = 0;
  for (int i = 66; i >= 0; --i) {
    ca = CrcStep(ca, Byte(a, i));
    cb = CrcStep(cb, Byte(b, i));
  }
  a[67] = static_cast<char>(SevenPlusCodeChars[(ca & 0x7FFF) % 216]);
  a[68] = static_cast<char>(SevenPlusCodeChars[(ca & 0x7FFF) / 216]);
  b[67] = static_cast<char>(SevenPlusCodeChars[(cb & 0x7FFF) % 216]);
  b[68] = static_cast<char>(SevenPlusCodeChars[(cb & 0x7FFF) / 216]);
}
}  // namespace

void EncodeCodeLine(const char* data, std::size_t len, uint32_t lineNumber, char* out) {
  EncodeData(data, len, out);
  WriteLineNumber(out, lineNumber, DataCrc14(out));
  SetLineCrc(out);
}

void EncodeCodeLines(const char* data, std::size_t len, uint32_t firstNumber, std::size_t count,
                     char* out, std::size_t stride) {
  auto lineData = [&](std::size_t k, char* o) {
    const std::size_t off = k * SevenPlusLineData;
    EncodeData(data + (off < len ? off : 0), off < len ? len - off : 0, o);
  };
  std::size_t k = 0;
  for (; k + 1 < count; k += 2) {
    char* a = out + k * stride;
    char* b = a + stride;
    lineData(k, a);
    lineData(k + 1, b);
    FinishLinePair(a, firstNumber + static_cast<uint32_t>(k), b,
                   firstNumber + static_cast<uint32_t>(k + 1));
  }
  if (k < count) {
    const std::size_t off = k * SevenPlusLineData;
    EncodeCodeLine(data + (off < len ? off : 0), off < len ? len - off : 0,
                   firstNumber + static_cast<uint32_t>(k), out + k * stride);
  }
}

TSevenPlusLine EncodeCodeLine(std::string_view data, uint32_t lineNumber) {
  TSevenPlusLine line{};
  EncodeCodeLine(data.data(), data.size(), lineNumber, line.data());
  return line;
}

bool DecodeLineNumber(std::string_view line, uint32_t& lineNumber, uint32_t& check) {
  lineNumber = check = 0;
  if (line.size() < 67) return false;
  const uint32_t v0 = SevenPlusCodeValues[Byte(line.data(), 64)];
  const uint32_t v1 = SevenPlusCodeValues[Byte(line.data(), 65)];
  const uint32_t v2 = SevenPlusCodeValues[Byte(line.data(), 66)];
  const uint32_t a = v0 + v1 * 216 + v2 * 46656;
  lineNumber = a >> 14;
  check = a & 0x3FFF;
  return v0 != 255 && v1 != 255 && v2 != 255;
}

bool DecodeCodeLine(std::string_view line, char* data, uint32_t& lineNumber) {
  lineNumber = 0;
  if (line.size() != SevenPlusLineLength) return false;
  uint8_t buf[SevenPlusLineData];
  if (!DecodeHalf(line.data(), buf) || !DecodeHalf(line.data() + 32, buf + 31)) return false;
  uint32_t number = 0, check = 0;
  if (!DecodeLineNumber(line, number, check)) return false;
  if (DataCrc14(line.data()) != check) return false;
  std::memcpy(data, buf, SevenPlusLineData);
  lineNumber = number;
  return true;
}

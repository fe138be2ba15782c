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

// Big-endian bytes of v into out[0..15].
inline void StoreBigEndian128(unsigned __int128 v, uint8_t* out) {
  const uint64_t hi = __builtin_bswap64(static_cast<uint64_t>(v >> 64));
  const uint64_t lo = __builtin_bswap64(static_cast<uint64_t>(v));
  std::memcpy(out, &hi, 8);
  std::memcpy(out + 8, &lo, 8);
}

// Two code characters at once: PairValues[first | second << 8] is
// first's digit + 216 * second's, or 0xFFFF when either is no code
// character (valid values stay below 46656).
struct TPairTable {
  uint16_t Value[65536]{};
};
constexpr TPairTable BuildPairTable() {
  TPairTable t;
  for (unsigned i = 0; i < 65536; ++i) {
    const unsigned lo = SevenPlusCodeValues[i & 0xFF], hi = SevenPlusCodeValues[i >> 8];
    t.Value[i] = lo == 255 || hi == 255 ? 0xFFFF : static_cast<uint16_t>(lo + 216 * hi);
  }
  return t;
}
constexpr TPairTable PairValues = BuildPairTable();

inline uint32_t Pair(const char* g) { return PairValues.Value[Byte(g, 0) | (Byte(g, 1) << 8)]; }

// The inverse of EncodeHalf; false on a byte outside the code.
bool DecodeHalf(const char* in, uint8_t* out) {
  uint32_t v[8];
  uint32_t bad = 0;
  for (int k = 0; k < 8; ++k) {
    const char* g = in + 4 * k;
    const uint32_t lo = Pair(g), hi = Pair(g + 2);
    bad |= (lo + 1) | (hi + 1);  // bit 16 only for 0xFFFF
    v[k] = (hi * 46656 + lo) & Mask31;
  }
  if (bad & 0x10000) return false;
  // The eight 31-bit numbers are 248 bits, most significant first: the
  // first four (124 bits) give bytes 0..14 and the top half of byte 15,
  // the low four bits of those and the last four numbers bytes 15..30.
  using U128 = unsigned __int128;
  const U128 a = (U128{v[0]} << 93) | (U128{v[1]} << 62) | (U128{v[2]} << 31) | v[3];
  const U128 b = (U128{v[4]} << 93) | (U128{v[5]} << 62) | (U128{v[6]} << 31) | v[7];
  StoreBigEndian128(a << 4, out);
  StoreBigEndian128(((a & 0xF) << 124) | b, out + 15);
  return true;
}

}  // namespace

namespace {

// The checksum step is linear: with M(c) = CrcStep(c, 0), a byte b < 256
// gives M(b) = b << 8, so two bytes w = (b0 << 8) | b1 move the register to
// M²(crc) ^ w, and eight bytes to M⁸(crc) ^ M⁶(w0) ^ M⁴(w1) ^ M²(w2) ^ w3.
// M^k of a 16-bit value is the XOR of its two bytes' entries below. The
// chain then takes eight steps per code line instead of 64, and the look-ups
// of the words are off it.
struct TSliceTables {
  // [0]: M², [1]: M⁴, [2]: M⁶, [3]: M⁸; High for the upper byte, Low the lower.
  uint16_t High[4][256]{};
  uint16_t Low[4][256]{};
};

constexpr uint16_t PowerOfM(uint16_t c, int k) {
  for (int i = 0; i < k; ++i) c = CrcStep(c, 0);
  return c;
}

constexpr TSliceTables BuildSliceTables() {
  TSliceTables t;
  for (int k = 0; k < 4; ++k)
    for (unsigned x = 0; x < 256; ++x) {
      t.High[k][x] = PowerOfM(static_cast<uint16_t>(x << 8), 2 * (k + 1));
      t.Low[k][x] = PowerOfM(static_cast<uint16_t>(x), 2 * (k + 1));
    }
  return t;
}

constexpr TSliceTables Slices = BuildSliceTables();

inline uint32_t Apply(int k, uint32_t v) { return Slices.High[k][v >> 8] ^ Slices.Low[k][v & 0xFF]; }

}  // namespace

uint16_t DataCrc14(const char* line) {
  const auto* p = reinterpret_cast<const uint8_t*>(line);
  uint32_t crc = 0;
  for (int i = 0; i < 64; i += 8, p += 8) {
    const uint32_t w0 = (uint32_t{p[0]} << 8) | p[1], w1 = (uint32_t{p[2]} << 8) | p[3],
                   w2 = (uint32_t{p[4]} << 8) | p[5], w3 = (uint32_t{p[6]} << 8) | p[7];
    const uint32_t data = Apply(2, w0) ^ Apply(1, w1) ^ Apply(0, w2) ^ w3;
    crc = Apply(3, crc) ^ data;
  }
  return static_cast<uint16_t>(crc & 0x3FFF);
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
  uint32_t number = 0, check = 0;
  if (!DecodeLineNumber(line, number, check)) return false;
  if (DataCrc14(line.data()) != check) return false;
  uint8_t buf[SevenPlusLineData];
  if (!DecodeHalf(line.data(), buf) || !DecodeHalf(line.data() + 32, buf + 31)) return false;
  std::memcpy(data, buf, SevenPlusLineData);
  lineNumber = number;
  return true;
}

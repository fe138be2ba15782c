#pragma once
// The AutoBin wire elements: the CRC, the DOS date field, the header line a
// sender announces a file with and how a receiver reads it, and the unique
// name a received file is stored under. Pure functions, no state of their
// own, no Qt.
#include "common/Clock.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Continues an AutoBin CRC over data: every byte enters the 16-bit register
// at its low end (crc := ((crc << 8) | b) ^ T[crc >> 8], polynomial 0x1021,
// no reflection, no final XOR). A whole file starts with 0; "abc" gives 7908.
uint16_t AutoBinCrc16(uint16_t crc, std::string_view data);
uint16_t AutoBinCrc16(uint16_t crc, const std::vector<uint8_t>& data);
uint16_t AutoBinCrc16(uint16_t crc, const void* data, size_t count);

// CRC (start 0) of everything an open descriptor holds, read from offset 0 in
// blocks of 8192 bytes until a read returns nothing. ok (when given) is false
// when a read failed; size (when given) gets the bytes read.
uint16_t AutoBinCrc16Stream(int fd, bool* ok = nullptr, int64_t* size = nullptr);

// Date-time as days since 1899-12-30 with the time of day as the fraction.
double DateTimeFromLocal(const TLocalTime& t);
// The last-modification time of a file in local time; -1.0 when it does not
// exist. The Fd form takes it from an open descriptor.
double AutoBinFileDate(const std::string& fileName);
double AutoBinFileDateFd(int fd);
// The DOS packed date (high word) and time (low word); years are clamped to
// 1980..2107, seconds halved.
uint32_t DateTimeToDosDateTime(double value);

// "#BIN#" size "#|" crc "#$" DOS date as 8 upper-case hex digits "#" name,
// with a..z of the name turned upper case.
std::string FormatAutoBinHeader(int64_t size, uint16_t crc, uint32_t dosDate, std::string_view name);
// The header line of a file (without line ends); empty when the file does
// not exist or cannot be opened or read. The file is opened once, without
// following a link, and must be a regular file.
std::string BuildAutoBinHeader(const std::string& fileName);

// What a receiver reads from one received piece (nothing is carried over
// between pieces).
struct TAutoBinHeader {
  bool Found = false;        // "#BIN#" and the three "#" behind it are there
  bool Valid = false;        // Size >= 0 (an empty file too) and a usable name
  int64_t Size = -1;         // -1 when the size field is no number
  uint16_t Crc = 0;          // low 16 bits of the CRC field, 0 when no number
  std::string Name;          // run of letters, digits, ".", "_", "-"
  std::string Candidate;     // at most 200 bytes from "#BIN#" on
  size_t Start = 0;          // offset of "#BIN#" in the piece
  size_t RestStart = 0;      // offset in the piece right after the name
};

inline constexpr size_t kAutoBinCandidateMax = 200;

// Reads the first header of a piece. Found is false when there is no
// "#BIN#" or one of its three "#" is missing. A name that is empty or only
// dots is not valid: it would name the folder itself or its parent.
TAutoBinHeader ReadAutoBinHeader(std::string_view piece);

// A path in dir whose name does not exist there yet (exists decides): name,
// then base_1 + ext up to base_9999 + ext, then base_ + the local time as
// yyyymmdd_hhnnss + ext. ext is from the last "." on, none when the only dot
// is the first byte. The Candidates form lists them in that order, the
// date-time one last, for callers that create the file exclusively.
std::string UniqueFileName(const std::string& dir, const std::string& name, const TLocalTime& now,
                           const std::function<bool(const std::string&)>& exists);
std::string UniqueFileName(const std::string& dir, const std::string& name);
std::string AutoBinNameCandidate(const std::string& dir, const std::string& name, int n, const TLocalTime& now);
inline constexpr int kAutoBinLastNumbered = 9999;

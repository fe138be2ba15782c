#pragma once
// The files of AutoBin: the file a send reads, opened once and safely, and
// the file a reception creates. A received file never replaces anything:
// its final name is reserved at the start by creating it exclusively (no
// link followed), the data go to a temporary file beside it, and only a
// matching CRC moves them over the reservation.
#include "common/Clock.h"
#include "common/UniqueFd.h"
#include "transfer/core/AutoBinState.h"

#include <cstdint>
#include <string>

enum class TSendOpen { Ok, Missing, Unreadable };

struct TSendFile {
  TUniqueFd Fd;
  int64_t Size = 0;
  uint16_t Crc = 0;
  std::string Header;  // the header line, without line ends
};

// Opens path for reading without following a link; it must be a regular
// file. Size, CRC and date come from that one descriptor.
TSendOpen OpenSendFile(const std::string& path, TSendFile& out);

// The file a remote station may ask for: name must be a plain name of a
// regular file directly inside folder (no "/", no "..", no link). Returns
// the full path, or "" when the name would leave the folder.
std::string AutoBinDirFile(const std::string& folder, const std::string& name);

// Reserves a unique name for name in dir and opens the temporary file.
// Fills rec.FileName, rec.TempName, rec.Stream and the placeholder's
// identity. false with *error (the system's reason in German) on failure:
// nothing is left behind, and rec.FileName names the file that could not
// be made.
bool CreateReceiveTarget(const std::string& dir, const std::string& name, const TLocalTime& now,
                         TAutobinReceive& rec, std::string* error);

// Moves the data to the final name (only over our own placeholder; when
// that was replaced, to the next free name, which then is rec.FileName).
bool CommitReceiveTarget(TAutobinReceive& rec, const TLocalTime& now, std::string* error);

// Removes the temporary file and our placeholder; nothing else.
void DiscardReceiveTarget(TAutobinReceive& rec);

// Writes all of data; false with *error (in German) when fewer bytes went out.
bool WriteAll(int fd, const char* data, size_t n, std::string* error);

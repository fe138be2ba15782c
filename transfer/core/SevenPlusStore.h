#pragma once
// Where received 7PLUS files land. Names come from the sending station, so
// they are reduced to one plain entry of the 7PLUS folder before use, and
// every file is written to a temporary file first and moved into place.
// Nothing in the folder is ever replaced (the operator's own files live
// there too): a name that is taken gives "name_1.ext", "name_2.ext", ... as
// AutoBin reception does; a link at a name counts as taken, never followed.
#include "common/StationStoreBudget.h"
#include "transfer/core/SevenPlus.h"

#include <string>
#include <string_view>
#include <vector>

// Asked before each file is written for the station on Channel (driver's)
// and told what it took; after a refusal Refused says why and nothing more
// is written. No gate: nothing is asked.
struct TSevenPlusStoreAsk {
  IStationStoreGate* Gate = nullptr;
  int32_t Channel = 0;
  TStoreVerdict Refused = TStoreVerdict::Ok;
  std::string Station;
};

// The part after the last "/" or "\"; "" (refused) when that is empty,
// blanks only, "." or "..", or holds a control byte (below 0x20, 0x7F).
std::string ReduceSevenPlusFileName(std::string_view name);

// Writes data as folder/name (name reduced first) or, when that is taken,
// under the next free name. On success *path is the file written; on
// failure *error says why.
bool SaveSevenPlusFile(const std::string& folder, std::string_view name, std::string_view data,
                       std::string& path, std::string& error, TSevenPlusStoreAsk* ask = nullptr);

// Writes each part as folder/part.FileName (names reduced the same way), so
// that an incomplete transfer can be decoded later with the missing parts
// added. Returns the names written (each the next free one, as above);
// *error holds the first failure.
std::vector<std::string> SaveSevenPlusPartFiles(const std::string& folder,
                                                const TSevenPlusPartArray& parts,
                                                std::string& error, TSevenPlusStoreAsk* ask = nullptr);

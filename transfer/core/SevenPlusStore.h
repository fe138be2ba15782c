#pragma once
// Where received 7PLUS files land. Names come from the sending station, so
// they are reduced to one plain entry of the 7PLUS folder before use, and
// every file is written to a temporary file first and renamed into place
// (a link already standing at the name is replaced, never followed).
#include "transfer/core/SevenPlus.h"

#include <string>
#include <string_view>
#include <vector>

// The part after the last "/" or "\"; "" (refused) when that is empty,
// blanks only, "." or "..", or holds a control byte (below 0x20, 0x7F).
std::string ReduceSevenPlusFileName(std::string_view name);

// Writes data as folder/name (name reduced first, an older file of that name
// replaced). On success *path is the file written; on failure *error says why.
bool SaveSevenPlusFile(const std::string& folder, std::string_view name, std::string_view data,
                       std::string& path, std::string& error);

// Writes each part as folder/part.FileName (names reduced the same way), so
// that an incomplete transfer can be decoded later with the missing parts
// added. Returns the names written; *error holds the first failure.
std::vector<std::string> SaveSevenPlusPartFiles(const std::string& folder,
                                                const TSevenPlusPartArray& parts,
                                                std::string& error);

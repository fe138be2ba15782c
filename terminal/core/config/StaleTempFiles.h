#pragma once
// What an interrupted atomic write leaves behind: the temporary file next
// to its target ("settings.ini.tmpAb12Cd"), never renamed. Only names of
// exactly that pattern are taken, and only while this instance holds the
// lock, so no write still running can lose its file.
#include <string>

// Removes folder/<fileName>.tmpXXXXXX (six letters or digits) entries that
// are regular files; returns how many went.
int RemoveStaleTempFiles(const std::string& folder, const std::string& fileName);

// The program's own: settings.ini in DataDir and qso.json in SaveDir.
void RemoveOwnStaleTempFiles();

#pragma once
// What an interrupted atomic write leaves behind: the temporary file next
// to its target ("settings.ini.tmpAb12Cd"), never renamed. Only names of
// exactly that pattern are taken, and only while this instance holds the
// lock, so no write still running can lose its file.
#include <string>

// Removes folder/<fileName>.tmpXXXXXX (six letters or digits) entries that
// are regular files; returns how many went.
int RemoveStaleTempFiles(const std::string& folder, const std::string& fileName);

// What an AutoBin reception cut short by a crash leaves in its folder: the
// hidden data file ".NAME.XXXXXX.part" (".autobin.XXXXXX.part" for a long
// name) and the empty file that reserved NAME. The .part files of that
// pattern go, and NAME only when it is an empty regular file and such a
// .part file stood beside it (anything else at NAME is somebody's file).
// Returns how many entries went.
int RemoveStaleAutoBinFiles(const std::string& folder);

// The program's own: settings.ini in DataDir, qso.json in SaveDir and the
// AutoBin leftovers in AutoBinDir.
void RemoveOwnStaleTempFiles();

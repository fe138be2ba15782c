#pragma once
// What an interrupted atomic write leaves behind: the temporary file next
// to its target ("settings.ini.tmpAb12Cd"), never renamed. Only names of
// exactly that pattern, for targets the program itself writes in that
// folder, are taken, and only while this instance holds the lock, so no
// write still running can lose its file. Each one removed is named, so a
// kill that cost a write is not passed over in silence.
#include <functional>
#include <string>
#include <vector>

// Removes folder/<target>.tmpXXXXXX (six letters or digits) entries that
// are regular files, for every target that ours accepts; returns the
// monitor lines that name what went.
std::vector<std::string> RemoveStaleTempFiles(const std::string& folder,
                                              const std::function<bool(const std::string& target)>& ours);

// What an AutoBin reception cut short by a crash leaves in its folder: the
// hidden data file ".NAME.XXXXXX.part" (".autobin.XXXXXX.part" for a long
// name) and the empty file that reserved NAME. The .part files of that
// pattern go, and NAME only when it is an empty regular file and such a
// .part file stood beside it (anything else at NAME is somebody's file).
// Returns the monitor lines that name each cut reception, by its file name.
std::vector<std::string> RemoveStaleAutoBinFiles(const std::string& folder);

// The program's own, in every folder it writes whole files to: settings
// and station texts in DataDir, history, MHeard list and sysop file in
// SaveDir, messages, counter and user files in BBSDir, the AutoBin
// leftovers in AutoBinDir, and the uploads a kill cut short in WriteDir
// (kept as incomplete, see WriteCaptureFile.h). Returns the lines for the
// monitor.
std::vector<std::string> RemoveOwnStaleTempFiles();

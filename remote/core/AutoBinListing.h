#pragma once
// The listing of the AutoBin folder a station gets with DIR: regular files
// only (no links, folders or devices), those still being received left
// out, matched with the plain "*"/"?" mask.
#include <functional>
#include <string>

// A station's DIR costs the GUI thread a look at each entry it reads, so
// at most kListingScanEntries entries are read (about 3 ms on a local
// disk; a folder of 100,000 files took 250 ms): the files among them are
// listed and totalled, and the listing says that it stopped there.
inline constexpr long kListingScanEntries = 1000;

// skip(name): true for a file that must not be shown (a reception in
// progress). folder ends in "/".
std::string ListAutoBinFolder(const std::string& folder, const std::string& mask,
                              const std::function<bool(const std::string& name)>& skip = {});

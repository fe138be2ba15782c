#pragma once
// The listing of the AutoBin folder a station gets with DIR: regular files
// only (no links, folders or devices), those still being received left
// out, matched with the plain "*"/"?" mask.
#include <functional>
#include <string>

// skip(name): true for a file that must not be shown (a reception in
// progress). folder ends in "/".
std::string ListAutoBinFolder(const std::string& folder, const std::string& mask,
                              const std::function<bool(const std::string& name)>& skip = {});

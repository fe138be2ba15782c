#pragma once
// Names that come from a remote station or a received file header are
// reduced to a plain file name and joined only under their folder.
#include <string>
#include <string_view>

// True when name is usable as-is as one entry of a folder: not empty, not
// "." or "..", no "/" and no NUL, at most 255 bytes.
bool IsPlainFileName(std::string_view name);

// The last path component of name with "\\" treated as a separator too
// (DOS senders), stripped of NUL and control bytes; "" when nothing usable
// is left ("", ".", "..").
std::string PlainFileName(std::string_view name);

// folder (with or without a trailing "/") joined with a plain file name;
// "" when name is not plain.
std::string JoinUnder(std::string_view folder, std::string_view name);

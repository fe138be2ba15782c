#pragma once
// Plain text files as lines, for the editor window and the station texts.
#include <string>
#include <vector>

// The file's lines (a line ends at CR LF, LF or CR; a last line without an
// end is a line too). False with *error set when it cannot be read.
bool ReadTextLines(const std::string& path, std::vector<std::string>& lines, std::string* error);

// Writes the lines, each followed by LF, atomically (mode 0644). False
// with *error set when it fails; the old file is then untouched.
bool WriteTextLines(const std::string& path, const std::vector<std::string>& lines, std::string* error);

// text split into lines at LF (a trailing LF ends the last line).
std::vector<std::string> LinesOf(const std::string& text);
// The lines joined by LF, as an edit field holds them.
std::string JoinLines(const std::vector<std::string>& lines);

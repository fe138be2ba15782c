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

// The lines joined by LF, as an edit field holds them: no LF after the
// last, so a last empty line shows as a text ending in LF.
std::string JoinLines(const std::vector<std::string>& lines);
// The inverse of JoinLines: text split at every LF, the piece after the
// last LF a line too (empty when the text ends in LF); no lines for an
// empty text.
std::vector<std::string> LinesOf(const std::string& text);
// The lines as an editor shows them: each made valid UTF-8 (bytes that are
// not read as code page 850 or 437), joined by LF.
std::string EditorTextOf(const std::vector<std::string>& lines);

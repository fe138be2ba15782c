#pragma once
// The texts of the information window.
#include <string>

// The program's version as the information window and the menu show it.
extern const char* const kProgramVersion;

// The information window's text, lines separated by LF.
std::string BuildInfoText(const std::string& version);
// "Version " + version and a short note of the year and the maker.
std::string InfoVersionLine(const std::string& version);
// The MIT licence, and the standard notice of the GNU GPL version 2.0.
std::string MitLicenceText();
std::string GplNoticeText();

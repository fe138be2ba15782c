/*
 * Builds the fixed texts of the information window. BuildInfoText lays out the main text line by
 * line around the version passed in and a compiler line chosen when the file is compiled.
 * InfoVersionLine gives a one-line form, and two functions give the MIT text and the GPL notice.
 * Every text that names the maker takes it from kMaker, so the name is set in one place.
 */
#include "terminal/core/dialogs/InfoText.h"

// Defined here with external linkage, so the header's extern declaration refers to this one
// string; callers pass it to BuildInfoText and InfoVersionLine.
const char* const kProgramVersion = "1.03b";

namespace {

constexpr const char* kMaker = "2026 Vantrelle-Entwickler";

std::string Repeat(char c, size_t n) { return std::string(n, c); }

// Picks the compiler name at compile time. Clang is tested first because it also defines __GNUC__.
// The version macro is a string literal joined to the literal before it, so nothing is looked up
// at run time. The " und Qt 6" part is fixed text.
std::string BuildToolsLine() {
  std::string line = "Erstellt mit ";
#if defined(__clang__)
  line += "Clang " __clang_version__;
#elif defined(__GNUC__)
  line += "GCC " __VERSION__;
#else
  line += "C++20";
#endif
  line += " und Qt 6";
  return line;
}

}  // namespace

// Each call of line appends its text and an LF. Only the closing greeting is appended without one,
// so the text does not end in a line break.
std::string BuildInfoText(const std::string& version) {
  // One rule of 68 dashes, used above and below the licence heading and again after the licence
  // list.
  const std::string dashes = Repeat('-', 68);
  std::string t;
  auto line = [&t](const std::string& s) { t += s + "\n"; };
  line("Vantrelle - Packet Radio Terminal");
  line(Repeat('=', 34));
  line("");
  line("Version: " + version);
  line(BuildToolsLine());
  line("");
  line("!!! Wichtig !!!");
  line("Dieses Programm befindet sich noch im Beta-Status. Fehler auf bestimmte Funktionen "
       "sind nicht ausgeschlossen.");
  line("");
  line("Beschreibung:");
  line("Vantrelle ist ein einfaches und übersichtliches Packet-Radio-Terminal bis zu 10 Kanälen. ");
  line("Die Software ist für Besitzer echter Hardware TNCs und Rechner mit RS232 Schnittstelle gedacht.");
  line("AGWPE-Server werden derzeit experimentel unterstützt. Direwolf und andere AGWPE-Server");
  line("(z.B. Soundmodem) sind keine 100%ige TNC-Emulatoren, daher sind Funktionseinschränkungen möglich.");
  line("Getestet wurde mit TNC-3 und TNC21S, sollte theoretisch auch mit ähnlichen WA8DED Hostmode-"
       "TNCs funktionieren.");
  line("");
  line("Funktionen:");
  line("  • WA8DED Hostmode TNC21 / TNC3");
  line("  • AGWPE-Schnittstelle (Soundmodem, Direwolf)");
  line("  • Senden und Empfangen von Packet-Radio-Daten");
  line("  • Verbindungs- und Statusanzeige");
  line("  • Einfache Terminal-Bedienung");
  line("  • Remote-Befehle...");
  line("");
  line(dashes);
  line(Repeat(' ', 21) + "LIZENZINFORMATIONEN");
  line(dashes);
  line("1. Der eigene Programmcode steht unter der MIT Lizenz.");
  line("2. Die Maidenhead-Locator-Funktionen beruhen auf der Arbeit eines anderen Autors und stehen");
  line("   unter der GNU General Public License 2.0 (vollständiger Text in der Datei \"LICENSE\").");
  line("3. Das Programm als Ganzes steht daher unter der GPL 2.0; der vollständige Quelltext muss");
  line("   mit ihm weitergegeben werden.");
  line(dashes);
  line("Vantrelle - Packet Radio Terminal für CB-Funk");
  line(std::string("(c) ") + kMaker);
  line("");
  t += "73 & viel Spaß beim Funken!";
  return t;
}

// With version "1.03b" this gives "Version 1.03b  (c) " followed by kMaker, with two blanks before
// the mark.
std::string InfoVersionLine(const std::string& version) { return "Version " + version + "  (c) " + kMaker; }

std::string MitLicenceText() {
  return std::string("MIT License\n\nCopyright (c) ") + kMaker +
         "\n\n"
         "Permission is hereby granted, free of charge, to any person obtaining a copy of this software "
         "and associated documentation files (the \"Software\"), to deal in the Software without "
         "restriction, including without limitation the rights to use, copy, modify, merge, publish, "
         "distribute, sublicense, and/or sell copies of the Software, and to permit persons to whom the "
         "Software is furnished to do so, subject to the following conditions:\n\n"
         "The above copyright notice and this permission notice shall be included in all copies or "
         "substantial portions of the Software.\n\n"
         "THE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR IMPLIED, INCLUDING "
         "BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY, FITNESS FOR A PARTICULAR PURPOSE AND "
         "NONINFRINGEMENT. IN NO EVENT SHALL THE AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, "
         "DAMAGES OR OTHER LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM, "
         "OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE SOFTWARE.";
}

// Same form as MitLicenceText: kMaker in the first line, then paragraphs separated by one empty
// line.
std::string GplNoticeText() {
  return std::string("Copyright (C) ") + kMaker +
         "\n\n"
         "This program is free software; you can redistribute it and/or modify it under the terms of "
         "the GNU General Public License as published by the Free Software Foundation; either version 2 "
         "of the License, or (at your option) any later version.\n\n"
         "This program is distributed in the hope that it will be useful, but WITHOUT ANY WARRANTY; "
         "without even the implied warranty of MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE. See "
         "the GNU General Public License for more details.\n\n"
         "You should have received a copy of the GNU General Public License along with this program; if "
         "not, write to the Free Software Foundation, Inc., 51 Franklin Street, Fifth Floor, Boston, MA "
         "02110-1301 USA.";
}

/*
 * Text rules for remote commands. They recognise a "//WORD arguments" line after an optional
 * prompt, build the help and refusal texts, and turn a bridge request into a TNC connect command.
 * They also reduce a received name to one file name, match DIR masks and blank out control bytes.
 * Calls are checked with one token rule: 1 to 6 upper-case letters or digits, optionally a dash
 * and an SSID from 0 to 15.
 */
#include "remote/core/RemoteCommandText.h"

#include "common/CallSign.h"
#include "common/TextTrim.h"

#include <array>
#include <cctype>
#include <vector>

namespace {

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Expects upper-cased text: "AB1CD-15" passes, while "AB1CD-16", "AB1CD-" and "AB1CDEF" fail.
bool IsCallToken(const std::string& t) {
  const size_t dash = t.find('-');
  const std::string base = t.substr(0, dash);
  if (base.empty() || base.size() > 6) return false;
  for (char c : base) {
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  if (dash == std::string::npos) return true;
  const std::string ssid = t.substr(dash + 1);
  if (ssid.empty() || ssid.size() > 2) return false;
  for (char c : ssid) {
    if (c < '0' || c > '9') return false;
  }
  // The SSID has at most two digits, so stoi can neither overflow nor throw here.
  return std::stoi(ssid) <= 15;
}

}  // namespace

// Works on an upper-cased copy, so lower-case calls pass.
bool IsStationCall(std::string_view call) {
  std::string c(call);
  for (char& ch : c) ch = Upper(ch);
  return IsCallToken(c);
}

TRemoteLine ParseRemoteLine(std::string_view text) {
  TRemoteLine out;
  // Only text after the first "> " is looked at, so "NODE> //MH" reads as //MH.
  const size_t prompt = text.find("> ");
  const std::string line = TrimBlanksAndControls(prompt == std::string_view::npos ? text : text.substr(prompt + 2));
  // A line that is not a command gives a result with empty Word and Line.
  if (line.size() < 2 || line[0] != '/' || line[1] != '/') return out;
  out.Line = line;
  const size_t blank = line.find(' ');
  // Word is the text between "//" and the first blank, trimmed and upper-cased: "//dir *.txt"
  // gives Word "DIR" and Arguments "*.txt".
  std::string word = TrimBlanksAndControls(std::string_view(line).substr(2, blank == std::string::npos ? std::string::npos
                                                                                                 : blank - 2));
  for (char& c : word) c = Upper(c);
  out.Word = std::move(word);
  if (blank != std::string::npos) out.Arguments = TrimBlanksAndControls(std::string_view(line).substr(blank + 1));
  return out;
}

std::string RemoteRefusal(const std::string& name) {
  return name + " - Befehl ist auf dieser Station deaktiviert.\r\n";
}

std::string RemoteShortHelp() {
  return "[## Vantrelle 1.03b ##]\rRemote: HELP, H HELP, INFO, MH, C, BBS, RTT, VERSION, DISC.\r\n"
         "        (Ausfuehrliche Hilfe mit allen Befehlen gibt es mit H HELP).\r\n";
}

std::string RemoteLongHelp() {
  static const std::array<const char*, 26> lines = {
      "[## Vantrelle 1.03b ##]",
      "Moegliche Fernsteuer-Befehle:",
      "",
      "H HELP                - Dieser Text",
      "INFO / I              - Sendet Stationsinfo",
      "KLINGEL / BELL        - Ruft Sysop",
      "TIME                  - Aktuelle Uhrzeit und Datum",
      "LOCATOR Breite Laenge - Berechnet den Maidenhead Locator",
      "LOCOORD Locator       - Berechnet Laengen- u. Breitengrad aus Locator",
      "LODIST Loc1 Loc2      - Entfernung zwischen zwei Locatoren",
      "QTH Locator           - Ermittelt Stadt u. Land zum Locator (Internet)",
      "MYCALL                - Das MyCall der Station",
      "STATUS                - Linkstatus des aktuell verbundenen Kanals",
      "MH                    - MHeard Liste der Station",
      "C Call                - Verbindung zu Call auf freiem Kanal (Bridge)",
      "UNLINK                - Bridge Verbindung aufloesen u. Verbindung trennen",
      "BBS                   - Mini Mailbox System",
      "ECHO (Text)           - Sendet (Text) zurueck",
      "RTT                   - Laufzeitmessung der Verbindung",
      "WRITE Filename        - Eingegebener Text Speichern, mit ***END beenden",
      "DIR [Maske]           - Zeigt den Inhalt des AutoBin-Verzeichnisses",
      "RBIN Dateiname        - Fordert eine Datei aus dem AutoBin-Verzeichnis an",
      "VERSION               - Vantrelle Versions-Info",
      "DISC                  - Disconnect",
      "",
      "Alle Befehle muessen mit // beginnen.",
  };
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    out += lines[i];
    out += i == 14 ? "\r" : "\r\n";
  }
  return out;
}

bool ParseBridgeConnect(std::string_view arguments, const std::string& ownCall, const std::string& requesterCall,
                        std::string* command) {
  // Length and printable ASCII are checked before splitting, so control bytes or high bytes can
  // never reach the TNC.
  if (arguments.empty() || arguments.size() > 80) return false;
  for (char c : arguments) {
    if (c < 0x20 || c > 0x7E) return false;
  }
  std::vector<std::string> tokens;
  std::string cur;
  // Runs of blanks separate tokens, and every token is upper-cased.
  for (char c : arguments) {
    if (c == ' ') {
      if (!cur.empty()) tokens.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(Upper(c));
    }
  }
  if (!cur.empty()) tokens.push_back(cur);
  if (tokens.empty()) return false;
  std::vector<std::string> calls{tokens[0]};
  if (tokens.size() > 1) {
    // The second token must be VIA or V, followed by 1 to 8 digipeaters (3 to 10 tokens in all).
    if (tokens[1] != "VIA" && tokens[1] != "V") return false;
    if (tokens.size() < 3 || tokens.size() > 10) return false;
    calls.insert(calls.end(), tokens.begin() + 2, tokens.end());
  }
  // Neither the own call nor the requester's may appear anywhere in the path, compared as CallKey
  // forms; an empty key skips its check.
  const std::string own = CallKey(ownCall), requester = CallKey(requesterCall);
  for (const auto& c : calls) {
    if (!IsCallToken(c)) return false;
    const std::string n = CallKey(c);
    if ((!own.empty() && n == own) || (!requester.empty() && n == requester)) return false;
  }
  // A null command only validates. "ab1cd v xy2z" yields "C AB1CD VIA XY2Z".
  if (command) {
    std::string cmd = "C " + calls[0];
    if (calls.size() > 1) {
      cmd += " VIA";
      for (size_t i = 1; i < calls.size(); ++i) cmd += " " + calls[i];
    }
    *command = cmd;
  }
  return true;
}

std::string SanitizeFileName(std::string_view name) {
  // Only the part after the last slash or backslash is kept, so "a/b\c.txt" gives "c.txt".
  const size_t cut = name.find_last_of("/\\");
  if (cut != std::string_view::npos) name = name.substr(cut + 1);
  std::string out(name);
  for (char& c : out) {
    // Any other byte, those above 127 included, becomes '_'.
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                      c == '-' || c == '_' || c == ' ';
    if (!keep) c = '_';
  }
  // Blanks and dots at either end, again and again: " . ." must not leave a dot.
  for (;;) {
    std::string next = TrimBlanksAndControls(out);
    while (!next.empty() && next.back() == '.') next.pop_back();
    size_t lead = 0;
    while (lead < next.size() && next[lead] == '.') ++lead;
    next.erase(0, lead);
    if (next == out) break;
    out = std::move(next);
  }
  // A name that trims away entirely, such as "..", gets a fixed default.
  if (out.empty()) return "unnamed.txt";
  return out;
}

bool MaskMatches(std::string_view mask, std::string_view name) {
  // Wildcard matching with one backtrack point: after a mismatch the last '*' absorbs one more
  // byte of the name and matching resumes; '?' matches any byte, and letters compare without case.
  size_t m = 0, n = 0, starM = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (m < mask.size() && mask[m] == '*') {
      starM = m++;
      starN = n;
    } else if (m < mask.size() && (mask[m] == '?' || Upper(mask[m]) == Upper(name[n]))) {
      ++m;
      ++n;
    } else if (starM != std::string_view::npos) {
      m = starM + 1;
      // For "*.txt" against "a.b.txt", the first '.' matches but 'b' differs from 't', so the star
      // grows until ".txt" lines up at the end.
      n = ++starN;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  // Trailing stars match nothing, so "a*" matches "a".
  return m == mask.size();
}

std::string ReplaceControlBytes(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    const auto u = static_cast<unsigned char>(c);
    // Control bytes and DEL become blanks, while bytes above 127 stay.
    if (u < 0x20 || u == 0x7F) c = ' ';
  }
  return out;
}

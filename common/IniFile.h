#pragma once
// A small INI file that keeps files written by earlier versions intact:
// section and key names match without regard to ASCII case, values are kept
// verbatim (no quotes removed, nothing escaped), and every line the program
// does not know (foreign sections, keys, comments) is written back as it
// was. Lines end in LF; a CR before the LF of a read line is dropped.
// A UTF-8 byte-order mark at the start (as Windows editors save) is no
// part of the first line, and a file that had one is written back with it.
//
// Values written never hold CR, LF or NUL: those bytes are dropped, so a
// text that came from a station cannot plant lines of its own.
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

class TIniFile {
public:
  enum class TLoadState { Missing, Loaded, Unreadable };

  TIniFile() = default;
  // Reads fileName at once (see Load).
  explicit TIniFile(std::string fileName);

  // (Re)reads the file. A missing file gives an empty store (Missing); a
  // file that exists but cannot be read gives an empty store (Unreadable).
  TLoadState Load();
  TLoadState LoadState() const { return State; }
  const std::string& FileName() const { return Name; }

  // Parses text as the file's content (used by Load and by tests).
  void SetText(std::string_view text);
  std::string ToText() const;

  bool SectionExists(std::string_view section) const;
  bool ValueExists(std::string_view section, std::string_view key) const;

  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view def) const;
  // Decimal, optional sign, blanks around allowed; anything else, and a
  // number outside 32 bits, gives def.
  int ReadInteger(std::string_view section, std::string_view key, int def) const;
  // A value beginning with "1" is true, any other non-empty value false,
  // an empty or missing value def.
  bool ReadBool(std::string_view section, std::string_view key, bool def) const;

  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, int value);
  void WriteBool(std::string_view section, std::string_view key, bool value);

  // Section names in file order, with their spelling in the file.
  std::vector<std::string> ReadSections() const;
  // Key names of a section in file order.
  std::vector<std::string> ReadSection(std::string_view section) const;
  // Key names and their values of a section in file order, in one pass (a
  // key listed twice in other letter case keeps its own value here, where
  // ReadString gives the first one's).
  std::vector<std::pair<std::string, std::string>> ReadSectionValues(std::string_view section) const;
  void EraseSection(std::string_view section);
  void DeleteKey(std::string_view section, std::string_view key);

  // Writes the store to FileName atomically with the given mode; a link
  // at FileName is replaced (the file may be named after a station).
  bool UpdateFile(mode_t mode, std::string* error = nullptr) const;
  // The same for an operator's own file: written through a link at
  // FileName, which stays (WriteOwnFileAtomic).
  bool UpdateOwnFile(mode_t mode, std::string* error = nullptr) const;

private:
  struct TLine {
    bool IsKey = false;
    std::string Key;    // as spelled in the file (trimmed)
    std::string Value;  // verbatim
    std::string Raw;    // the whole line, for anything that is not a key
  };
  struct TSection {
    std::string Name;  // empty for the lines before the first section
    bool HasHeader = false;
    std::vector<TLine> Lines;
  };

  TSection* FindSection(std::string_view section);
  const TSection* FindSection(std::string_view section) const;
  const TLine* FindKey(std::string_view section, std::string_view key) const;

  std::string Name;
  TLoadState State = TLoadState::Missing;
  std::vector<TSection> Sections;
  bool ByteOrderMark = false;
};

// Drops CR, LF and NUL: what may stand in one INI value or key.
std::string IniSafeText(std::string_view text);
// ASCII case-insensitive equality.
bool SameTextAscii(std::string_view a, std::string_view b);

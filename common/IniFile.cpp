/*
 * Parses text into sections of lines and keeps every unknown line verbatim, so ToText can
 * reproduce it. Lookups walk these vectors in order, folding ASCII case as they compare. The first
 * section has no header and holds whatever stands before the first "[...]" line. Writes change
 * only the lines in memory; nothing reaches the disk until UpdateFile or UpdateOwnFile passes
 * ToText to the atomic writers.
 */
#include "common/IniFile.h"

#include "common/AtomicFile.h"

#include <cerrno>
#include <charconv>
#include <sys/stat.h>

namespace {

// Only A-Z are folded; every other byte, including UTF-8 sequences, must match exactly.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Only blanks and tabs are trimmed; other control bytes stay part of the text.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

bool SameTextAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

std::string IniSafeText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c != '\r' && c != '\n' && c != '\0') out.push_back(c);
  }
  return out;
}

TIniFile::TIniFile(std::string fileName) : Name(std::move(fileName)) { Load(); }

TIniFile::TLoadState TIniFile::Load() {
  Sections.clear();
  ByteOrderMark = false;
  std::string text;
  if (ReadWholeFile(Name, text)) {
    SetText(text);
    State = TLoadState::Loaded;
  } else {
    struct stat st{};
    // ENOENT from stat marks the file as missing. Any other failure, or a file stat finds but
    // ReadWholeFile cannot read, counts as Unreadable. In both cases Sections stays empty.
    State = (::stat(Name.c_str(), &st) != 0 && errno == ENOENT) ? TLoadState::Missing
                                                                : TLoadState::Unreadable;
  }
  return State;
}

void TIniFile::SetText(std::string_view text) {
  Sections.clear();
  // Every parse starts with this headerless section, so Sections is never empty afterwards and
  // Sections.back() below is valid.
  Sections.push_back(TSection{});  // lines before the first section
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  ByteOrderMark = text.starts_with(kByteOrderMark);
  if (ByteOrderMark) text.remove_prefix(kByteOrderMark.size());
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    // pos moves past the LF. A last line without an LF is still read, and text that ends in an LF
    // yields no extra empty line.
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    const std::string_view t = Trim(line);
    // A header is any trimmed line in brackets, and its name is trimmed again inside: "[ Port 1 ]"
    // is the section "Port 1". Headers are not kept in Lines, and ToText rebuilds them as "[Name]"
    // without the inner blanks.
    if (t.size() >= 2 && t.front() == '[' && t.back() == ']') {
      TSection s;
      s.Name = std::string(Trim(t.substr(1, t.size() - 2)));
      s.HasHeader = true;
      Sections.push_back(std::move(s));
      continue;
    }
    TLine l;
    l.Raw = std::string(line);
    const auto eq = line.find('=');
    // A line starting with ";" or "#" after trimming stays a comment even when it holds "=". The
    // key is trimmed but the value keeps its blanks: " Call = DL1ABC " gives key "Call" and value
    // " DL1ABC ".
    if (eq != std::string_view::npos && !t.empty() && t.front() != ';' && t.front() != '#') {
      const std::string_view key = Trim(line.substr(0, eq));
      // A line such as "=x" has an empty key, so it stays a raw line.
      if (!key.empty()) {
        l.IsKey = true;
        l.Key = std::string(key);
        l.Value = std::string(line.substr(eq + 1));
      }
    }
    Sections.back().Lines.push_back(std::move(l));
  }
}

std::string TIniFile::ToText() const {
  std::string out = ByteOrderMark ? "\xEF\xBB\xBF" : "";
  for (const auto& s : Sections) {
    // Key lines are rebuilt from Key and Value, so blanks around the key are lost when the file is
    // written. All other lines come back from Raw byte for byte. Every line, including the last,
    // ends in an LF.
    if (s.HasHeader) out += "[" + s.Name + "]\n";
    for (const auto& l : s.Lines) {
      if (l.IsKey)
        out += l.Key + "=" + l.Value + "\n";
      else
        out += l.Raw + "\n";
    }
  }
  return out;
}

TIniFile::TSection* TIniFile::FindSection(std::string_view section) {
  for (auto& s : Sections) {
    if (s.HasHeader && SameTextAscii(s.Name, section)) return &s;
  }
  return nullptr;
}

const TIniFile::TSection* TIniFile::FindSection(std::string_view section) const {
  return const_cast<TIniFile*>(this)->FindSection(section);
}

// When sections or keys differ only in case, the first one in file order wins.
const TIniFile::TLine* TIniFile::FindKey(std::string_view section, std::string_view key) const {
  const TSection* s = FindSection(section);
  if (!s) return nullptr;
  for (const auto& l : s->Lines) {
    if (l.IsKey && SameTextAscii(l.Key, key)) return &l;
  }
  return nullptr;
}

bool TIniFile::SectionExists(std::string_view section) const {
  return FindSection(section) != nullptr;
}

bool TIniFile::ValueExists(std::string_view section, std::string_view key) const {
  return FindKey(section, key) != nullptr;
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 std::string_view def) const {
  const TLine* l = FindKey(section, key);
  return l ? l->Value : std::string(def);
}

int TIniFile::ReadInteger(std::string_view section, std::string_view key, int def) const {
  const TLine* l = FindKey(section, key);
  if (!l) return def;
  std::string_view v = Trim(l->Value);
  // from_chars rejects a leading "+", so it is stripped here. The whole trimmed value must parse,
  // so "12abc" and "1 2" give def. An out-of-range number sets result_out_of_range, which also
  // gives def.
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  if (v.empty()) return def;
  int out = 0;
  const auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
  if (ec != std::errc() || p != v.data() + v.size()) return def;
  return out;
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
  const TLine* l = FindKey(section, key);
  // Only the first byte counts: "1", "10" and "1abc" are true, while "true" and " 1" are false.
  if (!l || l->Value.empty()) return def;
  return l->Value.front() == '1';
}

void TIniFile::WriteString(std::string_view section, std::string_view key,
                           std::string_view value) {
  // The key and value are cleaned before the lookup, so a key holding CR, LF or NUL matches its
  // cleaned form.
  const std::string safeKey = IniSafeText(key);
  const std::string safeValue = IniSafeText(value);
  TSection* s = FindSection(section);
  if (!s) {
    // A blank line before a new section, unless the file is empty.
    if (!Sections.empty()) {
      TSection& last = Sections.back();
      // "empty" means a fresh store with only the headerless section and no lines in it. The new
      // header then goes first, with no blank line before it.
      const bool empty = Sections.size() == 1 && last.Lines.empty();
      const bool endsBlank = !last.Lines.empty() && !last.Lines.back().IsKey &&
                             Trim(last.Lines.back().Raw).empty();
      if (!empty && !endsBlank) last.Lines.push_back(TLine{});
    }
    TSection ns;
    ns.Name = IniSafeText(section);
    ns.HasHeader = true;
    Sections.push_back(std::move(ns));
    // s points into Sections and stays valid only until the next push_back there.
    s = &Sections.back();
  }
  // Only the first matching key is updated; a later duplicate keeps its old value.
  for (auto& l : s->Lines) {
    if (l.IsKey && SameTextAscii(l.Key, safeKey)) {
      l.Value = safeValue;
      return;
    }
  }
  TLine nl;
  nl.IsKey = true;
  nl.Key = safeKey;
  nl.Value = safeValue;
  // Keep a section's trailing blank lines after its keys.
  auto at = s->Lines.end();
  while (at != s->Lines.begin() && !(at - 1)->IsKey && Trim((at - 1)->Raw).empty()) --at;
  s->Lines.insert(at, std::move(nl));
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
  WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

std::vector<std::string> TIniFile::ReadSections() const {
  std::vector<std::string> out;
  for (const auto& s : Sections) {
    if (s.HasHeader) out.push_back(s.Name);
  }
  return out;
}

std::vector<std::string> TIniFile::ReadSection(std::string_view section) const {
  std::vector<std::string> out;
  if (const TSection* s = FindSection(section)) {
    for (const auto& l : s->Lines) {
      if (l.IsKey) out.push_back(l.Key);
    }
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> TIniFile::ReadSectionValues(std::string_view section) const {
  std::vector<std::pair<std::string, std::string>> out;
  if (const TSection* s = FindSection(section)) {
    for (const auto& l : s->Lines) {
      if (l.IsKey) out.emplace_back(l.Key, l.Value);
    }
  }
  return out;
}

void TIniFile::EraseSection(std::string_view section) {
  for (auto it = Sections.begin(); it != Sections.end(); ++it) {
    if (it->HasHeader && SameTextAscii(it->Name, section)) {
      // Only the first section with that name is removed, together with its lines.
      Sections.erase(it);
      return;
    }
  }
}

void TIniFile::DeleteKey(std::string_view section, std::string_view key) {
  TSection* s = FindSection(section);
  if (!s) return;
  for (auto it = s->Lines.begin(); it != s->Lines.end(); ++it) {
    if (it->IsKey && SameTextAscii(it->Key, key)) {
      // erase invalidates it, so the loop returns at once; later duplicates of the key stay.
      s->Lines.erase(it);
      return;
    }
  }
}

bool TIniFile::UpdateFile(mode_t mode, std::string* error) const {
  return WriteFileAtomic(Name, ToText(), mode, error);
}

bool TIniFile::UpdateOwnFile(mode_t mode, std::string* error) const {
  return WriteOwnFileAtomic(Name, ToText(), mode, error);
}

/*
 * Keeps the operator's nodes with their passwords, and a window position, in one ini file read
 * through TIniFile. Each node has its own section with Name and Password keys, and [Nodes] Count
 * says how many there are. Every change goes into Ini first and is then stored by Save, which
 * refuses when the file was unreadable and passes mode 0600.
 */
#include "tools/core/SysopNodeStore.h"

#include <algorithm>
#include <charconv>

namespace {

// Owner read and write only, since the file holds passwords.
constexpr mode_t kSecretMode = 0600;

// "Node<decimal>" without leading zeros; -1 otherwise.
int NodeSectionIndex(const std::string& section) {
  if (section.size() < 5 || !SameTextAscii(std::string_view(section).substr(0, 4), "Node")) return -1;
  const std::string_view digits = std::string_view(section).substr(4);
  // Examples: "Node12" gives 12, while "Node012" and "Node" give -1; "Node-1" is read by
  // from_chars as -1 and is then turned away by the v < 0 test.
  if (digits.size() > 1 && digits.front() == '0') return -1;
  int v = -1;
  const auto res = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  if (res.ec != std::errc() || res.ptr != digits.data() + digits.size() || v < 0) return -1;
  return v;
}

}  // namespace

TSysopNodeStore::TSysopNodeStore(std::string fileName) : Ini(std::move(fileName)) {}

int TSysopNodeStore::NodeCount() const {
  const int count = Ini.ReadInteger("Nodes", "Count", 0);
  if (count <= 0) return 0;
  int present = 0;
  // Count is held to one past the highest Node section present: Count=5 with Node0 to Node2 gives
  // 3, while a gap (Node0 and Node3) gives 4 and the missing entry reads an empty name.
  for (const std::string& s : Ini.ReadSections()) present = std::max(present, NodeSectionIndex(s) + 1);
  return std::min(count, present);
}

std::vector<std::string> TSysopNodeStore::NodeNames() const {
  std::vector<std::string> names;
  const int n = NodeCount();
  for (int i = 0; i < n; ++i) {
    std::string name = NodeName(i);
    if (!name.empty()) names.push_back(std::move(name));
  }
  return names;
}

int TSysopNodeStore::FindNode(const std::string& name) const {
  const int n = NodeCount();
  for (int i = 0; i < n; ++i) {
    if (NodeName(i) == name) return i;
  }
  return -1;
}

int TSysopNodeStore::FindNodeForCall(const std::string& call) const {
  const int exact = FindNode(call);
  // The exact name wins; only then is SameTextAscii tried in index order, and an empty call stops
  // after the exact search.
  if (exact >= 0 || call.empty()) return exact;
  const int n = NodeCount();
  for (int i = 0; i < n; ++i) {
    if (SameTextAscii(NodeName(i), call)) return i;
  }
  return -1;
}

std::string TSysopNodeStore::NodeName(int index) const { return Ini.ReadString(Section(index), "Name", ""); }

std::string TSysopNodeStore::NodePassword(int index) const {
  return Ini.ReadString(Section(index), "Password", "");
}

bool TSysopNodeStore::SaveNode(const std::string& name, const std::string& password, std::string* error) {
  int i = FindNode(name);
  if (i < 0) {
    // A new name goes after the last counted entry, and Count grows before its keys are written.
    i = NodeCount();
    Ini.WriteInteger("Nodes", "Count", i + 1);
  }
  Ini.WriteString(Section(i), "Name", name);
  Ini.WriteString(Section(i), "Password", password);
  return Save(error);
}

bool TSysopNodeStore::DeleteNode(const std::string& name, std::string* error) {
  const int i = FindNode(name);
  if (i < 0) {
    if (error) *error = "kein NetRom dieses Namens";
    return false;
  }
  const int n = NodeCount();
  // Later entries move down one: with four nodes, deleting index 1 copies 2 to 1 and 3 to 2, then
  // erases section 3 and sets Count to 3.
  for (int j = i; j < n - 1; ++j) {
    Ini.WriteString(Section(j), "Name", NodeName(j + 1));
    Ini.WriteString(Section(j), "Password", NodePassword(j + 1));
  }
  Ini.EraseSection(Section(n - 1));
  Ini.WriteInteger("Nodes", "Count", n - 1);
  return Save(error);
}

TSysopWindowPos TSysopNodeStore::ReadWindowPos(const TSysopWindowPos& current) const {
  // Each key missing from the file keeps the matching field of current.
  return {Ini.ReadInteger("Window", "Left", current.Left), Ini.ReadInteger("Window", "Top", current.Top),
          Ini.ReadInteger("Window", "Width", current.Width), Ini.ReadInteger("Window", "Height", current.Height)};
}

bool TSysopNodeStore::WriteWindowPos(const TSysopWindowPos& pos, std::string* error) {
  Ini.WriteInteger("Window", "Left", pos.Left);
  Ini.WriteInteger("Window", "Top", pos.Top);
  Ini.WriteInteger("Window", "Width", pos.Width);
  Ini.WriteInteger("Window", "Height", pos.Height);
  return Save(error);
}

bool TSysopNodeStore::Save(std::string* error) {
  // A file that exists but could not be read is the operator's list all
  // the same: replacing it by what little this run knows would lose it.
  if (Ini.LoadState() == TIniFile::TLoadState::Unreadable) {
    if (error) *error = Ini.FileName() + " konnte nicht gelesen werden und wird nicht \xC3\xBC" "berschrieben";
    return false;
  }
  return Ini.UpdateOwnFile(kSecretMode, error);
}

#pragma once
// "sysop.ini": the nodes and their sysop passwords, and the tool window's
// last position. Read once when opened; every change is written at once,
// atomically and readable by its owner only. Passwords are never logged.
//
//   [Nodes]  Count=N
//   [Node0] .. [Node<N-1>]  Name=..., Password=...
//   [Window] Left, Top, Width, Height
#include "common/IniFile.h"

#include <optional>
#include <string>
#include <vector>

struct TSysopWindowPos {
  int Left = 0, Top = 0, Width = 0, Height = 0;
};

class TSysopNodeStore {
public:
  explicit TSysopNodeStore(std::string fileName);

  const std::string& FileName() const { return Ini.FileName(); }

  // The number of node sections: [Nodes] Count, but never more than the
  // highest [Node<i>] present plus one, so a hand-edited Count cannot make
  // a caller walk a million empty entries.
  int NodeCount() const;
  // The names in section order; sections without a name are left out.
  std::vector<std::string> NodeNames() const;
  // The first section whose Name equals name exactly; -1 when none.
  int FindNode(const std::string& name) const;
  // Exact match first, then one that differs only in ASCII letter case.
  int FindNodeForCall(const std::string& call) const;
  std::string NodeName(int index) const;
  std::string NodePassword(int index) const;

  // Overwrites the node of that name, or appends one. False when the file
  // could not be written (*error says why).
  bool SaveNode(const std::string& name, const std::string& password, std::string* error = nullptr);
  // Removes the node and closes the gap. False when there is no such node
  // or the file could not be written.
  bool DeleteNode(const std::string& name, std::string* error = nullptr);

  // The stored position; the four values default to `current`.
  TSysopWindowPos ReadWindowPos(const TSysopWindowPos& current) const;
  bool WriteWindowPos(const TSysopWindowPos& pos, std::string* error = nullptr);

private:
  static std::string Section(int index) { return "Node" + std::to_string(index); }
  bool Save(std::string* error);

  TIniFile Ini;
};

/*
 * Path and File only build strings from the folder the constructor made; the destructor deletes
 * the whole tree, ignoring errors through ec.
 */
#pragma once
// A fresh folder under /tmp for one test, removed with everything in it.
#include <cstdlib>
#include <filesystem>
#include <string>

class TTempDir {
public:
  TTempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vantrelle-test-XXXXXX").string();
    // mkdtemp fills the XXXXXX in place; on failure the path stays empty and nothing is removed
    // later.
    char* p = mkdtemp(tmpl.data());
    PathStr = p ? std::string(p) : std::string();
  }
  ~TTempDir() {
    std::error_code ec;
    if (!PathStr.empty()) std::filesystem::remove_all(PathStr, ec);
  }
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;
  const std::string& Path() const { return PathStr; }
  std::string File(const std::string& name) const { return PathStr + "/" + name; }

private:
  std::string PathStr;
};

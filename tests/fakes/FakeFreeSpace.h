#pragma once
// A disk that has as much room as the test says.
#include "common/DiskSpace.h"

class TFakeFreeSpace final : public IFreeSpace {
public:
  bool Query(const std::string& path, TDiskSpace& out) const override {
    Asked = path;
    if (!Answers) return false;
    out = Space;
    return true;
  }
  TDiskSpace Space{10ull << 30, 100ull << 30, 4096};
  bool Answers = true;
  mutable std::string Asked;
};

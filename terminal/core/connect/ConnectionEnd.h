#pragma once
// The one place the end of a connection goes through. Everything that
// belongs to the connection on a channel -- a write capture, an RTT token,
// an AutoBin send or reception, a 7PLUS collection, a mailbox session --
// registers a hook here; a disconnect of the channel runs them all.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TConnectionEnd {
public:
  // index is 0-based (driver channel minus one).
  using THook = std::function<void(int32_t index)>;

  // Hooks run in the order they were added. name appears in error texts.
  void Add(std::string name, THook hook);

  // Runs every hook for index. A hook that throws does not keep the others
  // from running; the texts of what went wrong ("name: why") come back.
  std::vector<std::string> EndConnection(int32_t index) const;

  size_t Count() const { return Hooks.size(); }

private:
  struct TEntry {
    std::string Name;
    THook Hook;
  };
  std::vector<TEntry> Hooks;
};

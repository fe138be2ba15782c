/*
 * Keeps named cleanup hooks in the order they were added; ending a connection runs every one for
 * the channel index and collects the name and reason of each that throws.
 */
#include "terminal/core/connect/ConnectionEnd.h"

#include <exception>

void TConnectionEnd::Add(std::string name, THook hook) { Hooks.push_back({std::move(name), std::move(hook)}); }

std::vector<std::string> TConnectionEnd::EndConnection(int32_t index) const {
  std::vector<std::string> errors;
  for (const auto& h : Hooks) {
    try {
      if (h.Hook) h.Hook(index);
    } catch (const std::exception& e) {
      errors.push_back(h.Name + ": " + e.what());
    } catch (...) {
      // An exception not derived from std::exception carries no text, so only the hook's name and
      // a fixed phrase report it.
      errors.push_back(h.Name + ": unbekannte Ausnahme");
    }
  }
  return errors;
}

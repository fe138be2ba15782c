#pragma once
// Failures of the 7PLUS codec carry an English message for the operator.
#include <stdexcept>
#include <string>

class ESevenPlusError : public std::runtime_error {
public:
  explicit ESevenPlusError(const std::string& msg) : std::runtime_error(msg) {}
};

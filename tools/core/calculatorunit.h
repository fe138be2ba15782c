#pragma once
// The calculator engine behind the "Rechner" window: it receives key texts
// (the captions of the window's buttons) and keeps every number as text, so
// results are rounded to 15 significant digits between steps. Evaluation is
// strictly left to right, without precedence.
#include <stdexcept>
#include <string>

enum class TCalculatorOperation { None, Equal, Add, Subtract, Multiplication, Division, Percentage };

// A key needed a number that its text does not hold (a lone "." used as an
// operand). The calculator is left as it was before that key.
class ECalculatorError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class TCalculator {
public:
  // What the display shows after a computation had no finite result.
  static constexpr const char* kErrorText = "Fehler";

  TCalculator() { AllClear(); }

  // Digits and ".", "+", "-", "*" or "×", "/" or "÷", "%", "=", "C", "AC",
  // "←"; anything else is ignored. Throws ECalculatorError (see above).
  void ProcessKey(const std::string& Key);
  std::string GetDisplay() const;

  void ClearEntry();
  void AllClear();

  std::string Display;
  std::string Entry;
  std::string Accumulator;
  bool ShowResult = false;
  TCalculatorOperation Operation = TCalculatorOperation::None;
  // An operator key came last: a second one replaces the pending operation
  // instead of computing with the entry that was left over.
  bool OperatorLast = false;
  // The last computation gave an infinity or not-a-number ("Fehler"); the
  // next key starts from the initial state.
  bool Failed = false;

private:
  void EnterDigit(const std::string& Key);
  void DoOperation(TCalculatorOperation Op);
  void DeleteLastDigit();
  // The text of a result; false when it is not finite.
  bool SetResult(double value);
};

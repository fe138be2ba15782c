/*
 * Runs a calculator that is fed one key text at a time. ProcessKey sends each key to digit entry,
 * an operator, clearing or deletion, and all of these edit the public text fields Entry,
 * Accumulator and Display. Arithmetic turns those texts into doubles only at the moment it
 * computes, and it stores each result back as text. A key that throws leaves the calculator in the
 * state it had before that key.
 */
#include "tools/core/calculatorunit.h"

#include "tools/core/DecimalText.h"

#include <charconv>
#include <cmath>

namespace {

// Only text that from_chars reads up to its last character counts. An empty string, a lone "." or
// trailing characters throw ECalculatorError.
double Number(const std::string& text) {
  double v = 0;
  const char* end = text.data() + text.size();
  const auto res = std::from_chars(text.data(), end, v, std::chars_format::general);
  if (text.empty() || res.ec != std::errc() || res.ptr != end) {
    throw ECalculatorError("\"" + text + "\" ist keine gültige Zahl.");
  }
  return v;
}

bool IsDigitKey(const std::string& key) {
  return key == "." || (key.size() == 1 && key[0] >= '0' && key[0] <= '9');
}

}  // namespace

void TCalculator::ClearEntry() {
  Entry = "0";
  Display = "0";
}

void TCalculator::AllClear() {
  ClearEntry();
  Accumulator = "0";
  ShowResult = false;
  Operation = TCalculatorOperation::None;
  OperatorLast = false;
  Failed = false;
}

std::string TCalculator::GetDisplay() const {
  if (Failed) return kErrorText;
  return ShowResult ? Accumulator : Display;
}

// After an error, any key first resets everything. C and AC stop there; any other key then acts on
// the fresh state, so typing 5 after "Fehler" shows 5.
void TCalculator::ProcessKey(const std::string& Key) {
  if (Failed) {
    AllClear();
    if (Key == "AC" || Key == "C") return;
  }
  // A key that fails leaves every field as it was.
  const TCalculator before = *this;
  try {
    if (IsDigitKey(Key)) EnterDigit(Key);
    else if (Key == "+") DoOperation(TCalculatorOperation::Add);
    else if (Key == "-") DoOperation(TCalculatorOperation::Subtract);
    else if (Key == "*" || Key == "\xC3\x97") DoOperation(TCalculatorOperation::Multiplication);
    else if (Key == "/" || Key == "\xC3\xB7") DoOperation(TCalculatorOperation::Division);
    else if (Key == "%") DoOperation(TCalculatorOperation::Percentage);
    else if (Key == "=") DoOperation(TCalculatorOperation::Equal);
    else if (Key == "C") ClearEntry();
    else if (Key == "AC") AllClear();
    else if (Key == "\xE2\x86\x90") DeleteLastDigit();
  } catch (const ECalculatorError&) {
    *this = before;
    throw;
  }
}

// Entry "0" plus "7" gives "7", and "7" plus "." gives "7.". A second "." is dropped. Any key
// typed while a result is shown replaces that result, so "." alone becomes the entry ".".
void TCalculator::EnterDigit(const std::string& Key) {
  // While a result is shown, "." starts a new number like a digit does; the
  // result's own "." must not swallow it.
  if (!ShowResult && Key == "." && Entry.find('.') != std::string::npos) return;
  if (Entry != "0" && !ShowResult) Entry += Key;
  else Entry = Key;
  Display = Entry;
  ShowResult = false;
  OperatorLast = false;
}

// On failure only Failed changes. Callers return at once, and GetDisplay then shows kErrorText.
bool TCalculator::SetResult(double value) {
  if (!std::isfinite(value)) {
    Failed = true;
    return false;
  }
  // -0 is shown as 0.
  Accumulator = value == 0 ? std::string("0") : FormatGeneral15(value);
  return true;
}

void TCalculator::DoOperation(TCalculatorOperation Op) {
  using Op_ = TCalculatorOperation;
  if (Op == Op_::Equal) {
    if (Operation != Op_::None) {
      const double a = Number(Accumulator), b = Number(Entry);
      double r = 0;
      // Operation can only be Add, Subtract, Multiplication or Division here, because Equal and
      // Percentage are never stored in it. The default branch therefore divides, and 5 / 0 gives
      // an infinity, which sets Failed.
      switch (Operation) {
        case Op_::Add: r = a + b; break;
        case Op_::Subtract: r = a - b; break;
        case Op_::Multiplication: r = a * b; break;
        default: r = a / b; break;
      }
      if (!SetResult(r)) return;
    } else {
      Accumulator = Entry;
    }
    Entry = Accumulator;
    Operation = Op_::None;
    ShowResult = true;
    OperatorLast = false;
    return;
  }
  if (Op == Op_::Percentage) {
    // Takes Entry percent of the accumulator: Accumulator "200" and Entry "5" give 200 * (5 / 100)
    // = 10, which is then shown as a result.
    if (!SetResult(Number(Accumulator) * (Number(Entry) / 100))) return;
    Entry = Accumulator;
    Display = Accumulator;
    ShowResult = true;
    OperatorLast = false;
    return;
  }
  // In "2 + -", Add is replaced by Subtract without computing with the "0" left in Entry.
  if (Operation != Op_::None && OperatorLast) {
    Operation = Op;
    return;
  }
  // Chaining "2 + 3 *" first computes 5, then starts Multiplication with 5 as the accumulator. A
  // failure in the first step ends the key there.
  if (Operation != Op_::None) {
    DoOperation(Op_::Equal);
    if (Failed) return;
    DoOperation(Op);
    return;
  }
  Operation = Op;
  Accumulator = Entry;
  Display = Entry;
  Entry = "0";
  OperatorLast = true;
}

// Ignored while a result is shown. Otherwise "12" becomes "1", and a one-character entry becomes
// "0".
void TCalculator::DeleteLastDigit() {
  if (ShowResult) return;
  if (Entry.size() < 2) Entry = "0";
  else Entry.pop_back();
  Display = Entry;
}

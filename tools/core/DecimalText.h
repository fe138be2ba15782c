#pragma once
// Numbers as the station tools show and read them: "." as the decimal
// separator whatever the locale (Qt sets the C locale from the environment,
// so printf and strtod would use a decimal comma).
#include <string>
#include <string_view>

// Up to 15 significant digits, trailing zeros dropped, exponent form only
// for very large or very small values ("%.15g" in the C locale).
std::string FormatGeneral15(double value);

// Exactly five digits after the "." (the QTH window's positions).
std::string FormatFixed5(double value);

// A plain decimal number typed by the operator: optional sign, digits with
// at most one ".", at least one digit; blanks and tabs around it ignored.
// No exponent, no hexadecimal form, no "inf" or "nan", no decimal comma.
bool ParsePlainDecimal(std::string_view text, double& value);

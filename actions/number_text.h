// Number texts of the reading: the locale-aware conversion of the
// coefficient texts and the general 15-digit format of the results.
// Both work in x87 extended precision; texts are UTF-8.
#pragma once

#include <cfloat>
#include <string>
#include <string_view>

static_assert(LDBL_MANT_DIG == 64, "the number texts need the 80-bit extended long double");

namespace vantrel {

// Reads "[spaces][sign]digits[sep digits][E[sign]digits][spaces]" as an
// extended number. Throws EConvertError for anything else and for a number
// beyond the extended range; a number below it reads as 0.
long double NumberFromText(std::string_view text, char decimalSeparator);

// The general format with 15 significant digits: fixed notation for
// 1E-4 <= |x| < 1E15, scientific otherwise ("1.25E20", "1E-5").
std::string GeneralNumberText(double x, char decimalSeparator);

// Rounds an extended value to double; a finite value too large for double
// throws EOverflow.
double RoundToDouble(long double x);

}  // namespace vantrel

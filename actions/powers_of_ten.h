// Powers of ten in extended precision, each the nearest extended value to
// the exact power.
#pragma once

namespace vantrel {

// Largest n for which 10^n is finite in extended precision.
inline constexpr int maxExtendedPowerOfTen = 4932;

// 10^n for 0 <= n <= maxExtendedPowerOfTen.
long double PowerOfTen(int n);

}  // namespace vantrel

// X = a·N + b, the linear scale the panel reads with and the programs offer
// in place of a range's volts, with the coefficients the panel falls back to.
#pragma once

#include <cstdint>
#include <string_view>

namespace vantrel {

struct Coefficients {
    double a = 0.0;
    double b = 0.0;
};

// Coefficients used when either text is not a number.
inline constexpr double fallbackCoeffA = 0.00488;
inline constexpr double fallbackCoeffB = -10.0;
inline constexpr std::string_view fallbackCoeffAText = "0.00488";
inline constexpr std::string_view fallbackCoeffBText = "-10";

// X = N·a + b with the product and the sum in extended precision, rounded
// once to double; throws EOverflow when X does not fit in a double.
double ReadingValue(std::uint16_t n, double a, double b);

}  // namespace vantrel

/*
 * Scales a raw reading in extended precision; RoundToDouble alone narrows the sum and may throw.
 */
#include "actions/coefficients.h"

#include "actions/number_text.h"

namespace vantrel {

double ReadingValue(std::uint16_t n, double a, double b) {
    const long double product = static_cast<long double>(n) * static_cast<long double>(a);
    const long double sum = product + static_cast<long double>(b);
    return RoundToDouble(sum);
}

}  // namespace vantrel

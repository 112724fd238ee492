/*
 * Turns raw readings into volts, with coefficients taking precedence over the range's scale, and
 * maps between full scales, range indexes and input names.
 */
#include "acquisition/sample.h"

#include <cmath>

#include "actions/coefficients.h"
#include "card/calibration.h"

namespace vantrel {

std::optional<std::uint8_t> RangeIndexOfFullScale(double volts) {
    // Compared exactly, with no tolerance: a full scale that was computed or rounded differently
    // finds no range.
    for (std::size_t i = 0; i < rangeFullScales.size(); ++i)
        if (rangeFullScales[i] == volts) return static_cast<std::uint8_t>(i);
    return std::nullopt;
}

double SampleVolts(std::uint16_t n, std::uint8_t range,
                   const std::optional<Coefficients>& coefficients) {
    if (coefficients) return ReadingValue(n, coefficients->a, coefficients->b);
    return RangeVolts(n, range);
}

// When coefficients are given, the calibration and the input's range are both ignored.
double SampleVolts(std::uint16_t n, InputChoice input, const std::optional<Coefficients>& coefficients,
                   const Calibration* calibration) {
    if (coefficients) return ReadingValue(n, coefficients->a, coefficients->b);
    return CalibratedVolts(calibration, n, input.channel, input.range);
}

std::string InputName(std::uint8_t channel) {
    return "EA" + std::to_string(static_cast<unsigned>(channel));
}

}  // namespace vantrel

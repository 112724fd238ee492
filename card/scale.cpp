/*
 * Converts codes to volts and back without state; input counts are clamped, while output codes
 * rely on the caller's limits.
 */
#include "card/scale.h"

#include <cmath>

namespace vantrel {

double RangeVolts(std::uint16_t n, std::uint8_t range) {
    const double fullScale = rangeFullScales[KnownRange(range)];
    // FS / 2048 is a power of two times a short integer: no rounding anywhere.
    return n * (fullScale / (codeSteps / 2)) - fullScale;
}

std::uint16_t CountOfVolts(double volts, std::uint8_t range) {
    const double fs = rangeFullScales[KnownRange(range)];
    const double count = std::floor((volts + fs) / (2.0 * fs) * codeSteps + 0.5);
    // Negated so that NaN also gives 0 instead of reaching the cast, where it is undefined.
    if (!(count >= 0.0)) return 0;
    if (count > topCode) return topCode;
    return static_cast<std::uint16_t>(count);
}

double OutputCodeVolts(std::uint16_t code) { return RangeVolts(code & topCode, 0); }

std::uint16_t OutputCodeOfVolts(double volts) {
    // 9.995 V gives 4094.976, rounded to 4095; 10 V would give 4096, which OutputCodeVolts masks
    // to 0, that is −10 V.
    return static_cast<std::uint16_t>(std::lround((volts - outputLowestVolts) * codeSteps / 20.0));
}

}  // namespace vantrel

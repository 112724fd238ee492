/*
 * Converts between raw card counts or output codes and volts, and finds a range by its full scale.
 * SampleVolts() uses the coefficients when there are any and falls back on the linear scale of
 * RangeVolts(), which also serves the output codes through range 0.
 */
#include "acquisition/sample.h"

#include <cmath>

#include "actions/reading.h"

namespace vantrel {

std::optional<std::uint8_t> RangeIndexOfFullScale(double volts) {
    for (std::size_t i = 0; i < rangeFullScales.size(); ++i)
        if (rangeFullScales[i] == volts) return static_cast<std::uint8_t>(i);
    return std::nullopt;
}

double RangeVolts(std::uint16_t n, std::uint8_t range) {
    const double fullScale = range < rangeFullScales.size() ? rangeFullScales[range] : 10.0;
    // FS / 2048 is a power of two times a short integer: no rounding anywhere.
    return n * (fullScale / 2048.0) - fullScale;
}

double OutputCodeVolts(std::uint16_t code) { return RangeVolts(code & 0xFFF, 0); }

std::uint16_t OutputCodeOfVolts(double volts) {
    // 0 V gives 10 × 4096 / 20 = 2048, and 9.995 V gives 4094.976, rounded to 4095; 10 V would
    // give 4096, one past 12 bits.
    return static_cast<std::uint16_t>(std::lround((volts - outputLowestVolts) * 4096.0 / 20.0));
}

double SampleVolts(std::uint16_t n, std::uint8_t range,
                   const std::optional<Coefficients>& coefficients) {
    if (coefficients) return ReadingValue(n, coefficients->a, coefficients->b);
    return RangeVolts(n, range);
}

std::string InputName(std::uint8_t channel) {
    return "EA" + std::to_string(static_cast<unsigned>(channel));
}

}  // namespace vantrel

// The one scale from the converters' codes to volts, the nominal one (what a
// perfect card does); a card's calibration corrects it (see
// card/calibration.h).
#pragma once

#include <cstdint>

#include "card/ranges.h"

namespace vantrel {

// Volts of a count on a range: N × 2·FS / 4096 − FS, exact in double for
// every count and range; an unknown range counts as ±10 V.
double RangeVolts(std::uint16_t n, std::uint8_t range);

// The nearest count to volts on a range, clamped to 0..topCode.
std::uint16_t CountOfVolts(double volts, std::uint8_t range);

// The outputs' ±10 V scale: the volts of an output code (its low 12 bits),
// the limits, and the nearest code to volts within them (the caller checks
// the limits).
inline constexpr double outputLowestVolts = -10.0;
inline constexpr double outputHighestVolts = 9.995;
inline constexpr std::uint16_t outputZeroCode = 0x800;
double OutputCodeVolts(std::uint16_t code);
std::uint16_t OutputCodeOfVolts(double volts);

}  // namespace vantrel

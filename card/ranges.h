// The converter's five input ranges, by range index (the byte written to the
// range register).
#pragma once

#include <array>

namespace vantrel {

// Full scale in volts: ±10, ±5, ±2.5, ±1.25 and ±1 V.
inline constexpr std::array<double, 5> rangeFullScales{10.0, 5.0, 2.5, 1.25, 1.0};

}  // namespace vantrel

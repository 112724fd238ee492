// The card's quantities, in one place: its inputs and outputs, the
// converters' codes, and the five input ranges by range index (the byte
// written to the range register), with the panel's name of each.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vantrel {

// EA0..EA7 and SA1, SA2.
inline constexpr int inputCount = 8;
inline constexpr int outputCount = 2;

// Both converters are 12-bit offset binary: codes 0..topCode, 4096 steps
// across twice the full scale.
inline constexpr std::uint16_t topCode = 4095;
inline constexpr int codeSteps = 4096;

struct InputRange {
    double fullScale;       // volts: the range reads −FS .. +FS
    std::string_view name;  // the range selector's entry
};

inline constexpr std::array<InputRange, 5> inputRanges{{
    {10.0, "+/- 10V"},
    {5.0, "+/- 5V"},
    {2.5, "+/- 2,5V"},
    {1.25, "+/- 1,25V"},
    {1.0, "+/- 1V"},
}};
inline constexpr std::size_t rangeCount = inputRanges.size();

// Full scale in volts by range index: ±10, ±5, ±2.5, ±1.25 and ±1 V.
inline constexpr std::array<double, rangeCount> rangeFullScales = [] {
    std::array<double, rangeCount> scales{};
    for (std::size_t i = 0; i < rangeCount; ++i) scales[i] = inputRanges[i].fullScale;
    return scales;
}();

// The range selector's entries, by range index.
inline constexpr std::array<std::string_view, rangeCount> rangeNames = [] {
    std::array<std::string_view, rangeCount> names{};
    for (std::size_t i = 0; i < rangeCount; ++i) names[i] = inputRanges[i].name;
    return names;
}();

// A range index as the card takes it: an unknown one counts as range 0
// (±10 V).
constexpr std::uint8_t KnownRange(unsigned range) {
    return range < rangeCount ? static_cast<std::uint8_t>(range) : std::uint8_t{0};
}

}  // namespace vantrel

// One reading of one input as the acquisition programs keep it, and the
// volts it stands for.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "actions/coefficients.h"
#include "card/ranges.h"
#include "card/scale.h"

namespace vantrel {

struct Calibration;

// The range index of a full scale given in volts, or nothing when no range
// has it.
std::optional<std::uint8_t> RangeIndexOfFullScale(double volts);

// One input on one range, as read on every tick.
struct InputChoice {
    std::uint8_t channel = 0;  // 0..7, EA0..EA7
    std::uint8_t range = 0;    // range index 0..4
    bool operator==(const InputChoice&) const = default;
};

struct Sample {
    std::chrono::nanoseconds time{0};  // since the start, steady clock
    InputChoice input;
    std::uint16_t n = 0;
    double volts = 0.0;
};

// The volts of a sample: X = a·N + b with the panel's extended arithmetic
// when coefficients are given (throws EOverflow beyond double), the range's
// scale otherwise.
double SampleVolts(std::uint16_t n, std::uint8_t range,
                   const std::optional<Coefficients>& coefficients);
// The same, the range's scale corrected by the card's calibration when one
// is given.
double SampleVolts(std::uint16_t n, InputChoice input, const std::optional<Coefficients>& coefficients,
                   const Calibration* calibration);

// "EA0".."EA7".
std::string InputName(std::uint8_t channel);

}  // namespace vantrel

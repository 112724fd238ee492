// The values vantrel-acq reads from its command line: output codes, inputs,
// ranges, counts, durations and coefficients. Each parser throws
// EBadArgument with a French message that names the argument.
#pragma once

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "acquisition/sample.h"
#include "acquisition/trigger.h"

namespace vantrel::cli {

class EBadArgument : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// 1 for "SA1", 2 for "SA2".
int ParseOutput(std::string_view name, std::string_view text);

// "0x000".."0xFFF", or volts with a V suffix ("2.5V", "-10V") rounded to
// the nearest code; volts outside −10 V..+9.995 V are refused. A number
// without a unit ("5") is refused: volts or a code, it cannot be told.
std::uint16_t ParseOutputValue(std::string_view name, std::string_view text);

// "EA0".."EA7" (either case) as the channel 0..7.
std::uint8_t ParseInput(std::string_view name, std::string_view text);
// "EA2" or "EA0,EA2,EA7": the inputs in the order given, each once.
std::vector<std::uint8_t> ParseInputs(std::string_view name, std::string_view text);

// A full scale in volts, 10, 5, 2.5, 1.25 or 1, as its range index.
std::uint8_t ParseRange(std::string_view name, std::string_view text);

// "EA0:rising:2.5V", "ea3:falling:-1": the triggering input, its slope
// (rising or falling) and its level (volts; the V may be left out).
struct TriggerEdge {
    std::uint8_t channel = 0;
    TriggerSlope slope = TriggerSlope::rising;
    double level = 0.0;
};
TriggerEdge ParseTriggerEdge(std::string_view name, std::string_view text);

// A share of a window in percent, 0 to 90 ("25", "25%").
double ParsePreTrigger(std::string_view name, std::string_view text);

// Volts of at least 0, the V may be left out ("0.1", "50mV").
double ParseHysteresis(std::string_view name, std::string_view text);

// A whole number of at least 1.
std::uint64_t ParseCount(std::string_view name, std::string_view text);

// A number with a unit, us (or µs), ms, s or min: "250us", "1.5s", "2min".
// With zeroAllowed, "0" needs no unit.
std::chrono::nanoseconds ParseDuration(std::string_view name, std::string_view text,
                                       bool zeroAllowed);

// "A,B", each read as the panel reads its coefficient texts (full stop as
// decimal separator).
Coefficients ParseCoefficients(std::string_view name, std::string_view text);

}  // namespace vantrel::cli

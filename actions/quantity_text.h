// Numbers with units as people type them, read the same way by every
// program: "2.5V", "-.5V", "5e-1V", "2500mV", "2500 mV", "250us", "250µs",
// "1 s", "500 ms", "2 min", "10Hz", "2.5 kHz". Units are matched in any case, as instruments
// read them ("2500 MV" is 2500 millivolts: no unit here is ever mega).
// The number is kept as its exact decimal digits, so durations come out to
// the nanosecond without a double's rounding. Texts are UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vantrel {

enum class QuantityUnit { none, volt, second, hertz };

// What was wrong with a text; each has its own French text.
enum class QuantityFault {
    notANumber,        // "n'est pas un nombre"
    exponentTooLarge,  // an exponent beyond ±9999
    unitMissing,       // a bare number where a unit is required
    unitUnknown,       // letters that are not a unit of the quantity
    unitNotAllowed,    // a unit on a number that takes none
    outOfRange,        // outside the caller's bounds, overflow included
};

class EQuantityText : public std::runtime_error {
public:
    EQuantityText(QuantityFault fault, const std::string& why) : std::runtime_error(why), fault_(fault) {}
    QuantityFault fault() const { return fault_; }

private:
    QuantityFault fault_;
};

// A number read from a text, in the base unit (volts, seconds):
// digits × 10^exponent × factor, exactly.
struct Quantity {
    bool negative = false;
    std::string digits;  // significant digits without the point; empty for zero
    long exponent = 0;
    int factor = 1;  // 60 for minutes

    bool zero() const { return digits.empty(); }
    // Correctly rounded; ±infinity beyond a double, ±0 below its range.
    double value() const;
    // In billionths of the base unit (nanoseconds for seconds), rounded to
    // the nearest; nothing when beyond ±9.2e18.
    std::optional<std::int64_t> billionths() const;
};

// Whether two texts are the same in any case of their ASCII letters, as
// units, outputs and inputs are read ("mv" is "mV", "sa1" is "SA1").
bool SameLetters(std::string_view a, std::string_view b);

// How blanks may stand inside a number. People write "2.5 V"; instruments'
// controllers may also write "2.5 E -3 V", and end lines with a carriage
// return, which is then one more blank.
enum class QuantityBlanks { beforeUnit, alsoAroundExponent };

// "[sign]digits[.digits][e[sign]digits][blanks][unit]" or the same with
// ".digits". With unitRequired a bare number is refused (unitMissing).
// Throws EQuantityText; its text is what to say after the quoted text
// (« 1h » a une unité inconnue (µs, ms, s ou min)).
Quantity ReadQuantity(std::string_view text, QuantityUnit unit, bool unitRequired,
                      QuantityBlanks blanks = QuantityBlanks::beforeUnit);

// The value, refused with "hors de <bounds>" (outOfRange) when outside
// lowest..highest or too large for a double: 1e400 V is out of range as
// 12 V is.
double ValueWithin(const Quantity& quantity, double lowest, double highest, std::string_view bounds);

}  // namespace vantrel

// Parameter values: numbers with suffix multipliers and units, MIN, MAX and
// DEF, booleans, keywords in long or short form, and channel lists.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scpi/message.h"

namespace vantrel::scpi {

// True when text is the keyword's short form (its capitals) or its long form,
// in any case: "volt", "VOLTAGE" and "Volt" all match "VOLTage".
bool MatchesKeyword(std::string_view text, std::string_view keyword);

// hertz: HZ, KHZ, and MHZ or MAHZ, which IEEE 488.2 reads as megahertz (its
// M is milli except in MHZ and MOHM); degree: DEG; percent: PCT.
enum class Unit { none, volt, second, hertz, degree, percent };

struct NumericLimits {
    double minimum;
    double maximum;
    double byDefault;
};

// A numeric parameter in the unit's base (volts, seconds, hertz, degrees,
// percent): 2.5, 2500mV, 2.5 V, 1E-3, 0.002 KHZ, 90 DEG, 25 PCT, #HFF, or MINimum, MAXimum, DEFault as the limits say. Values
// outside the limits are the caller's to refuse. Throws ScpiError.
double NumericValue(const Parameter& parameter, Unit unit, const NumericLimits& limits);

// ON, OFF, 1 or 0 (a number is rounded; non-zero is ON).
bool BooleanValue(const Parameter& parameter);

// Channels of a list such as (@0,2:3) in the order written (3:1 counts
// down), each 0..7.
std::vector<std::uint8_t> ChannelList(const Parameter& parameter);
// The list as a query gives it back: (@0,2,3).
std::string ChannelListText(const std::vector<std::uint8_t>& channels);

// One number as a query answers it: the panel's 15-digit general format
// with a full stop ("2.5", "-9.99512", "1E-5").
std::string NumberText(double value);

}  // namespace vantrel::scpi

// The pointer's readout: at a time, the reading of each input nearest to
// it, in the plan's order. Over a pause, and past either end of the readings
// held by more than half a period, an input has no reading; a count at
// either end of the converter's range is said to be clipped ("saturée").
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QString>

#include "scope/recording.h"

namespace vantrel::scope {

struct ReadoutEntry {
    InputChoice input;
    std::optional<std::uint16_t> n;  // none over a pause, or when nothing is held
};

std::vector<ReadoutEntry> ReadingsAt(const Recording& recording, std::int64_t time);

// A count the converter gives at the ends of its range: 0 or 4095.
inline bool Clipped(std::uint16_t n) { return n == 0 || n >= topCode; }

// "t = 1.250 s    EA0 : 2.5 V    EA2 : 9.99512 V (saturée)    EA5 : aucune mesure"
// in the locale's numbers.
QString ReadoutText(double seconds, const std::vector<ReadoutEntry>& entries);
// The same as rich text, each input's name after a square of its colour.
QString ReadoutHtml(double seconds, const std::vector<ReadoutEntry>& entries);

}  // namespace vantrel::scope

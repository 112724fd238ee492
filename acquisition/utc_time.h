// Absolute times as ISO 8601 in UTC, "2026-12-15T13:49:08.123456Z": when a
// run started, and each sample's time in the CSV's `utc` column.
#pragma once

#include <chrono>
#include <string>

namespace vantrel {

using WallTime = std::chrono::system_clock::time_point;

// decimals: digits of the second kept (0 to 9), truncated.
std::string UtcText(WallTime time, int decimals);

}  // namespace vantrel

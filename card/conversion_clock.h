// The clock that bounds the wait for the end of a conversion. It can be
// replaced, so that a process descheduled at the worst moment (the clock
// jumping between a status read and the look at the deadline) can be staged.
#pragma once

#include <chrono>

namespace vantrel {

using ConversionClock = std::chrono::steady_clock::time_point (*)();

// The time now, on the clock in use (the steady clock unless replaced).
std::chrono::steady_clock::time_point ConversionClockNow();

// Uses clock from now on (nullptr: the steady clock again); returns the
// clock it replaces.
ConversionClock UseConversionClock(ConversionClock clock);

}  // namespace vantrel

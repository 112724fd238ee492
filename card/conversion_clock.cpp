/*
 * Routes time readings through one replaceable function pointer, shared by the whole process; null
 * selects the steady clock.
 */
#include "card/conversion_clock.h"

#include <utility>

namespace vantrel {
namespace {

ConversionClock current = nullptr;

}  // namespace

std::chrono::steady_clock::time_point ConversionClockNow() {
    return current ? current() : std::chrono::steady_clock::now();
}

ConversionClock UseConversionClock(ConversionClock clock) { return std::exchange(current, clock); }

}  // namespace vantrel

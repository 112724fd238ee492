// The time an acquisition runs on: the steady clock in the programs, a clock
// that tests move by hand.
#pragma once

#include <chrono>

#include "acquisition/stop_request.h"

namespace vantrel {

class TickClock {
public:
    virtual ~TickClock() = default;
    // Time since an origin fixed when the clock was made.
    virtual std::chrono::nanoseconds now() = 0;
    // Returns at the deadline (as read on now()), or earlier once stop is
    // requested.
    virtual void sleepUntil(std::chrono::nanoseconds deadline, const StopRequest& stop) = 0;
};

// CLOCK_MONOTONIC. Sleeps in the kernel until shortly before the deadline,
// then polls the clock for the last stretch, so a sample is taken within a
// few microseconds of its deadline on an idle machine. The sleeping thread's
// timer slack is set to the least the kernel allows on its first sleep.
class SteadyTickClock final : public TickClock {
public:
    // How long before a deadline the sleep hands over to polling.
    static constexpr std::chrono::nanoseconds pollMargin{std::chrono::microseconds{60}};

    SteadyTickClock();
    std::chrono::nanoseconds now() override;
    void sleepUntil(std::chrono::nanoseconds deadline, const StopRequest& stop) override;

private:
    std::chrono::nanoseconds origin_;
};

}  // namespace vantrel

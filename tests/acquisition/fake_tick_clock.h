// A clock that moves only when told to: a sleep jumps to its deadline, and
// a test can add the time a sample "costs".
#pragma once

#include "acquisition/tick_clock.h"

namespace vantrel::test {

class FakeTickClock final : public TickClock {
public:
    std::chrono::nanoseconds time{0};
    int sleeps = 0;

    std::chrono::nanoseconds now() override { return time; }
    void sleepUntil(std::chrono::nanoseconds deadline, const StopRequest&) override {
        ++sleeps;
        if (deadline > time) time = deadline;
    }
};

}  // namespace vantrel::test

// The steady clock the programs sample on: never returns before a deadline,
// returns at once on a stop request, and sleeps without timer slack.
#include "acquisition/tick_clock.h"

#include <sys/prctl.h>

#include <gtest/gtest.h>

#include <thread>

namespace vantrel {
namespace {

using namespace std::chrono_literals;

TEST(SteadyTickClockTest, ReturnsAtTheDeadlineOrOnAStopRequest) {
    SteadyTickClock clock;
    StopRequest stop;
    const auto deadline = clock.now() + 2ms;
    clock.sleepUntil(deadline, stop);
    EXPECT_GE(clock.now(), deadline);

    stop.request();
    clock.sleepUntil(clock.now() + 24h, stop);  // would outlast the test's time-out
}

// A stop asked by another thread: with the recorder's clock, in
// scope_core_test.

TEST(SteadyTickClockTest, TheSleepingThreadHasNoTimerSlack) {
    long after = -1;
    std::thread sampler([&] {
        prctl(PR_SET_TIMERSLACK, 50'000UL);  // the kernel's default
        SteadyTickClock clock;
        StopRequest stop;
        clock.sleepUntil(clock.now() + 1ms, stop);
        after = prctl(PR_GET_TIMERSLACK);
    });
    sampler.join();
    EXPECT_EQ(after, 1);
}

}  // namespace
}  // namespace vantrel

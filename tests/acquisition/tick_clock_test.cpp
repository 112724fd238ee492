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

// A stop asked by another thread (no signal to interrupt the sleep) ends a
// long sleep within about a slice.
TEST(SteadyTickClockTest, AStopFromAnotherThreadEndsALongSleep) {
    SteadyTickClock clock;
    StopRequest stop;
    const auto started = std::chrono::steady_clock::now();  // before the stop's 50 ms begin
    std::thread stopper([&] {
        std::this_thread::sleep_for(50ms);
        stop.request();
    });
    clock.sleepUntil(clock.now() + 1h, stop);  // would outlast the test's time-out
    const auto slept = std::chrono::steady_clock::now() - started;
    stopper.join();
    EXPECT_GE(slept, 50ms);
    EXPECT_LT(slept, 10s);  // a slice is 100 ms: far below, even on a loaded machine
}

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

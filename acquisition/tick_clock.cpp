#include "acquisition/tick_clock.h"

#include <sys/prctl.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <thread>

namespace vantrel {
namespace {

std::chrono::nanoseconds Monotonic() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::chrono::seconds{ts.tv_sec} + std::chrono::nanoseconds{ts.tv_nsec};
}

timespec ToTimespec(std::chrono::nanoseconds t) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(t);
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(seconds.count());
    ts.tv_nsec = static_cast<long>((t - seconds).count());
    return ts;
}

// The kernel may end a sleep up to the thread's timer slack late (50 µs by
// default); a sampling thread asks for none, once.
void NoTimerSlack() {
    thread_local const bool done = prctl(PR_SET_TIMERSLACK, 1UL) == 0;
    (void)done;
}

}  // namespace

SteadyTickClock::SteadyTickClock() : origin_(Monotonic()) {}

std::chrono::nanoseconds SteadyTickClock::now() { return Monotonic() - origin_; }

void SteadyTickClock::sleepUntil(std::chrono::nanoseconds deadline, const StopRequest& stop) {
    NoTimerSlack();
    const std::chrono::nanoseconds wake = origin_ + deadline - pollMargin;
    // A signal ends the sleep with EINTR; the loop then looks at the stop
    // request before sleeping again. A stop requested just before a sleep
    // began waits at most one slice, however long the interval.
    constexpr std::chrono::nanoseconds slice = std::chrono::milliseconds{100};
    for (std::chrono::nanoseconds at = Monotonic(); !stop.requested() && at < wake; at = Monotonic()) {
        const timespec until = ToTimespec(std::min(wake, at + slice));
        const int rc = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
        if (rc != 0 && rc != EINTR) std::this_thread::sleep_for(std::min(wake - at, slice));
    }
    // The poll is the margin at most, whatever ended the sleep: a thread
    // under SCHED_FIFO never spins longer than that.
    while (!stop.requested() && now() < deadline) {
    }
}

}  // namespace vantrel

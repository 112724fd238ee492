#include "scope/recorder_clock.h"

namespace vantrel::scope {

void SteadyRecorderClock::sleepUntil(std::chrono::nanoseconds deadline, const StopRequest& stop) {
    const std::chrono::nanoseconds wait = deadline - handOver - steady_.now();
    if (wait.count() > 0) {
        std::unique_lock lock(mutex_);
        woken_.wait_for(lock, wait, [&stop] { return stop.requested(); });
    }
    steady_.sleepUntil(deadline, stop);
}

void SteadyRecorderClock::wake() {
    // Under the lock, so that a sleeper is either before its look at the
    // stop request or already waiting.
    std::lock_guard lock(mutex_);
    woken_.notify_all();
}

}  // namespace vantrel::scope

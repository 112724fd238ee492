// A recorder clock that moves only when a test says so (or, free running,
// whenever the worker sleeps). The worker's sleep
// lasts until the test has moved the time past its deadline (or the run is
// stopped); the test can wait until the worker is asleep again, that is
// until it has taken every sample due.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "scope/recorder_clock.h"

namespace vantrel::test {

class ManualTickClock final : public scope::RecorderClock {
public:
    std::chrono::nanoseconds now() override {
        std::lock_guard lock(mutex_);
        return time_;
    }
    double seconds() { return std::chrono::duration<double>(now()).count(); }

    void sleepUntil(std::chrono::nanoseconds deadline, const StopRequest& stop) override {
        std::unique_lock lock(mutex_);
        ++sleeps_;
        changed_.notify_all();
        if (freeRunning_ && deadline > time_) time_ = deadline;
        changed_.wait(lock, [&] { return stop.requested() || time_ >= deadline; });
    }
    void wake() override {
        std::lock_guard lock(mutex_);
        changed_.notify_all();
    }

    // Free running, a sleep moves the time to its deadline at once: a run
    // goes on as fast as the card answers.
    void setFreeRunning(bool on) {
        std::lock_guard lock(mutex_);
        freeRunning_ = on;
    }

    // How many sleeps the worker has begun.
    int sleeps() {
        std::lock_guard lock(mutex_);
        return sleeps_;
    }
    // Waits up to five seconds until the worker has begun `count` sleeps.
    bool waitForSleeps(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds{5}, [&] { return sleeps_ >= count; });
    }
    // Moves the time on by one interval and waits until the worker has
    // taken that tick and sleeps again.
    bool step(std::chrono::nanoseconds interval) {
        int before;
        {
            std::lock_guard lock(mutex_);
            before = sleeps_;
            time_ += interval;
            changed_.notify_all();
        }
        return waitForSleeps(before + 1);
    }
    void advance(std::chrono::nanoseconds by) {
        std::lock_guard lock(mutex_);
        time_ += by;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::chrono::nanoseconds time_{0};
    int sleeps_ = 0;
    bool freeRunning_ = false;
};

}  // namespace vantrel::test

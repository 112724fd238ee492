// What one connection to the VXI-11 port is doing, as the choice of the
// connection idle longest sees it: a call being served, or how long it has
// been silent since its last one ended. Set by the connection's thread, read
// by any.
#pragma once

#include <atomic>
#include <chrono>
#include <optional>

namespace vantrel::server::vxi11 {

class Activity {
public:
    using Clock = std::chrono::steady_clock;

    void callStarted() { inCall_ = true; }
    void callEnded() {
        since_ = Clock::now().time_since_epoch().count();
        inCall_ = false;
    }
    // Nothing while a call is served.
    std::optional<Clock::duration> silentFor() const {
        if (inCall_) return std::nullopt;
        return Clock::now() - Clock::time_point(Clock::duration(since_.load()));
    }

private:
    std::atomic<bool> inCall_{false};
    std::atomic<Clock::rep> since_{Clock::now().time_since_epoch().count()};
};

}  // namespace vantrel::server::vxi11

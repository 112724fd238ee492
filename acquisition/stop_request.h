// A request to stop an acquisition, safe to set from a signal handler or
// another thread; the acquisition honours it between two samples.
#pragma once

#include <atomic>

namespace vantrel {

class StopRequest {
public:
    static_assert(std::atomic<bool>::is_always_lock_free,
                  "a signal handler may only touch a lock-free atomic");

    void request() noexcept { requested_.store(true, std::memory_order_relaxed); }
    void clear() noexcept { requested_.store(false, std::memory_order_relaxed); }
    bool requested() const noexcept { return requested_.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> requested_{false};
};

}  // namespace vantrel

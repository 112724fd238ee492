/*
 * Hands out numbered tickets and lets a thread through when serving_ reaches its own and the turn
 * is free.
 */
#include "card/turn_queue.h"

namespace vantrel {

bool TurnQueue::take(std::optional<Deadline> deadline) {
    std::unique_lock lock(mutex_);
    const std::uint64_t ticket = nextTicket_++;
    // Runs under the mutex. If 3 is being served and 3 and 4 gave up, serving_ moves on to 5.
    const auto mine = [&] {
        while (abandoned_.erase(serving_) != 0) ++serving_;
        return !held_ && serving_ == ticket;
    };
    if (!deadline) {
        changed_.wait(lock, mine);
    } else if (!changed_.wait_until(lock, *deadline, mine)) {
        abandoned_.insert(ticket);
        changed_.notify_all();
        return false;
    }
    held_ = true;
    return true;
}

void TurnQueue::pass() noexcept {
    {
        const std::lock_guard lock(mutex_);
        held_ = false;
        ++serving_;
    }
    changed_.notify_all();
}

}  // namespace vantrel

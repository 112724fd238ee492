#include "card/turn_queue.h"

namespace vantrel {

using Clock = std::chrono::steady_clock;

bool TurnQueue::sliceGoesOn(Clock::time_point now) const {
    return sliceOwner_ != std::thread::id{} && now < sliceEnd_;
}

bool TurnQueue::take(std::optional<Deadline> deadline) {
    const std::thread::id me = std::this_thread::get_id();
    std::unique_lock lock(mutex_);
    // Within its slice, the thread served goes on, ahead of those waiting.
    if (!held_ && sliceOwner_ == me && Clock::now() < sliceEnd_) {
        held_ = true;
        return true;
    }
    const std::uint64_t ticket = nextTicket_++;
    for (;;) {
        while (abandoned_.erase(serving_) != 0) ++serving_;
        const Clock::time_point now = Clock::now();
        const bool othersSlice = sliceGoesOn(now) && sliceOwner_ != me;
        if (!held_ && serving_ == ticket && !othersSlice) break;
        if (deadline && now >= *deadline) {
            abandoned_.insert(ticket);
            changed_.notify_all();
            return false;
        }
        // The slice's end is a wake-up of its own: its owner may have no
        // more to do, and nobody would pass the turn on.
        std::optional<Clock::time_point> until = deadline;
        if (othersSlice && (!until || sliceEnd_ < *until)) until = sliceEnd_;
        if (until) changed_.wait_until(lock, *until);
        else changed_.wait(lock);
    }
    ++serving_;
    held_ = true;
    sliceOwner_ = me;
    sliceEnd_ = Clock::now() + slice;
    // Those behind wait for the end of the new slice, which they must learn.
    if (nextTicket_ != serving_) changed_.notify_all();
    return true;
}

void TurnQueue::pass() noexcept {
    bool wake = false;
    {
        const std::lock_guard lock(mutex_);
        held_ = false;
        // Those waiting are woken when the slice is over; before, they wake
        // at its end by themselves, unless its owner asks again first.
        wake = nextTicket_ != serving_ && !sliceGoesOn(Clock::now());
    }
    if (wake) changed_.notify_all();
}

}  // namespace vantrel

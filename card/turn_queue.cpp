#include "card/turn_queue.h"

#include <algorithm>

namespace vantrel {

using Clock = std::chrono::steady_clock;

bool TurnQueue::sliceGoesOn(Clock::time_point now) const {
    return streak_ >= streakOperations && now < sliceEnd_;
}

bool TurnQueue::take(std::optional<Deadline> deadline) {
    const std::thread::id me = std::this_thread::get_id();
    std::unique_lock lock(mutex_);
    const Clock::time_point asked = Clock::now();
    // Back to back within its slice, the thread served last goes on, ahead
    // of those waiting.
    if (!held_ && owner_ == me && asked < sliceEnd_ && asked - lastPass_ < backToBack) {
        held_ = true;
        // From now on those waiting look by themselves for the slice's end.
        if (++streak_ == streakOperations && nextTicket_ != serving_) changed_.notify_all();
        return true;
    }
    const std::uint64_t ticket = nextTicket_++;
    for (;;) {
        while (abandoned_.erase(serving_) != 0) ++serving_;
        const Clock::time_point now = Clock::now();
        bool othersSlice = owner_ != me && sliceGoesOn(now);
        // Its owner stopped working back to back: the slice is over.
        if (othersSlice && !held_ && now - lastPass_ >= backToBack) {
            streak_ = 0;
            othersSlice = false;
        }
        if (!held_ && serving_ == ticket && !othersSlice) break;
        if (deadline && now >= *deadline) {
            abandoned_.insert(ticket);
            changed_.notify_all();
            return false;
        }
        std::optional<Clock::time_point> until = deadline;
        if (othersSlice) until = std::min(until.value_or(Clock::time_point::max()), std::min(sliceEnd_, now + look));
        if (until) changed_.wait_until(lock, *until);
        else changed_.wait(lock);
    }
    ++serving_;
    held_ = true;
    owner_ = me;
    sliceEnd_ = Clock::now() + slice;
    streak_ = 0;
    return true;
}

void TurnQueue::pass() noexcept {
    bool wake = false;
    {
        const std::lock_guard lock(mutex_);
        held_ = false;
        lastPass_ = Clock::now();
        // Behind a slice that goes on, those waiting look by themselves.
        wake = nextTicket_ != serving_ && !sliceGoesOn(lastPass_);
    }
    if (wake) changed_.notify_all();
}

}  // namespace vantrel

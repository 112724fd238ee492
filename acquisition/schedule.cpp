#include "acquisition/schedule.h"

namespace vantrel {

Schedule::Schedule(std::chrono::nanoseconds interval)
    : interval_(interval.count() > 0 ? interval : std::chrono::nanoseconds{0}) {}

void Schedule::take(std::chrono::nanoseconds readyAt, std::chrono::nanoseconds now) {
    ++ticks_;
    if (interval_.count() == 0) {
        ++nextSlot_;
        return;
    }
    // Late: the previous tick overran this one's planned time, or this one
    // started nearer the next slot than its own (the thread woke late).
    if (readyAt > nextDue_ || now > nextDue_ + interval_ / 2) ++late_;
    std::uint64_t next = nextSlot_ + 1;
    if (now >= nextDue_ + interval_) {
        // Slots whose deadlines passed while this tick was late.
        const std::uint64_t firstAhead = static_cast<std::uint64_t>(now / interval_) + 1;
        skipped_ += firstAhead - next;
        next = firstAhead;
    }
    nextSlot_ = next;
    nextDue_ = interval_ * static_cast<std::int64_t>(next);
}

}  // namespace vantrel

// When each tick of an acquisition is due: tick k at start + k × interval,
// so no drift accumulates however long the run.
//
// A tick whose deadline has passed by the time the previous one is done is
// taken at once and counted as late; so is one that starts more than half
// an interval after its deadline (its thread woke late), so that the late
// ticks are those whose times stray from the grid. When it is so late that further
// deadlines have passed as well, those slots are not taken in a burst: they
// are counted apart, as skipped, and the schedule goes on with the first
// deadline still ahead. An interval of 0 takes ticks back to back.
#pragma once

#include <chrono>
#include <cstdint>

namespace vantrel {

class Schedule {
public:
    explicit Schedule(std::chrono::nanoseconds interval);

    std::chrono::nanoseconds interval() const { return interval_; }
    // Deadline of the next tick, since the start.
    std::chrono::nanoseconds nextDue() const { return nextDue_; }
    // Index of the next tick's slot (slots passed over count too).
    std::uint64_t nextSlot() const { return nextSlot_; }

    // The next tick is being taken: `readyAt` is when the previous one was
    // done (before any wait), `now` the time the tick starts.
    void take(std::chrono::nanoseconds readyAt, std::chrono::nanoseconds now);

    std::uint64_t ticks() const { return ticks_; }
    // Ticks taken after their deadline (see above).
    std::uint64_t late() const { return late_; }
    // Slots passed over: no tick was taken for them.
    std::uint64_t skipped() const { return skipped_; }

private:
    std::chrono::nanoseconds interval_;
    std::chrono::nanoseconds nextDue_{0};
    std::uint64_t nextSlot_ = 0;
    std::uint64_t ticks_ = 0;
    std::uint64_t late_ = 0;
    std::uint64_t skipped_ = 0;
};

}  // namespace vantrel

/*
 * Sorts the samples of a recording into one ring an input and gives them back as a single stream
 * in time order. Ring i belongs to inputs_[i] throughout, and ringOfChannel_ leads from a channel
 * to its ring, with -1 for a channel that was not chosen. add() also notes where a resumed run
 * begins, and drops those marks as the rings lose their oldest readings.
 */
#include "scope/recording.h"

#include "card/calibration.h"

#include <limits>

namespace vantrel::scope {

Recording::Recording(std::vector<InputChoice> inputs, std::chrono::nanoseconds interval)
    : inputs_(std::move(inputs)), interval_(interval) {
    ringOfChannel_.fill(-1);
    rings_.reserve(inputs_.size());
    for (std::size_t i = 0; i < inputs_.size(); ++i) {
        ringOfChannel_[inputs_[i].channel & 7u] = static_cast<int>(i);
        rings_.emplace_back(CapacityFor(interval_, heldTime));
    }
}

std::size_t Recording::CapacityFor(std::chrono::nanoseconds interval, std::chrono::nanoseconds span) {
    // Also keeps a zero interval out of the division below.
    if (interval.count() <= 0) return InputRing::ceiling;
    // The division rounds down, hence the two more: 10 min at 10 ms give 60,000 + 2 = 60,002
    // readings.
    return static_cast<std::size_t>(span / interval) + 2;
}

void Recording::add(const std::vector<Sample>& samples) {
    for (const Sample& sample : samples) {
        const int index = ringOfChannel_[sample.input.channel & 7u];
        if (index < 0) continue;
        // The first sample kept after beginRun() uses up the flag, and does so before its own
        // push, while latest() still tells whether an earlier run left readings. With empty rings
        // there is no gap to mark, so no start is noted.
        if (runBegins_) {
            runBegins_ = false;
            if (latest()) runStarts_.push_back(sample.time.count());
        }
        rings_[static_cast<std::size_t>(index)].push({sample.time.count(), sample.n});
    }
    // A start is needed while a reading before it is held.
    std::optional<std::int64_t> oldest;
    for (const InputRing& ring : rings_)
        if (!ring.empty() && (!oldest || ring[0].time < *oldest)) oldest = ring[0].time;
    // runStarts_ is in time order, so the ones to drop are at its front: with starts at 3 s and 7
    // s and the oldest reading at 5 s, gone is 1 and 7 s stays.
    std::size_t gone = 0;
    while (oldest && gone < runStarts_.size() && runStarts_[gone] <= *oldest) ++gone;
    runStarts_.erase(runStarts_.begin(), runStarts_.begin() + static_cast<std::ptrdiff_t>(gone));
}

void Recording::clear() {
    for (InputRing& ring : rings_) ring.clear();
    runStarts_.clear();
    runBegins_ = false;
}

std::size_t Recording::held() const {
    std::size_t total = 0;
    for (const InputRing& ring : rings_) total += ring.size();
    return total;
}

std::optional<std::int64_t> Recording::latest() const {
    std::optional<std::int64_t> newest;
    for (const InputRing& ring : rings_)
        if (!ring.empty() && (!newest || ring.back().time > *newest)) newest = ring.back().time;
    return newest;
}

void Recording::forEachSample(const std::function<void(const Sample&)>& visit) const {
    // One position a ring, for a merge of rings that are each in time order; chosen left at
    // rings_.size() means that they are all used up.
    std::vector<std::size_t> next(rings_.size(), 0);
    for (;;) {
        // The earliest next reading; on a tie, the first input of the plan.
        std::size_t chosen = rings_.size();
        std::int64_t earliest = std::numeric_limits<std::int64_t>::max();
        for (std::size_t i = 0; i < rings_.size(); ++i) {
            if (next[i] < rings_[i].size() && rings_[i][next[i]].time < earliest) {
                earliest = rings_[i][next[i]].time;
                chosen = i;
            }
        }
        if (chosen == rings_.size()) return;
        const RingPoint& point = rings_[chosen][next[chosen]++];
        Sample sample;
        sample.time = std::chrono::nanoseconds{point.time};
        sample.input = inputs_[chosen];
        sample.n = point.n;
        sample.volts = CardVolts(point.n, sample.input.channel, sample.input.range);
        visit(sample);
    }
}

}  // namespace vantrel::scope

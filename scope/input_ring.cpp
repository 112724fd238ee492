/*
 * Keeps the points in one vector that first grows, then wraps: once it is full, each push
 * overwrites the oldest point and moves head_ past it. Callers' indices count from the oldest
 * point, so runs() and operator[] add head_ and fold back at the end of the vector. Both a change
 * of capacity and clear() put head_ back to 0, which growing by push_back relies on.
 */
#include "scope/input_ring.h"

#include <algorithm>

namespace vantrel::scope {

InputRing::InputRing(std::size_t capacity) : capacity_(std::clamp<std::size_t>(capacity, 2, ceiling)) {}

void InputRing::setCapacity(std::size_t capacity) {
    capacity = std::clamp<std::size_t>(capacity, 2, ceiling);
    if (capacity == capacity_) return;
    std::vector<RingPoint> kept;
    const std::size_t keep = std::min(size(), capacity);
    kept.reserve(keep);
    for (std::size_t i = size() - keep; i < size(); ++i) kept.push_back((*this)[i]);
    points_ = std::move(kept);
    points_.shrink_to_fit();
    head_ = 0;
    capacity_ = capacity;
}

void InputRing::push(RingPoint point) {
    if (points_.size() < capacity_) {
        // Grows by doubling up to the capacity, never past it.
        if (points_.size() == points_.capacity())
            points_.reserve(std::min(capacity_, std::max<std::size_t>(64, 2 * points_.size())));
        points_.push_back(point);
        return;
    }
    points_[head_] = point;
    head_ = head_ + 1 == points_.size() ? 0 : head_ + 1;
}

void InputRing::clear() {
    points_.clear();
    points_.shrink_to_fit();
    head_ = 0;
}

std::array<std::span<const RingPoint>, 2> InputRing::runs(std::size_t first, std::size_t end) const {
    const std::span<const RingPoint> all(points_);
    const std::size_t begin = head_ + first;
    const std::size_t stop = head_ + end;
    const std::size_t n = points_.size();
    // With 5 points and head_ at 3, first 1 and end 4 give begin 4 and stop 7: the runs are slot
    // 4, then slots 0 and 1.
    if (stop <= n) return {all.subspan(begin, end - first), {}};
    if (begin >= n) return {all.subspan(begin - n, end - first), {}};
    return {all.subspan(begin, n - begin), all.subspan(0, stop - n)};
}

// A binary search, so the times must not decrease from the oldest point to the newest.
std::size_t InputRing::firstAtOrAfter(std::int64_t time) const {
    std::size_t low = 0;
    std::size_t high = size();
    while (low < high) {
        const std::size_t mid = low + (high - low) / 2;
        if ((*this)[mid].time < time) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return low;
}

}  // namespace vantrel::scope

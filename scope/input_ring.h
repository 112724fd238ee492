// The readings of one input that the window keeps: the newest ones, up to a
// capacity that never exceeds a fixed ceiling, the oldest dropped first.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vantrel::scope {

struct RingPoint {
    std::int64_t time = 0;  // nanoseconds since the recording's start
    std::uint16_t n = 0;
};

class InputRing {
public:
    // Ten minutes at one reading a millisecond, and the two at the ends.
    static constexpr std::size_t ceiling = 600'002;

    explicit InputRing(std::size_t capacity);

    std::size_t capacity() const { return capacity_; }
    // Points the memory held has room for: never more than the capacity.
    std::size_t allocated() const { return points_.capacity(); }
    std::size_t size() const { return points_.size(); }
    bool empty() const { return points_.empty(); }

    // Keeps the newest points that fit; clamped to 2 .. ceiling.
    void setCapacity(std::size_t capacity);
    void push(RingPoint point);
    void clear();

    // 0 is the oldest point held.
    const RingPoint& operator[](std::size_t i) const {
        const std::size_t at = head_ + i;
        return points_[at < points_.size() ? at : at - points_.size()];
    }
    const RingPoint& back() const { return (*this)[size() - 1]; }

    // The points from index first up to end, as at most two runs of
    // neighbouring points in memory, the older run first.
    std::array<std::span<const RingPoint>, 2> runs(std::size_t first, std::size_t end) const;

    // Index of the first point at or after a time (size() when none).
    std::size_t firstAtOrAfter(std::int64_t time) const;

private:
    std::size_t capacity_;
    std::vector<RingPoint> points_;  // grows up to capacity_, then wraps
    std::size_t head_ = 0;           // index of the oldest point once wrapped
};

}  // namespace vantrel::scope

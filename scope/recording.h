// What the window holds of a recording: for each chosen input, in the
// plan's order, a ring with the readings the span shown needs.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "acquisition/sample.h"
#include "scope/input_ring.h"

namespace vantrel::scope {

class Recording {
public:
    Recording(std::vector<InputChoice> inputs, std::chrono::nanoseconds interval,
              std::chrono::nanoseconds span);

    const std::vector<InputChoice>& inputs() const { return inputs_; }
    std::chrono::nanoseconds interval() const { return interval_; }

    // Each ring keeps span / interval readings and one more at each end.
    void setSpan(std::chrono::nanoseconds span);
    static std::size_t CapacityFor(std::chrono::nanoseconds interval, std::chrono::nanoseconds span);

    // Samples of inputs outside the plan are left out.
    void add(const std::vector<Sample>& samples);
    void clear();

    const InputRing& ring(std::size_t index) const { return rings_[index]; }
    std::size_t held() const;
    // Time of the newest reading held, in nanoseconds.
    std::optional<std::int64_t> latest() const;

    // The samples held, in the order they were taken: by time, and within
    // one tick in the plan's order; volts on each input's range.
    void forEachSample(const std::function<void(const Sample&)>& visit) const;

private:
    std::vector<InputChoice> inputs_;
    std::chrono::nanoseconds interval_;
    std::vector<InputRing> rings_;
    std::array<int, 8> ringOfChannel_;
};

}  // namespace vantrel::scope

// What the window holds of a recording: for each chosen input, in the
// plan's order, a ring with its readings of the last ten minutes (the span
// shown only chooses what is drawn, never what is held).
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
    // How far back a recording holds its readings.
    static constexpr std::chrono::minutes heldTime{10};

    Recording(std::vector<InputChoice> inputs, std::chrono::nanoseconds interval);

    const std::vector<InputChoice>& inputs() const { return inputs_; }
    std::chrono::nanoseconds interval() const { return interval_; }

    // A ring keeping span / interval readings and one more at each end
    // (bounded by the ring's ceiling).
    static std::size_t CapacityFor(std::chrono::nanoseconds interval, std::chrono::nanoseconds span);

    // Samples of inputs outside the plan are left out.
    void add(const std::vector<Sample>& samples);
    void clear();

    // The next reading added starts a new run (after a pause): nothing was
    // read between the last reading held and it.
    void beginRun() { runBegins_ = true; }
    // Time of the first reading of each run after the first whose readings
    // may still be held, oldest first.
    const std::vector<std::int64_t>& runStarts() const { return runStarts_; }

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
    std::array<int, inputCount> ringOfChannel_;
    std::vector<std::int64_t> runStarts_;
    bool runBegins_ = false;
};

}  // namespace vantrel::scope

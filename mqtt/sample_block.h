// The samples of one stretch of the sampling, published together: one
// DDATA (or one JSON object), each sample with its own time.
#pragma once

#include <cstdint>
#include <vector>

namespace vantrel::mqtt {

struct TimedSample {
    std::int64_t epochNanoseconds = 0;  // when it was taken, UTC
    std::uint8_t channel = 0;          // EA0..EA7
    double volts = 0.0;
};

struct SampleBlock {
    std::uint64_t number = 0;  // 0, 1, 2 ... from the start: a gap shows lost blocks
    std::vector<TimedSample> samples;
};

}  // namespace vantrel::mqtt

// The store and forward buffer between the sampling and the broker: the
// sampling adds blocks and never waits; the publisher takes them in order
// while the broker answers, and gives back those it sent without their
// acknowledgement when the connection is lost, to be sent again. Bounded in
// samples: past the bound the oldest blocks are dropped and their samples
// counted as lost, so that a broker away too long costs memory up to the
// bound only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "mqtt/sample_block.h"

namespace vantrel::mqtt {

class BlockBuffer {
public:
    explicit BlockBuffer(std::size_t maxSamples) : maxSamples_(maxSamples) {}

    // Adds the newest block; drops the oldest ones if it does not fit.
    void push(SampleBlock block);
    // The oldest block, or nothing.
    std::optional<SampleBlock> pop();
    // Blocks taken but not acknowledged, oldest first: back before the others.
    void giveBack(std::vector<SampleBlock> blocks);

    // Samples dropped since the start.
    std::uint64_t lost() const;
    std::size_t samples() const;
    std::size_t blocks() const;

    // Bytes a sample takes in the buffer, for a bound given in memory.
    static constexpr std::size_t bytesPerSample = sizeof(TimedSample);

private:
    void dropOldestBeyondBound();  // mutex_ held

    const std::size_t maxSamples_;
    mutable std::mutex mutex_;
    std::deque<SampleBlock> blocks_;
    std::size_t samples_ = 0;
    std::uint64_t lost_ = 0;
};

}  // namespace vantrel::mqtt

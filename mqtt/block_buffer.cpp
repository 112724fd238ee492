/*
 * Queues blocks from oldest at the front to newest at the back, under one mutex. samples_ stays
 * equal to the total size of the queued blocks, so each insertion or removal adjusts it.
 */
#include "mqtt/block_buffer.h"

#include <utility>

namespace vantrel::mqtt {

// With a bound of 100 and blocks of 60 and 50, the 110 samples exceed it: the 60 are dropped and
// counted as lost, and 50 remain.
void BlockBuffer::dropOldestBeyondBound() {
    // The newest block stays, even alone beyond the bound.
    while (samples_ > maxSamples_ && blocks_.size() > 1) {
        samples_ -= blocks_.front().samples.size();
        lost_ += blocks_.front().samples.size();
        blocks_.pop_front();
    }
}

void BlockBuffer::push(SampleBlock block) {
    std::lock_guard lock(mutex_);
    samples_ += block.samples.size();
    blocks_.push_back(std::move(block));
    dropOldestBeyondBound();
}

std::optional<SampleBlock> BlockBuffer::pop() {
    std::lock_guard lock(mutex_);
    if (blocks_.empty()) return std::nullopt;
    SampleBlock block = std::move(blocks_.front());
    blocks_.pop_front();
    samples_ -= block.samples.size();
    return block;
}

void BlockBuffer::giveBack(std::vector<SampleBlock> blocks) {
    std::lock_guard lock(mutex_);
    // Walking backwards keeps the order: blocks 3 and 4 go in as 4, then 3, ahead of 5.
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
        samples_ += it->samples.size();
        blocks_.push_front(std::move(*it));
    }
    dropOldestBeyondBound();
}

std::uint64_t BlockBuffer::lost() const {
    std::lock_guard lock(mutex_);
    return lost_;
}

std::size_t BlockBuffer::samples() const {
    std::lock_guard lock(mutex_);
    return samples_;
}

std::size_t BlockBuffer::blocks() const {
    std::lock_guard lock(mutex_);
    return blocks_.size();
}

}  // namespace vantrel::mqtt
